#pragma once

#include "platform/core/lifetime.h"
#include "shell/core/queryparams.h"
#include "tywlbnode.h"

#include <QList>
#include <QObject>

class QFrame;
class QStackedLayout;
class QTreeWidget;
class TBaseListFrame;
class TImageList;

/**
 * The navigation panel (`Panel1`: its caption and the tree `tvYwlb`, built into the window)
 * and the area beside it where the list of the chosen leaf lies in front. A leaf's frame is
 * made by the leaf's factory on its first selection and kept; every selection of a leaf
 * reloads its list and brings it to the front. The lists load with the query the filter panel
 * pushed last (setQuery): their GetParams builds the parameters from it.
 */
class TNavigationPanel : public QObject
{
    Q_OBJECT

public:
    explicit TNavigationPanel(QWidget *window);
    ~TNavigationPanel() override;

    /** `Panel1`, which the host may place. */
    QFrame *panel() const { return m_panel; }
    /** The area of the frames, for the window's layout. */
    QWidget *frameArea() const { return m_frameArea; }

    /** Builds the tree anew: the leaves "虚拟净值" and "外部交易流水" under their group, all
        expanded, and selects the first leaf. */
    void BuildNavigation();
    /** Adds a leaf under the groups of `path` ("a|b": group b inside group a); nothing and
        nullptr without a factory. The first leaf added is the one BuildNavigation selects. */
    TYwlbNode *AddYwlbNode(const QString &path, const QString &caption, int ywlbId,
                           const TFrameFactory &factory);
    /** The group captioned `caption` under `parent` (anywhere in the tree without a parent),
        the last one when there are several; a new group at the end when there is none. */
    TYwlbNode *FindOrAddGroup(const QString &caption, TYwlbNode *parent);

    /** The selected leaf, or nullptr before the tree is built. */
    TYwlbNode *selectedNode() const;
    /** The frames made so far, in tree order. */
    QList<TBaseListFrame *> frames() const;

    /** The query the lists load with: when it differs from the last, the list in front
        reloads. */
    void setQuery(const Shell::QueryFilter &query);
    /** The lists' GetParams: the parameters of the query (Shell::buildQueryParams); false,
        leaving `text` alone, when no account set is chosen. */
    bool BuildQueryParams(QString &text) const;

signals:
    /** A leaf's frame was just made; it is set up here before it first loads. */
    void frameCreated(TBaseListFrame *frame);
    /** `node` was chosen and its list reloaded and brought to the front; a leaf without a
        frame shows an empty area. */
    void leafShown(TYwlbNode *node);

private:
    void createTree();
    /** Whether `node` may become the selected node: only leaves, never groups. */
    void tvYwlbChanging(TYwlbNode *node, bool &allowChange);
    /** Whether `node` may collapse: never, the tree stays fully expanded. */
    void tvYwlbCollapsing(TYwlbNode *node, bool &allowCollapse);
    /** Shows the list of the newly selected leaf, making its frame the first time. */
    void tvYwlbChange(TYwlbNode *node);
    /** Reloads `frame`, once at a time: a query pushed while its load waits in a loop of its
        own (a message box) is taken in when that load ends. */
    void reload(TBaseListFrame *frame);

    QFrame *m_panel = nullptr;
    QTreeWidget *m_tree = nullptr;
    TImageList *m_icons = nullptr;
    QWidget *m_frameArea = nullptr;
    QStackedLayout *m_frames = nullptr;
    QWidget *m_emptyArea = nullptr;
    TYwlbNode *m_firstLeaf = nullptr;
    Shell::QueryFilter m_query;
    bool m_reloading = false;
    bool m_reloadAgain = false;
    // Last: the tree's events and the lists' GetParams end with the panel.
    TLifetime m_lifetime;
};
