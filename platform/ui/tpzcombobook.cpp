/*
 * An editable combo box whose value is a comma-separated text of account set ids and whose edit
 * shows their names. The account sets are loaded on first need for the current book type and
 * entry, kept in m_list, and dropped when either changes. The user types ids, codes or names, or
 * picks from a tree in a drop-down that is built once and refilled at each opening. Typing,
 * picking and ticking all end in SetValue with a text of ids.
 */
#include "tpzcombobook.h"

#include "platform/core/msgbox.h"
#include "pzdropdown_p.h"

#include <QAction>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpression>
#include <QStyleOptionFrame>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <functional>

namespace {

const QString kCaption = QStringLiteral("获取账套列表");

// The edit button: a small list of ticked account sets, so that it does not read as a text
// cut short.
QIcon editButtonIcon()
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor ink(64, 64, 64);
    for (int row = 0; row < 3; ++row) {
        const qreal y = 2.5 + row * 4.5;
        painter.setPen(QPen(ink, 1));
        painter.setBrush(Qt::white);
        painter.drawRect(QRectF(1.5, y, 3.5, 3.5));
        painter.setPen(QPen(ink, 1.5));
        painter.drawLine(QPointF(7, y + 1.75), QPointF(15, y + 1.75));
    }
    painter.setPen(QPen(QColor(0, 120, 0), 1.5));
    painter.drawPolyline(QPolygonF({QPointF(2, 4.5), QPointF(3.2, 5.8), QPointF(5.5, 2)}));
    return QIcon(pixmap);
}

// A container (an account set with account sets below it) that is not ticked itself shows a
// partial tick while some account set below it is ticked. Returns whether `item` or one below
// it is ticked.
bool showContainerTicks(QTreeWidgetItem *item)
{
    // The recursive call stands before the || so that it runs for each child, even after one was
    // found ticked. A container's own full tick is left alone; a partial one is worked out afresh
    // and goes away with the last tick below it.
    bool below = false;
    for (int i = 0; i < item->childCount(); ++i)
        below = showContainerTicks(item->child(i)) || below;
    const Qt::CheckState own = item->checkState(0);
    if (item->childCount() > 0 && own != Qt::Checked) {
        const Qt::CheckState shown = below ? Qt::PartiallyChecked : Qt::Unchecked;
        if (own != shown)
            item->setCheckState(0, shown);
    }
    return below || own == Qt::Checked;
}

// The picker's edit. Without focus, a text wider than the edit ends in "…" before the edit
// button; with focus it is an ordinary edit showing the whole text.
class BookEdit : public QLineEdit
{
public:
    using QLineEdit::QLineEdit;

protected:
    void paintEvent(QPaintEvent *event) override
    {
        const QString full = text();
        QStyleOptionFrame option;
        initStyleOption(&option);
        QRect area = style()
                         ->subElementRect(QStyle::SE_LineEditContents, &option, this)
                         .marginsRemoved(textMargins());
        // The action button in the edit is a child QToolButton, and the text must end before it.
        // Only buttons right of the middle count, as these take room at the end of the text.
        for (const QToolButton *button : findChildren<QToolButton *>(Qt::FindDirectChildrenOnly)) {
            if (button->isVisible() && button->x() > area.center().x())
                area.setRight(std::min(area.right(), button->x() - 1));
        }
        area.adjust(kTextMargin, 0, -kTextMargin, 0);
        if (hasFocus() || full.isEmpty() || fontMetrics().horizontalAdvance(full) <= area.width()) {
            QLineEdit::paintEvent(event);
            return;
        }
        QPainter painter(this);
        style()->drawPrimitive(QStyle::PE_PanelLineEdit, &option, &painter, this);
        painter.setPen(
            palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::Text));
        painter.drawText(area, Qt::AlignLeft | Qt::AlignVCenter,
                         fontMetrics().elidedText(full, Qt::ElideRight, area.width()));
    }

private:
    static constexpr int kTextMargin = 2; // as an edit leaves beside its text
};

QStringList valueEntries(const QString &value)
{
    QStringList out;
    for (const QString &part : value.split(u',')) {
        const QString entry = part.trimmed();
        if (!entry.isEmpty())
            out << entry;
    }
    return out;
}

constexpr int kIdRole = Qt::UserRole;

int itemId(const QTreeWidgetItem *item)
{
    return item->data(0, kIdRole).toInt();
}

