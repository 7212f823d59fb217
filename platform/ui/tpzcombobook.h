#pragma once

#include "platform/core/booklist.h"
#include "pzui_export.h"
#include "tpzcombobox.h"

#include <QHash>
#include <QList>

class QAction;
class QLineEdit;
class QTreeWidget;
class QTreeWidgetItem;

/**
 * The account-set picker. Its value is the chosen account-set numbers as a comma-separated text
 * ("12,15"), empty when none; a value set by code is kept exactly as given, and the box shows the
 * names of the account sets it names (the number for one that is not listed).
 *
 * The list of the user's account sets comes from the business method "Book_List" (BookType,
 * EntryID) on first use, and again after Reload or a change of BookType or EntryID; a failing
 * call shows the service's message and leaves the list empty until the next load.
 *
 * The drop-down (arrow, F4, Alt+Down or the edit button) shows the account sets as a tree with a
 * search line. With MultiSelect the account sets are ticked, and the ticks count when it closes
 * (Escape or "取消" drops them); without, a click chooses one. Users may also type account-set
 * numbers, codes or names separated by commas: when the input is finished (Enter, leaving the
 * box) every entry must name a listed account set (one without MultiSelect), else the box
 * shows its value again unchanged.
 */
class PZUI_EXPORT TpzComboBook : public TpzCustomComboBox
{
    Q_OBJECT
public:
    /** One account set of the list. */
    using Book = TBookListEntry;

    explicit TpzComboBook(QWidget *parent = nullptr);
    ~TpzComboBook() override;

    /** The kind of account sets listed, e.g. "用户账套". */
    QString BookType() const { return m_bookType; }
    void SetBookType(const QString &bookType);
    /** Where the picker is used: 0 lists and view dialogs, 1 edit dialogs (the service then
        lists only account sets the user may edit). */
    int EntryID() const { return m_entryId; }
    void SetEntryID(int entryId);
    /** Whether several account sets can be chosen. */
    bool MultiSelect() const { return m_multiSelect; }
    void SetMultiSelect(bool multiSelect);
    /** Whether the edit button opening the list is shown inside the box. */
    bool ShowEditButton() const;
    void SetShowEditButton(bool show);

    /** Returns the user's rights on an account set as bits: 1 edit and undo, 2 delete,
        4 verify, 8 confirm; 0 when the account set is not listed. */
    int GetBookGrant(int bookId) const;
    /** Returns the listed account sets, in the service's order (loading them when needed). */
    const QList<Book> &Books() const;
    /** Returns the account set of a number, or nullptr when it is not listed. */
    const Book *FindBook(int bookId) const;
    /** Reads the list from the service now and shows the value's names again. */
    void Reload();

    void SetReadOnly(bool readOnly) override;
    void showPopup() override;
    void hidePopup() override;

protected:
    QString textForValue(const QString &value) const override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void ensureLoaded() const;
    void load();
    void invalidate();
    void takeTypedText();
    void buildTree();
    void applyFilter(const QString &text);
    void chooseItem(QTreeWidgetItem *item);
    /** Containers not ticked themselves show a partial tick while one below them is. */
    void showTicks();
    void popupClosed();
    QList<int> checkedIds() const;

    QString m_bookType;
    int m_entryId = 0;
    bool m_multiSelect = false;
    bool m_loaded = false;
    TBookList m_list;
    QAction *m_editAction = nullptr;

    PzDropDown *m_dropDown = nullptr;
    QLineEdit *m_search = nullptr;
    QTreeWidget *m_tree = nullptr;
    QWidget *m_buttons = nullptr;
    bool m_ticksTouched = false;
};
