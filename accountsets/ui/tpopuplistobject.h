#pragma once

#include "accountsets/core/accountsetloader.h"

#include <QList>
#include <QObject>
#include <QPointer>

#include <functional>

class QAction;
class QMenu;
class TpzComboBook;

/**
 * Fills a pop-up menu with "账套分类" (the settings dialog) and the user's account-set
 * categories; choosing a category hands its account sets to OnSelect as a comma list of ids.
 * It holds the module key of the stored defaults and the copy mode of the trees, for its own
 * menu and the dialogs it opens (two such objects do not disturb each other). The items belong to
 * the menu; each keeps its key in its status tip ("0" for the fixed items, the category's name
 * otherwise).
 */
class TPopupListObject : public QObject
{
    Q_OBJECT
public:
    TPopupListObject(const QString &moduleKey, bool copyMode, QObject *parent = nullptr);

    /** The stored defaults and the tree shape this object's menu and dialogs use. */
    const SelectionScope &Scope() const { return m_scope; }

    /** After a saved settings dialog, pass the ticked account sets to OnSelect. */
    bool ApplyOnSave = false;
    /** Receives a comma list of account-set ids. */
    std::function<void(QString &ids)> OnSelect;

    void AttachMenu(QMenu *menu);
    void AttachPicker(QMenu *menu, TpzComboBook *picker);
    void RebuildMenu();
    /** Opens the settings dialog; true when it was saved. */
    bool ShowSettings();
    void SelectCategory(QAction *item);

    /** The items this object created, in menu order. */
    const QList<QAction *> &Items() const { return m_items; }

private:
    void fill(bool withPickerItems);
    QAction *addItem(const QString &caption, const QString &hint);

    SelectionScope m_scope;
    QList<QAction *> m_items;
    QPointer<QMenu> m_menu;
    QPointer<TpzComboBook> m_picker;
};