void forEachItem(QTreeWidget *tree, const std::function<void(QTreeWidgetItem *)> &visit)
{
    std::function<void(QTreeWidgetItem *)> walk = [&](QTreeWidgetItem *item) {
        visit(item);
        for (int i = 0; i < item->childCount(); ++i)
            walk(item->child(i));
    };
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        walk(tree->topLevelItem(i));
}

} // namespace

TpzComboBook::TpzComboBook(QWidget *parent) : TpzCustomComboBox(parent)
{
    setEditable(true);
    setLineEdit(new BookEdit(this));
    setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    setMinimumContentsLength(16);
    // Typed text is matched against the account sets in takeTypedText, so the combo box must
    // neither add it as an item nor complete it.
    setInsertPolicy(QComboBox::NoInsert);
    setCompleter(nullptr);
    lineEdit()->setObjectName(QStringLiteral("bookEdit"));
    m_editAction = lineEdit()->addAction(editButtonIcon(), QLineEdit::TrailingPosition);
    m_editAction->setObjectName(QStringLiteral("editButton"));
    m_editAction->setToolTip(QStringLiteral("选择账套"));
    m_editAction->setVisible(false);
    connect(m_editAction, &QAction::triggered, this, &TpzComboBook::showPopup);
    connect(lineEdit(), &QLineEdit::editingFinished, this, &TpzComboBook::takeTypedText);
}

TpzComboBook::~TpzComboBook()
{
    // The edit and an open list report their closing while the base is being torn down.
    lineEdit()->disconnect(this);
    if (m_dropDown)
        m_dropDown->disconnect(this);
}

void TpzComboBook::SetBookType(const QString &bookType)
{
    if (bookType == m_bookType)
        return;
    m_bookType = bookType;
    invalidate();
}

void TpzComboBook::SetEntryID(int entryId)
{
    if (entryId == m_entryId)
        return;
    m_entryId = entryId;
    invalidate();
}

void TpzComboBook::SetMultiSelect(bool multiSelect)
{
    // Closed before the mode changes, so that ticks made in the open list are still taken as
    // multi-select. Going to single select does not shorten a value that holds several ids.
    if (multiSelect != m_multiSelect)
        hidePopup();
    m_multiSelect = multiSelect;
}

bool TpzComboBook::ShowEditButton() const
{
    return m_editAction->isVisible();
}

void TpzComboBook::SetShowEditButton(bool show)
{
    m_editAction->setVisible(show);
}

int TpzComboBook::GetBookGrant(int bookId) const
{
    ensureLoaded();
    return m_list.grantOf(bookId);
}

const QList<TpzComboBook::Book> &TpzComboBook::Books() const
{
    ensureLoaded();
    return m_list.entries();
}

// The pointer comes from m_list, which Reload and a new book type or entry replace, so it must not
// be kept across them.
const TpzComboBook::Book *TpzComboBook::FindBook(int bookId) const
{
    ensureLoaded();
    return m_list.find(bookId);
}

void TpzComboBook::Reload()
{
    load();
    refreshText();
}

void TpzComboBook::SetReadOnly(bool readOnly)
{
    TpzCustomComboBox::SetReadOnly(readOnly);
    m_editAction->setEnabled(!readOnly);
}

void TpzComboBook::invalidate()
{
    // Comes first because closing the list can still set the value from its ticks. The value
    // itself is kept; its ids are looked up in the new list.
    hidePopup();
    m_loaded = false;
    m_list = {};
    refreshText();
}

void TpzComboBook::ensureLoaded() const
{
    // The list is part of what the picker shows, loaded on first need even from a reader.
    if (!m_loaded)
        const_cast<TpzComboBook *>(this)->load();
}

void TpzComboBook::load()
{
    m_loaded = true; // also when it fails: one message, not one per use
    Result<TBookList> loaded = TBookList::Load(m_bookType, m_entryId);
    if (!loaded) {
        // After a failure the list is empty and ids show as plain numbers until a later load
        // succeeds. An error without text gives no message.
        m_list = {};
        if (!loaded.error().isEmpty())
            pzMsgBox(loaded.error(), kCaption, MsgBox::IconWarning);
        return;
    }
    m_list = std::move(loaded).value();
}

