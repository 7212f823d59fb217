#pragma once

#include "platform/core/lifetime.h"

#include "shell/core/eligibility.h"
#include "shell/core/queryparams.h"
#include "shell/navigation/imodulenavigation.h"
#include "tywlbnode.h"

#include <QHash>
#include <QWidget>

#include <cstdint>

class TImageList;
class TFilterPanel;
class TListFrameCore;
class TRepExportExcel;
class TRepPrintAction;
class QAction;
class QActionGroup;
class QFrame;
class QLabel;
class QMenu;
class QToolBar;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class QStackedLayout;
class TPopupListObject;

/**
 * The module's main window: a tool bar, the filter panel, the navigation tree with one leaf per
 * record kind and, beside it, the list frame of the chosen leaf. Created without a parent; the
 * host that asked for it deletes it. The host talks to it through IModuleNavigation and the
 * select-book message (SelectBookEvent).
 */
class TpzTavrelForm : public QWidget, public IModuleNavigation
{
    Q_OBJECT
    Q_INTERFACES(IModuleNavigation)
    Q_PROPERTY(bool VerifyEnabled READ VerifyEnabled)

public:
    explicit TpzTavrelForm(QWidget *parent = nullptr);
    ~TpzTavrelForm() override;

    // IModuleNavigation
    QWidget *GetNavigationPanel() override;
    void BuildNavigation() override;

    /** True when every change waits for a second user's verification. */
    bool VerifyEnabled() const { return m_verifyEnabled; }

    /** The query parameters of the lists from the query the filter panel pushed last (the
        frames' TGetParamsFunc); false, leaving `text` alone, when no account set is chosen. */
    bool BuildQueryParams(QString &text);

    /** The frame's MultiSelectAction: which of its records (the current one, or the ticked
        ones) the operation `act` may touch; Null for none. */
    void CollectEligible(TListFrameCore *Sender, Variant &ASelects, const QString &act);

    /** Update handlers the window installs on every frame's record actions; the frame is the
        action's owner. */
    void OpenUpdate(QObject *Sender);
    void ConfirmUpdate(QObject *Sender);
    void EditUpdate(QObject *Sender);
    void DeleteUpdate(QObject *Sender);
    void VerifyUpdate(QObject *Sender);
    void UndoUpdate(QObject *Sender);

    /** Adds a leaf under the groups of `path` ("a|b": group b inside group a); nothing and
        nullptr without a factory. The first leaf added is the one BuildNavigation selects. */
    TYwlbNode *AddYwlbNode(const QString &path, const QString &caption, int ywlbId,
                           const TFrameFactory &factory);
    /** The group captioned `caption` under `parent` (anywhere in the tree without a parent),
        the last one when there are several; a new group at the end when there is none. */
    TYwlbNode *FindOrAddGroup(const QString &caption, TYwlbNode *parent);

    // Designer-named components.
    QToolBar *ToolBar1 = nullptr;
    QToolButton *BtnOpen = nullptr;
    QToolButton *btnVerify = nullptr;
    QToolButton *btnAdd = nullptr;
    QToolButton *btnEdit = nullptr;
    QToolButton *btnDel = nullptr;
    QToolButton *btnUndo = nullptr;
    QToolButton *btnRefresh = nullptr;
    QToolButton *btnFind = nullptr;
    QToolButton *btnSelectOption = nullptr;
    QToolButton *btnExcel = nullptr;
    QToolButton *btnPrint = nullptr;
    QToolButton *btnClose = nullptr;

    QFrame *Panel1 = nullptr;
    QFrame *Panel3 = nullptr;
    QLabel *Label1 = nullptr;
    QTreeWidget *tvYwlb = nullptr;

    TImageList *ImageList = nullptr;
    TImageList *ilTreeView = nullptr;
    QMenu *PopupMenu1 = nullptr;
    QAction *N_SingleSelect = nullptr;
    QAction *N_MultiSelect = nullptr;
    QMenu *pm1 = nullptr;

    /** Print preview and export of the list in front; made at creation. */
    TRepPrintAction *actReportPrint = nullptr;
    TRepExportExcel *actExportExcel = nullptr;

protected:
    bool event(QEvent *e) override;

    void FormCreate();
    void FormDestroy();

    /** Whether `node` may become the selected node: only leaves, never groups. */
    void tvYwlbChanging(TYwlbNode *node, bool &allowChange);
    /** Whether `node` may collapse: never, the tree stays fully expanded. */
    void tvYwlbCollapsing(TYwlbNode *node, bool &allowCollapse);
    /** Shows the list of the newly selected leaf, creating its frame the first time. */
    void tvYwlbChange(TYwlbNode *node);
    /** The host's select-book message: 9999 makes the second parameter the chosen account
        set; anything else is ignored. */
    void SelectBookMessage(intptr_t wParam, intptr_t lParam);

    /** The filter panel pushed a query: when it differs from the last, the list in front
        reloads with it. */
    void setQuery(const Shell::QueryFilter &query);
    /** The selection-mode button flips the mode; a menu item chooses its own. Every frame
        follows. */
    void N_SelectOptionClick(QObject *Sender);
    /** Opens the account-set category menu at `at`, below the button beside the picker. */
    void btnSelectClick(const QPoint &at);

private:
    void createToolBar();
    void createNavigationPanel();
    QToolButton *addToolButton(const char *name, const QString &caption, int iconIndex);
    void applySelectOption(bool singleSelect);
    void setUpFrame(TBaseListFrame *frame);
    void showFrame(TYwlbNode *node);
    /** Shows the empty area of a leaf without a frame: no list, record buttons disabled. */
    void showNoFrame();
    /** The button runs `action` and is shown exactly while the action is visible; without an
        action it runs nothing and is disabled. */
    void bindButton(QToolButton *button, QAction *action);
    void updateSeparators();
    void connectChanges();
    /** Reloads `frame`, once at a time: a query pushed while its load waits in a loop of its
        own (a message box) is taken in when that load ends. */
    void reload(TBaseListFrame *frame);
    TYwlbNode *selectedNode() const;
    Shell::EligibilityContext eligibilityContext(const TListFrameCore *frame) const;
    void enableOperation(QObject *Sender, Shell::RecordOperation op);

    QWidget *m_clientArea = nullptr;
    QStackedLayout *m_frames = nullptr;
    QWidget *m_emptyArea = nullptr;
    QHash<QToolButton *, QMetaObject::Connection> m_buttonBindings;
    QActionGroup *m_selectModeGroup = nullptr;
    TYwlbNode *m_firstLeaf = nullptr;
    bool m_verifyEnabled = false;
    bool m_destroying = false;
    TFilterPanel *m_filterPanel = nullptr;
    Shell::QueryFilter m_query; // the lists' query, as the filter panel pushed it last
    bool m_reloading = false;
    bool m_reloadAgain = false;
    TPopupListObject *m_popupList = nullptr;
    Shell::EligibilityCache m_eligibility;
    // Last: the handlers and connections the window hands out end first (see TLifetime).
    TLifetime m_lifetime;
};