// Whatever cannot be named is shown as it stands, so no entry of the value goes missing: with 3
// listed as "Main" and 7 not listed, "3,7" shows "Main,7". An account set without a name shows its
// code, and without both its id.
QString TpzComboBook::textForValue(const QString &value) const
{
    QStringList names;
    for (const QString &entry : valueEntries(value)) {
        bool ok = false;
        const int id = entry.toInt(&ok);
        const Book *book = ok ? FindBook(id) : nullptr;
        if (!book)
            names << entry;
        else
            names << (!book->name.isEmpty()   ? book->name
                      : !book->code.isEmpty() ? book->code
                                              : entry);
    }
    return names.join(u',');
}

void TpzComboBook::takeTypedText()
{
    const QString typed = lineEdit()->text().trimmed();
    // Text left as it was is not read again, because it need not lead back to the same ids: two
    // account sets may share a name, and an unlisted number would be refused.
    if (IsReadOnly() || typed == Text().trimmed()) {
        refreshText();
        return;
    }
    QStringList ids;
    for (const QString &part : typed.split(QRegularExpression(QStringLiteral("[,，]")))) {
        const QString entry = part.trimmed();
        if (entry.isEmpty())
            continue;
        bool isNumber = false;
        const int number = entry.toInt(&isNumber);
        // An id comes before a code or a name: with id 12 listed, "12" means that one even if
        // another has the code "12". Otherwise the first account set in list order whose code (in
        // any case) or exact name fits is taken.
        const Book *found = isNumber ? FindBook(number) : nullptr;
        for (const Book &book : Books()) {
            if (found)
                break;
            if (book.code.compare(entry, Qt::CaseInsensitive) == 0 || book.name == entry)
                found = &book;
        }
        if (!found) {
            refreshText(); // an entry that names no listed account set: nothing changes
            return;
        }
        const QString id = QString::number(found->id);
        if (!ids.contains(id))
            ids << id;
    }
    // Several entries in single select are refused as a whole, not cut down to the first. No
    // entries at all are accepted and set an empty value.
    if (!m_multiSelect && ids.size() > 1) {
        refreshText();
        return;
    }
    SetValue(ids.join(u','));
}

void TpzComboBook::showPopup()
{
    if (IsReadOnly() || (m_dropDown && m_dropDown->isVisible()))
        return;
    ensureLoaded();
    if (!m_dropDown) {
        m_dropDown = new PzDropDown(this);
        m_search = new QLineEdit(m_dropDown);
        m_search->setObjectName(QStringLiteral("search"));
        m_search->setPlaceholderText(QStringLiteral("查找编号或名称"));
        m_search->setClearButtonEnabled(true);
        m_tree = new QTreeWidget(m_dropDown);
        m_tree->setObjectName(QStringLiteral("bookTree"));
        m_tree->setColumnCount(2);
        m_tree->setHeaderLabels({QStringLiteral("编号"), QStringLiteral("名称")});
        m_tree->setUniformRowHeights(true);
        m_tree->header()->setStretchLastSection(true);

        m_buttons = new QWidget(m_dropDown);
        auto *row = new QHBoxLayout(m_buttons);
        row->setContentsMargins(0, 0, 0, 0);
        auto addButton = [this, row](const QString &name, const QString &caption) {
            auto *b = new QPushButton(caption, m_buttons);
            b->setObjectName(name);
            b->setAutoDefault(false);
            row->addWidget(b);
            return b;
        };
        QPushButton *all = addButton(QStringLiteral("btnAll"), QStringLiteral("全选"));
        QPushButton *none = addButton(QStringLiteral("btnNone"), QStringLiteral("清空"));
        row->addStretch();
        QPushButton *ok = addButton(QStringLiteral("btnOk"), QStringLiteral("确定"));
        QPushButton *cancel = addButton(QStringLiteral("btnCancel"), QStringLiteral("取消"));
        // Ticking leaves out rows hidden by the search, while clearing reaches them too: with 2 of
        // 10 rows shown, the first ticks those 2 and keeps other ticks, the second unticks all 10.
        // A parent shown only for a matching child is ticked as well.
        auto tickAll = [this](bool on) {
            m_ticksTouched = true;
            forEachItem(m_tree, [on](QTreeWidgetItem *item) {
                if (!item->isHidden() || !on)
                    item->setCheckState(0, on ? Qt::Checked : Qt::Unchecked);
            });
            showTicks();
        };
        connect(all, &QPushButton::clicked, this, [tickAll] { tickAll(true); });
        connect(none, &QPushButton::clicked, this, [tickAll] { tickAll(false); });
        connect(ok, &QPushButton::clicked, m_dropDown, &PzDropDown::accept);
        connect(cancel, &QPushButton::clicked, m_dropDown, &PzDropDown::cancel);

        auto *layout = new QVBoxLayout(m_dropDown);
        layout->setContentsMargins(4, 4, 4, 4);
        layout->addWidget(m_search);
        layout->addWidget(m_tree);
        layout->addWidget(m_buttons);

        connect(m_search, &QLineEdit::textChanged, this, &TpzComboBook::applyFilter);
        connect(m_tree, &QTreeWidget::itemClicked, this, &TpzComboBook::chooseItem);
        // In multi-select a mouse activation comes on top of the click that already toggled the
        // tick, and would toggle it again.
        connect(m_tree, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem *item) {
            if (!m_multiSelect)
                chooseItem(item);
        });
        connect(m_dropDown, &PzDropDown::closed, this, &TpzComboBook::popupClosed);
        m_search->installEventFilter(this);
        m_tree->installEventFilter(this);
    }
    // Each opening starts over from Value(). The search is cleared before the rebuild, so the
    // applyFilter it sets off runs on the old tree and the new one has no hidden rows.
    m_ticksTouched = false;
    m_search->clear();
    buildTree();
    m_buttons->setVisible(m_multiSelect);
    m_tree->resizeColumnToContents(0);
    const int rows = std::clamp(int(m_list.entries().size()), 4, maxVisibleItems());
    // sizeHintForRow gives -1 for an empty tree; the font height then stands in, so an empty list
    // still opens with room for four rows.
    const int rowHeight = std::max(m_tree->sizeHintForRow(0), fontMetrics().height() + 4);
    const int height = m_search->sizeHint().height() + m_tree->header()->sizeHint().height()
                       + rows * rowHeight + (m_multiSelect ? m_buttons->sizeHint().height() : 0)
                       + 24;
    m_dropDown->popUp(QSize(std::max(320, m_tree->columnWidth(0) + 240), height), m_search);
}

// Closes by accepting, so ticks already changed are taken and not lost.
void TpzComboBook::hidePopup()
{
    if (m_dropDown && m_dropDown->isVisible())
        m_dropDown->accept();
}

void TpzComboBook::buildTree()
{
    m_tree->clear();
    const QStringList chosen = valueEntries(Value());
    QHash<int, QTreeWidgetItem *> items;
    for (const Book &book : m_list.entries()) {
        auto *item = new QTreeWidgetItem;
        item->setText(0, book.code.isEmpty() ? QString::number(book.id) : book.code);
        item->setText(1, book.name);
        item->setData(0, kIdRole, book.id);
        // Without ItemIsUserCheckable the tree draws the tick but does not toggle it; chooseItem
        // does that for a click anywhere in the row. With the flag, a click on the box would
        // toggle twice and change nothing.
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        if (m_multiSelect)
            item->setCheckState(0, chosen.contains(QString::number(book.id)) ? Qt::Checked
                                                                             : Qt::Unchecked);
        items.insert(book.id, item);
    }
    // Parents may come after their children; a parent that is not listed, or a loop of
    // parents, puts the account set at the top.
    auto hasLoop = [this](const Book &book) {
        // Follows the parents up from the book. The step limit catches a loop the book only leads
        // into: with A under B, and B and C under each other, the walk from A does not meet A,
        // runs out after 4 steps with a parent left, and counts as a loop. Items that were only
        // each other's children would hang under no tree.
        int parent = book.parentId;
        for (qsizetype steps = 0; parent != 0 && steps <= m_list.entries().size(); ++steps) {
            if (parent == book.id)
                return true;
            const Book *up = m_list.find(parent);
            if (!up)
                return false;
            parent = up->parentId;
        }
        return parent != 0;
    };
    QTreeWidgetItem *current = nullptr;
    for (const Book &book : m_list.entries()) {
        // The pass above made the items without a tree; here each gets a parent or a place at the
        // top, which also hands over its ownership.
        QTreeWidgetItem *item = items.value(book.id);
        QTreeWidgetItem *parent = book.parentId != book.id ? items.value(book.parentId) : nullptr;
        if (parent && !hasLoop(book))
            parent->addChild(item);
        else
            m_tree->addTopLevelItem(item);
        if (!current && chosen.contains(QString::number(book.id)))
            current = item;
    }
    m_tree->expandAll();
    if (m_multiSelect)
        showTicks();
    if (current) {
        m_tree->setCurrentItem(current);
        m_tree->scrollToItem(current);
    } else if (m_tree->topLevelItemCount() > 0) {
        m_tree->setCurrentItem(m_tree->topLevelItem(0));
    }
}

// A row stays visible when it matches or has a visible row below it. With "100" over "101" and
// "205", typing "205" hides 101 but keeps 100, and the current row becomes 205, as 100 itself does
// not match.
void TpzComboBook::applyFilter(const QString &text)
{
    const QString wanted = text.trimmed();
    QTreeWidgetItem *firstMatch = nullptr;
    std::function<bool(QTreeWidgetItem *)> filter = [&](QTreeWidgetItem *item) {
        const bool matches = wanted.isEmpty() || item->text(0).contains(wanted, Qt::CaseInsensitive)
                             || item->text(1).contains(wanted, Qt::CaseInsensitive);
        if (matches && !firstMatch)
            firstMatch = item;
        bool childShown = false;
        for (int i = 0; i < item->childCount(); ++i)
            childShown = filter(item->child(i)) || childShown;
        item->setHidden(!matches && !childShown);
        return matches || childShown;
    };
    for (int i = 0; i < m_tree->topLevelItemCount(); ++i)
        filter(m_tree->topLevelItem(i));
    QTreeWidgetItem *current = m_tree->currentItem();
    // While something is typed the current row follows the first match, so that Enter picks it;
    // with the search empty a visible current row is kept. If nothing matches, a hidden row can
    // stay current, which is why eventFilter tests isHidden().
    if (firstMatch && (!current || current->isHidden() || !wanted.isEmpty()))
        m_tree->setCurrentItem(firstMatch);
}

void TpzComboBook::chooseItem(QTreeWidgetItem *item)
{
    if (!item)
        return;
    if (m_multiSelect) {
        m_ticksTouched = true;
        // A partly ticked container becomes fully ticked, since only Checked turns into Unchecked.
        item->setCheckState(0, item->checkState(0) == Qt::Checked ? Qt::Unchecked : Qt::Checked);
        showTicks();
        return;
    }
    const int id = itemId(item);
    m_dropDown->cancel(); // the choice is made here, not by closing
    SetValue(QString::number(id));
}

void TpzComboBook::showTicks()
{
    for (int i = 0; i < m_tree->topLevelItemCount(); ++i)
        showContainerTicks(m_tree->topLevelItem(i));
}

// Partly ticked containers do not count; ticked rows hidden by the search do. The ids come in tree
// order, not in the order of the old value.
QList<int> TpzComboBook::checkedIds() const
{
    QList<int> ids;
    forEachItem(m_tree, [&ids](QTreeWidgetItem *item) {
        if (item->checkState(0) == Qt::Checked)
            ids << itemId(item);
    });
    return ids;
}

void TpzComboBook::popupClosed()
{
    // Closing without touching a tick keeps the value as it was set, unlisted numbers included.
    if (!m_multiSelect || m_dropDown->wasCancelled() || !m_ticksTouched)
        return;
    // Once a tick was touched the value is made from the tree alone, so unlisted entries drop out:
    // "3,99" with 99 unlisted becomes "3,5" after ticking 5, if 5 comes after 3 in the tree.
    QStringList ids;
    for (int id : checkedIds())
        ids << QString::number(id);
    SetValue(ids.join(u','));
}

bool TpzComboBook::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress || !m_tree)
        return TpzCustomComboBox::eventFilter(watched, event);
    const int key = static_cast<QKeyEvent *>(event)->key();
    if (watched == m_tree && key == Qt::Key_Space && m_multiSelect) {
        chooseItem(m_tree->currentItem());
        return true;
    }
    if (watched == m_search) {
        if (key == Qt::Key_Down || key == Qt::Key_Up || key == Qt::Key_PageDown
            || key == Qt::Key_PageUp) {
            m_tree->setFocus();
            // The key is sent on after the focus moves, so the first press already moves the
            // current row and does not just leave the search field.
            QCoreApplication::sendEvent(m_tree, event);
            return true;
        }
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && !m_multiSelect) {
            QTreeWidgetItem *current = m_tree->currentItem();
            if (current && !current->isHidden())
                chooseItem(current);
            return true;
        }
    }
    return TpzCustomComboBox::eventFilter(watched, event);
}
