// The list frame widget, kept whole (over 600 lines): its actions, menus, grid hooks, tick
// column, verification columns, column menu and find all work on the frame's one private state
// (grid, data source, hooks it installed); the rules behind them live in framework/core.

#include "tbaselistframe.h"

#include "framework/core/columnspec.h"
#include "framework/core/recordchecks.h"
#include "framework/core/titlesort.h"
#include "platform/core/numberformat.h"
#include "platform/ui/screenmetrics.h"
#include "service/core/lookups.h"
#include "tpzfinddialog.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QClipboard>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHeaderView>
#include <QLabel>
#include <QMimeData>
#include <QPainter>
#include <QStyle>
#include <QVBoxLayout>

namespace {

// The lowest byte is red, the next green and the third blue: 0x0000FF gives pure red. Higher bits
// are ignored.
QColor colorOf(quint32 bbggrr)
{
    return QColor(int(bbggrr & 0xFF), int((bbggrr >> 8) & 0xFF), int((bbggrr >> 16) & 0xFF));
}

// A grid column seen through the column-specification rules.
class ColumnTarget : public ColumnSpecTarget
{
public:
    explicit ColumnTarget(TColumnEh *column) : m_column(column) {}
    int width() const override { return m_column->Width(); }
    void setWidth(int pixels) override { m_column->setWidth(pixels); }
    void setTitleCaption(const QString &caption) override { m_column->setTitleCaption(caption); }
    void setAlignment(Qt::Alignment alignment) override { m_column->setAlignment(alignment); }
    void setWordWrap(bool on) override { m_column->setWordWrap(on); }
    void setCheckboxes(bool on) override { m_column->setCheckboxes(on); }
    void setAutoFitColWidth(bool on) override { m_column->setAutoFitColWidth(on); }
    int columnListCount() const override
    {
        // -1 tells a column that belongs to no grid apart from one whose grid can be counted.
        return m_column->Grid() ? m_column->Grid()->ColumnCount() : -1;
    }
    void moveToIndex(int index) override { m_column->setIndex(index); }

private:
    TColumnEh *m_column;
};

// SetColVisibility and columnMenuPopup recognise the column submenu by this caption, so both must
// compare with the same text.
const QString kShowItem = QStringLiteral("显示");

} // namespace

// The handlers the frame puts on its grid while multi-select is on; their type tells them
// apart from handlers someone else installed meanwhile.
struct TBaseListFrame::TitleClickHook
{
    TBaseListFrame *frame;
    QPointer<QObject> alive; // the frame's lifetime
    void operator()(TDBGridEh *grid, TColumnEh *column) const
    {
        // The guard is tested before the raw frame pointer is used, since a copy of this hook may
        // outlive the frame.
        if (alive)
            frame->SelectAllClick(grid, column);
    }
};

struct TBaseListFrame::MouseDownHook
{
    TBaseListFrame *frame;
    QPointer<QObject> alive; // the frame's lifetime
    void operator()(TDBGridEh *grid, Qt::MouseButton button, Qt::KeyboardModifiers shift, int x,
                    int y) const
    {
        if (alive)
            frame->GridMouseDown(grid, button, shift, x, y);
    }
};

// NOLINTNEXTLINE(readability-function-size): the frame's components as designed, one after another
TBaseListFrame::TBaseListFrame(QWidget *parent) : QFrame(parent)
{
    dsData = new TDataSource(this);
    dsData->setObjectName(QStringLiteral("dsData"));
    SetDataSource(dsData);

    // The image list and the action list must exist before the first makeAction call, which uses
    // both.
    ImageList = new TImageList(this);
    ImageList->setObjectName(QStringLiteral("ImageList"));
    ImageList->AddStandardIcons();
    ActionList1 = new TActionList(QStringLiteral("ActionList1"), this);
    ActionList1->setImages(ImageList);

    acAdd = makeAction(QStringLiteral("acAdd"), QStringLiteral("新建"), ToolIcon::New,
                       Qt::Key_Insert);
    acOpen = makeAction(QStringLiteral("acOpen"), QStringLiteral("查看"), ToolIcon::View,
                        Qt::Key_Return);
    acEdit = makeAction(QStringLiteral("acEdit"), QStringLiteral("编辑"), ToolIcon::Edit, {});
    acDel = makeAction(QStringLiteral("acDel"), QStringLiteral("删除"), ToolIcon::Delete,
                       Qt::Key_Delete);
    acUndo = makeAction(QStringLiteral("acUndo"), QStringLiteral("撤销"), ToolIcon::Undo, {});
    acVerify = makeAction(QStringLiteral("acVerify"), QStringLiteral("复核"), ToolIcon::Verify, {});
    acUnVerify = makeAction(QStringLiteral("acUnVerify"), QStringLiteral("取消复核"),
                            ToolIcon::UnVerify, {});
    acRefresh = makeAction(QStringLiteral("acRefresh"), QStringLiteral("刷新"), ToolIcon::Refresh,
                           Qt::Key_F5);
    acFind = makeAction(QStringLiteral("acFind"), QStringLiteral("查找"), ToolIcon::Find,
                        QKeySequence(Qt::CTRL | Qt::Key_F));
    acClose = makeAction(QStringLiteral("acClose"), QStringLiteral("关闭"), ToolIcon::Close, {});
    acImport = makeAction(QStringLiteral("acImport"), QStringLiteral("导入"), ToolIcon::Import, {});
    // Import stays hidden and disabled until SetImportHandler supplies a handler.
    acImport->setVisible(false);
    acImport->setEnabled(false);

    acAdd->OnExecute = [this](QObject *) { acAddExecute(); };
    acOpen->OnExecute = [this](QObject *) { acOpenExecute(); };
    acEdit->OnExecute = [this](QObject *) { acEditExecute(); };
    acDel->OnExecute = [this](QObject *) { acDelExecute(); };
    acUndo->OnExecute = [this](QObject *) { acUndoExecute(); };
    acVerify->OnExecute = [this](QObject *) { acVerifyExecute(); };
    acUnVerify->OnExecute = [this](QObject *) { acUnVerifyExecute(); };
    acRefresh->OnExecute = [this](QObject *) { acRefreshExecute(); };
    acFind->OnExecute = [this](QObject *) { acFindExecute(); };
    acClose->OnExecute = [this](QObject *) { acCloseExecute(); };
    // Only actions that depend on the records get an update handler. For the others
    // TAction::Update() changes nothing as long as OnExecute is set.
    acOpen->OnUpdate = [this](QObject *sender) { acSelectUpdate(sender); };
    acEdit->OnUpdate = [this](QObject *sender) { acSelectUpdate(sender); };
    acDel->OnUpdate = [this](QObject *sender) { acSelectUpdate(sender); };
    acFind->OnUpdate = [this](QObject *sender) { acFindUpdate(sender); };
    // Replaces the single Return key given to makeAction, so that the keypad's Enter opens a
    // record too. The action stays hidden until openNodeAssigned shows it.
    acOpen->setShortcuts({QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)});
    acOpen->setVisible(false);
    for (TAction *action : {acUndo, acVerify, acUnVerify}) {
        action->setVisible(false);
        action->setEnabled(false);
    }

    DBGridEh1 = new TDBGridEh(this);
    DBGridEh1->setObjectName(QStringLiteral("DBGridEh1"));
    DBGridEh1->setDataSource(dsData);
    // The row is 18 pixels high at 96 pixels per inch and grows with the screen: at 144 it is 144
    // * 18 / 96 = 27. Multiplying first keeps the integer division from losing the fraction early.
    DBGridEh1->setRowHeight(ScreenPixelsPerInch() * 18 / 96);
    DBGridEh1->setColLines(true);
    DBGridEh1->setRowLines(true);
    DBGridEh1->setUserLayout(true);
    DBGridEh1->OnDblClick = m_lifetime.bind([this](TDBGridEh *grid) { GridListDblClick(grid); });
    DBGridEh1->OnGetCellParams = m_lifetime.bind(
        [this](TDBGridEh *grid, TColumnEh *column, int recNo, TGridCellParams &params) {
            DBGridEh1GetCellParams(grid, column, recNo, params);
        });
    // The frame draws every cell's content itself (refused ticks among them).
    DBGridEh1->setDefaultDrawing(false);
    DBGridEh1->OnDrawColumnCell
        = m_lifetime.bind([this](TDBGridEh *grid, QPainter *canvas, const QRect &rect,
                                 TColumnEh *column, int recNo, const TGridCellParams &params) {
              DBGridEh1DrawColumnCell(grid, canvas, rect, column, recNo, params);
          });
    DBGridEh1->OnKeyDown
        = m_lifetime.bind([this](TDBGridEh *grid, int &key, Qt::KeyboardModifiers shift) {
              DBGridEh1KeyDown(grid, key, shift);
          });
    StatusLine = new QLabel(this);
    StatusLine->setObjectName(QStringLiteral("StatusLine"));
    StatusLine->setContentsMargins(4, 2, 4, 2);
    StatusLine->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(DBGridEh1, 1);
    layout->addWidget(StatusLine);

    PopupMenu1 = new TPopupMenu(QStringLiteral("PopupMenu1"), this);
    // makeItem appends to PopupMenu1, so the order of these calls is the order of the menu. The
    // actions must have been made by now.
    NacOpen = makeItem(QStringLiteral("NacOpen"), acOpen);
    NacVerify = makeItem(QStringLiteral("NacVerify"), acVerify);
    NacUnVerify = makeItem(QStringLiteral("NacUnVerify"), acUnVerify);
    Nac_Sep1 = makeItem(QStringLiteral("Nac_Sep1"), nullptr);
    Nac_Sep1->setVisible(false);
    NacAdd = makeItem(QStringLiteral("NacAdd"), acAdd);
    NacEdit = makeItem(QStringLiteral("NacEdit"), acEdit);
    NacDel = makeItem(QStringLiteral("NacDel"), acDel);
    NacUndo = makeItem(QStringLiteral("NacUndo"), acUndo);
    Nac_Sep2 = makeItem(QStringLiteral("Nac_Sep2"), nullptr);
    NacRefresh = makeItem(QStringLiteral("NacRefresh"), acRefresh);
    NacFind = makeItem(QStringLiteral("NacFind"), acFind);
    NacImport = makeItem(QStringLiteral("NacImport"), acImport);
    // The default item also decides what a double-click runs: GridListDblClick compares it with
    // NacEdit and NacOpen.
    PopupMenu1->setDefaultAction(NacEdit);
    DBGridEh1->setPopupMenu(PopupMenu1);

    OnOpenNode.setAssignedHandler([this](bool assigned) { openNodeAssigned(assigned); });

    // Actions follow the state of the list whenever the user interface goes idle.
    if (QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance()) {
        // The signal comes each time the event loop is about to wait, which can be very often, so
        // a hidden frame skips the work. The context object ends the connection together with
        // m_lifetime.
        connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, m_lifetime.context(), [this] {
            if (isVisible())
                UpdateActions();
        });
    }
}

TBaseListFrame::~TBaseListFrame()
{
    // The handlers the frame gave its grid, actions and menus end with m_lifetime, its last
    // member, before the other members and the children go.
    DBGridEh1->setDataSource(nullptr);
    SetDataSource(nullptr);
}

TAction *TBaseListFrame::makeAction(const QString &name, const QString &caption, int image,
                                    const QKeySequence &shortcut)
{
    // ActionList1 as parent is what makes the action turn up in ActionList1->Actions(), and so in
    // UpdateActions and setShortcutsLeading.
    auto *action = new TAction(name, this, ActionList1);
    action->setText(caption);
    action->setImages(ImageList);
    action->setImageIndex(image);
    action->setShortcut(shortcut);
    action->setShortcutContext(Qt::WindowShortcut);
    // Qt needs the action added to a widget for its shortcut to work; the frame is that widget,
    // also when the context is later narrowed to it and its children.
    addAction(action);
    return action;
}

TAction *TBaseListFrame::AddHistoryAction(std::function<void(const Variant &NodeID)> show)
{
    // The action is made only once: a further call returns the existing one and leaves its first
    // `show` handler in place.
    if (acHistory)
        return acHistory;
    acHistory = makeAction(QStringLiteral("acHistory"), QStringLiteral("历史"), ToolIcon::View, {});
    acHistory->setHint(QStringLiteral("历史|查看当前记录的全部操作、版本和原因"));
    acHistory->OnExecute = [this, show = std::move(show)](QObject *) {
        // The key is read when the action runs, not when it is created, so it belongs to the
        // record that is current then.
        const Variant key = CurrentNodeID();
        if (!key.isNull())
            show(key);
    };
    acHistory->OnUpdate = [this](QObject *sender) {
        if (auto *action = qobject_cast<TAction *>(sender))
            action->setEnabled(HasRecords() && !CurrentNodeID().isNull());
    };
    NacHistory = new TMenuItem(QStringLiteral("NacHistory"), PopupMenu1);
    NacHistory->setAction(acHistory);
    // Inserted before the second separator, the item closes the group of record actions instead of
    // landing at the end of the menu.
    PopupMenu1->insertAction(Nac_Sep2, NacHistory);
    return acHistory;
}

TMenuItem *TBaseListFrame::makeItem(const QString &name, TAction *action)
{
    // A null action makes the item a separator.
    auto *item = new TMenuItem(name, PopupMenu1);
    if (action)
        item->setAction(action);
    else
        item->setSeparator(true);
    PopupMenu1->addAction(item);
    return item;
}

// --- columns ---

TColumnEh *TBaseListFrame::FindColumn(const QString &fieldName, bool create)
{
    // Field names are compared without regard to case and the first match wins. Null comes back
    // only when nothing matches and `create` is false.
    for (int i = 0; i < DBGridEh1->ColumnCount(); ++i) {
        TColumnEh *column = DBGridEh1->Column(i);
        if (column->FieldName().compare(fieldName, Qt::CaseInsensitive) == 0)
            return column;
    }
    if (!create)
        return nullptr;
    // A new column gets just its field name and a centred title; callers add width, caption and
    // the rest through ApplyColumnSpec.
    TColumnEh *column = DBGridEh1->AddColumn();
    column->setFieldName(fieldName);
    column->setTitleAlignment(Qt::AlignHCenter);
    return column;
}

void TBaseListFrame::ApplyColumnSpec(TColumnEh *column, const QString &spec)
{
    // An empty specification leaves the column as it is.
    if (!column || spec.isEmpty())
        return;
    // The target only borrows the column and lives for this one call.
    ColumnTarget target(column);
    applyColumnSpec(target, spec, ScreenPixelsPerInch());
}

void TBaseListFrame::FillColumnLookup(TColumnEh *column, const QString &dictionary)
{
    if (!column)
        return;
    QStringList keys;
    QStringList names;
    FillDictionary(dictionary, keys, names);
    column->setKeyList(keys);
    column->setPickList(names);
}

void TBaseListFrame::changeFrozenCols(int delta)
{
    // A grid without frozen columns stays that way when built-in columns come and go. With two
    // frozen, adding the tick column makes three, and removing it brings back two.
    if (DBGridEh1->FrozenCols() > 0)
        DBGridEh1->setFrozenCols(DBGridEh1->FrozenCols() + delta);
}

// --- properties ---

void TBaseListFrame::SetSortEnabled(bool on)
{
    TListFrameCore::SetSortEnabled(on);
    DBGridEh1->setTitleButtons(on);
    if (on) {
        DBGridEh1->OnTitleBtnClick
            = m_lifetime.bind([this](TDBGridEh *grid, int col, TColumnEh *column) {
                  DBGridEh1TitleBtnClick(grid, col, column);
              });
    } else {
        DBGridEh1->OnTitleBtnClick = nullptr;
    }
}

void TBaseListFrame::SetFindEnabled(bool on)
{
    if (on)
        acFind->OnExecute = [this](QObject *) { acFindExecute(); };
    else
        acFind->OnExecute = nullptr;
}

void TBaseListFrame::SetColVisibility(bool on)
{
    // The popup handler is wrapped once and stays wrapped; m_colVisibility then switches its
    // effect. Wrapping a second time would store columnMenuPopup's own wrapper in m_keptPopup, and
    // the menu would call itself without end.
    if (on && !m_columnMenuInstalled) {
        m_keptPopup = PopupMenu1->OnPopup;
        PopupMenu1->OnPopup = [this](QObject *sender) { columnMenuPopup(sender); };
        m_columnMenuInstalled = true;
    }
    m_colVisibility = on;
    if (on)
        return;
    // The submenu is hidden, not deleted, together with a separator directly above it.
    // columnMenuPopup finds both again and shows them when the feature is switched back on.
    const QList<QAction *> items = PopupMenu1->actions();
    for (int i = 0; i < items.size(); ++i) {
        if (items.at(i)->text() != kShowItem)
            continue;
        items.at(i)->setVisible(false);
        if (i > 0 && items.at(i - 1)->isSeparator())
            items.at(i - 1)->setVisible(false);
        break;
    }
}

void TBaseListFrame::columnMenuPopup(QObject *Sender)
{
    // The handler that was there before runs first, so menu items it adds or removes are already
    // reflected in the list read below. It runs even while the column menu is off.
    if (m_keptPopup) {
        const auto kept = m_keptPopup;
        kept(Sender);
    }
    if (!m_colVisibility)
        return;
    QList<QAction *> items = PopupMenu1->actions();
    qsizetype at = -1;
    for (qsizetype i = 0; i < items.size(); ++i) {
        // Asking for a submenu as well keeps an ordinary item with the same caption from being
        // taken for the column menu.
        if (items.at(i)->text() == kShowItem && items.at(i)->menu()) {
            at = i;
            break;
        }
    }
    QAction *showItem = nullptr;
    if (at < 0) {
        auto *submenu = new QMenu(kShowItem, PopupMenu1);
        showItem = submenu->menuAction();
        PopupMenu1->addAction(showItem);
        // `items` is a copy made before the new entry was added, so it is fetched again to find
        // the entry's position.
        items = PopupMenu1->actions();
        at = items.indexOf(showItem);
    } else {
        showItem = items.at(at);
    }
    showItem->setVisible(true);
    // An entry at position 0 needs no separator. Otherwise a separator directly above is reused,
    // so repeated openings do not pile up new ones.
    if (at > 0) {
        if (items.at(at - 1)->isSeparator()) {
            items.at(at - 1)->setVisible(true);
        } else {
            auto *separator = new QAction(PopupMenu1);
            separator->setSeparator(true);
            PopupMenu1->insertAction(showItem, separator);
        }
    }
    QMenu *submenu = showItem->menu();
    for (int i = 0; i < DBGridEh1->ColumnCount(); ++i) {
        const TColumnEh *column = DBGridEh1->Column(i);
        QAction *item = nullptr;
        // Items from earlier openings are reused by caption, which also keeps their triggered
        // connection single.
        for (QAction *candidate : submenu->actions()) {
            if (candidate->text() == column->TitleCaption()) {
                item = candidate;
                break;
            }
        }
        if (!item) {
            item = submenu->addAction(column->TitleCaption());
            item->setCheckable(true);
            connect(item, &QAction::triggered, this,
                    [this, item](bool checked) { toggleColumn(item, checked); });
        }
        // Columns can move between openings, so the index that toggleColumn reads is renewed each
        // time the menu opens, as is the mark.
        item->setData(i);
        item->setChecked(column->Visible());
    }
}

void TBaseListFrame::toggleColumn(QAction *item, bool checked)
{
    TColumnEh *column = DBGridEh1->Column(item->data().toInt());
    if (!column)
        return;
    // The item flipped its mark already: the mark it showed is the opposite of `checked`.
    const bool wasShown = !checked;
    if (wasShown) {
        int visible = 0;
        for (int i = 0; i < DBGridEh1->ColumnCount(); ++i)
            visible += DBGridEh1->Column(i)->Visible() ? 1 : 0;
        // The last visible column cannot be hidden: the mark goes back on and the column stays.
        // setChecked does not emit triggered, so this does not enter toggleColumn again.
        if (visible <= 1 && column->Visible()) {
            item->setChecked(true);
            return;
        }
    }
    column->setVisible(!wasShown);
}

// --- actions ---

void TBaseListFrame::acSelectUpdate(QObject *Sender)
{
    auto *action = qobject_cast<TAction *>(Sender);
    if (!action)
        return;
    // In multi-select mode records alone are not enough, at least one must be ticked: with five
    // records and no ticks the action is disabled. Without multi-select, having records and an
    // execute handler suffices.
    action->setEnabled(HasRecords() && action->OnExecute
                       && !(MultiSelect() && SelectedIDs()->Count() == 0));
}

void TBaseListFrame::acFindUpdate(QObject *Sender)
{
    if (auto *action = qobject_cast<TAction *>(Sender))
        action->setEnabled(HasRecords() && acFind->OnExecute);
}

void TBaseListFrame::UpdateActions()
{
    // This runs at each idle moment, so update handlers should stay cheap; updateStatusLine
    // protects itself with a stamp.
    for (TAction *action : ActionList1->Actions())
        action->Update();
    updateStatusLine();
}

namespace {

/** Adds exact decimals at the larger of their scales. */
Decimal addedDecimal(const Decimal &a, const Decimal &b)
{
    // Both values are brought to the finer scale before their units are added. For 1.5 and 0.25
    // the scale is 2 and the units are 150 + 25 = 175, which is 1.75.
    const int scale = std::max(a.scale, b.scale);
    Decimal sum = a.rescaled(scale);
    sum.units += b.rescaled(scale).units;
    return sum;
}

} // namespace

QString TBaseListFrame::StatusText() const
{
    const TADODataSet *ds = DataSet();
    // A missing or inactive data set counts as zero records.
    const int count = ds && ds->active() ? ds->recordCount() : 0;
    QString text = QStringLiteral("共 %1 条").arg(count);
    if (!MultiSelect())
        return text;
    text += QStringLiteral("，已选 %1 条").arg(SelectedIDs()->Count());
    // Nothing to sum without records or ticks. Past this point count is above zero, which also
    // means ds is not null, and the code below relies on that.
    if (count == 0 || SelectedIDs()->Count() == 0)
        return text;
    struct Sum
    {
        int field;
        QString title;
        Decimal total;
    };
    std::vector<Sum> sums;
    for (const QString &name : m_sumFields) {
        // With `create` false FindColumn only searches, so the cast does not let this const method
        // change the grid.
        const TColumnEh *column = const_cast<TBaseListFrame *>(this)->FindColumn(name, false);
        const int field = ds->fieldIndex(name);
        // A field is summed only while its column is visible and the data set has the field; other
        // names in m_sumFields are passed over.
        if (column && column->Visible() && field >= 0)
            sums.push_back({field, column->TitleCaption(), Decimal()});
    }
    if (sums.empty())
        return text;
    // Record numbers start at 1. One pass over the records serves all sums, and the records are
    // read by number without moving the current one.
    for (int recNo = 1; recNo <= count; ++recNo) {
        if (!IsNodeSelected(NodeIDAt(recNo)))
            continue;
        for (Sum &sum : sums) {
            bool ok = false;
            const Decimal value = ds->fieldValueAt(sum.field, recNo).toDecimal(&ok);
            // A value that cannot be converted to a decimal adds nothing to the total.
            if (ok)
                sum.total = addedDecimal(sum.total, value);
        }
    }
    for (const Sum &sum : sums) {
        const QString format = ds->displayFormat(sum.field);
        // Passing both strings to one arg() call replaces the two markers together, so a percent
        // sign and digit within a title is not taken for a marker.
        text += QStringLiteral("，%1合计 %2")
                    .arg(sum.title,
                         FormatDecimal(format.isEmpty() ? QStringLiteral(",0.##########") : format,
                                       sum.total));
    }
    return text;
}

void TBaseListFrame::updateStatusLine()
{
    const TADODataSet *ds = DataSet();
    // The stamp combines the data set, its version, the version of the selection and the mode. As
    // StatusText may walk through all the records, it is built again only when one of these
    // differs, or while the label is still empty.
    const StatusStamp stamp{ds, ds ? ds->version() : 0,
                            MultiSelect() ? SelectedIDs()->version() : 0, MultiSelect()};
    if (stamp == m_statusStamp && !StatusLine->text().isEmpty())
        return;
    m_statusStamp = stamp;
    StatusLine->setText(StatusText());
}

void TBaseListFrame::acCloseExecute()
{
    QWidget *form = window();
    // window() returns the frame itself when it has no surrounding form; then there is nothing to
    // close.
    if (form != this)
        form->close();
}

void TBaseListFrame::openNodeAssigned(bool assigned)
{
    if (!assigned)
        return;
    // Once a handler can open records, opening replaces editing as the default item and thereby as
    // the double-click action.
    acOpen->setVisible(true);
    Nac_Sep1->setVisible(true);
    PopupMenu1->setDefaultAction(NacOpen);
}

void TBaseListFrame::GridListDblClick(TDBGridEh *Sender)
{
    // The double-click handler is given no position, so the grid's last mouse position tells
    // whether a row was hit. Titles and the space outside are ignored.
    const TGridHit hit = Sender->HitTest(Sender->LastMousePos());
    if (hit.area == TGridHit::Outside || hit.area == TGridHit::Title)
        return;
    // As choosing the item would: its action, else its click handler, else the fallback.
    const auto run = [](TMenuItem *item, TAction *fallback) {
        if (item->Action())
            item->Action()->Execute();
        else if (item->OnClick)
            item->Click();
        else
            fallback->Execute();
    };
    // If the default is neither of these two items, the double-click runs nothing here.
    if (PopupMenu1->defaultAction() == NacEdit)
        run(NacEdit, acEdit);
    if (PopupMenu1->defaultAction() == NacOpen)
        run(NacOpen, acOpen);
}

// --- multi-select ---

void TBaseListFrame::multiSelectSwitched(bool on)
{
    if (on) {
        TColumnEh *tick = FindColumn(BuiltinColumn::SelectField, true);
        ApplyColumnSpec(tick, BuiltinColumn::SelectSpec);
        // Ticks are not stored in the data set: each box asks the selection for its record's key
        // when it is drawn.
        tick->OnGetCellCheckState = m_lifetime.bind([this](int recNo) {
            return IsNodeSelected(NodeIDAt(recNo)) ? Qt::Checked : Qt::Unchecked;
        });
        // Hooks of named types are used here instead of lambdas, because target<>() below can only
        // find a handler whose type can be named.
        DBGridEh1->OnTitleClick = TitleClickHook{this, m_lifetime.guard()};
        DBGridEh1->OnMouseDown = MouseDownHook{this, m_lifetime.guard()};
        changeFrozenCols(+1);
        return;
    }
    // target<>() gives null when the handler now installed has another type, and the frame
    // comparison spares a hook that belongs to another frame. Only this frame's own hooks are
    // cleared.
    const auto *titleHook = DBGridEh1->OnTitleClick.target<TitleClickHook>();
    if (titleHook && titleHook->frame == this)
        DBGridEh1->OnTitleClick = nullptr;
    const auto *mouseHook = DBGridEh1->OnMouseDown.target<MouseDownHook>();
    if (mouseHook && mouseHook->frame == this)
        DBGridEh1->OnMouseDown = nullptr;
    DBGridEh1->RemoveColumn(FindColumn(BuiltinColumn::SelectField, false));
    changeFrozenCols(-1);
}

void TBaseListFrame::GridMouseDown(TDBGridEh *Sender, Qt::MouseButton Button,
                                   Qt::KeyboardModifiers Shift, int X, int Y)
{
    if (!MultiSelect() || !HasRecords())
        return;
    const TGridHit hit = Sender->HitTest(QPoint(X, Y));
    if (hit.area == TGridHit::Outside || hit.area == TGridHit::Title)
        return;
    // Stays None when the press hits neither a cell, a title nor the outside; GridMousePress is
    // still told about it.
    TPressedColumn pressed = TPressedColumn::None;
    if (hit.area == TGridHit::Cell) {
        const TColumnEh *column = Sender->Column(hit.column);
        pressed = column && column->FieldName() == BuiltinColumn::SelectField
                      ? TPressedColumn::TickColumn
                      : TPressedColumn::Other;
    }
    // The selection rules see only the kind of column and the keys, not the grid, which lets
    // tickByKey reuse them for the keyboard.
    GridMousePress(pressed, Button, Shift);
}

void TBaseListFrame::SelectAllClick(TDBGridEh *, TColumnEh *Column)
{
    if (!MultiSelect() || !Column
        || Column->FieldName().compare(BuiltinColumn::SelectField, Qt::CaseInsensitive) != 0)
        return;
    // The name must be qualified, since this class's two-argument method hides the inherited one
    // without arguments.
    TListFrameCore::SelectAllClick();
}

void TBaseListFrame::selectionChanged()
{
    // Tick marks and row colours are worked out while painting, so a repaint is enough to show the
    // new selection.
    DBGridEh1->Invalidate();
}

// --- verification ---

void TBaseListFrame::verifyColumnsSwitched(bool on)
{
    // The handler hears of the switch before any column is added or removed.
    if (OnVerifyColumns)
        OnVerifyColumns(on);
    const QString fields[]
        = {BuiltinColumn::StateField, BuiltinColumn::MakerField, BuiltinColumn::CheckerField};
    if (on) {
        TColumnEh *state = FindColumn(fields[0], true);
        // The state column's specification depends on whether multi-select is on at this moment.
        ApplyColumnSpec(state, BuiltinColumn::stateSpec(MultiSelect()));
        state->setKeyList(splitLookupList(BuiltinColumn::StateKeys));
        state->setPickList(splitLookupList(BuiltinColumn::StateTexts));
        TColumnEh *maker = FindColumn(fields[1], true);
        ApplyColumnSpec(maker, BuiltinColumn::MakerSpec);
        FillColumnLookup(maker, BuiltinColumn::UserDictionary);
        TColumnEh *checker = FindColumn(fields[2], true);
        ApplyColumnSpec(checker, BuiltinColumn::CheckerSpec);
        FillColumnLookup(checker, BuiltinColumn::UserDictionary);
        // Three columns were added, yet the frozen part grows by one only; switching off takes
        // back the same one.
        changeFrozenCols(+1);
        return;
    }
    for (const QString &field : fields)
        DBGridEh1->RemoveColumn(FindColumn(field, false));
    changeFrozenCols(-1);
}

void TBaseListFrame::updateVerifyActions()
{
    // Verifying needs only the feature itself, while undoing and withdrawing a verification each
    // need their own mode flag too.
    acVerify->setVisible(VerifyEnabled());
    acUndo->setVisible(VerifyEnabled() && VerifyModes().testFlag(vmUndo));
    acUnVerify->setVisible(VerifyEnabled() && VerifyModes().testFlag(vmUnVerify));
}

// --- presentation ---

void TBaseListFrame::SortGrid(const QString &fieldName)
{
    TADODataSet *ds = DataSet();
    if (fieldName.isEmpty() || !ds || !ds->active())
        return;
    QStringList names;
    QList<TTitleMarker> markers;
    for (int i = 0; i < DBGridEh1->ColumnCount(); ++i) {
        const TColumnEh *column = DBGridEh1->Column(i);
        names << column->FieldName();
        // The cast carries the marker from the grid's enumeration to that of the sort rules by its
        // number, and the loop below casts back, so the values of both must agree.
        markers << TTitleMarker(int(column->SortMarker()));
    }
    const TTitleSort sort = SortByTitle(names, markers, fieldName);
    // When the data set does not take the sort, the titles keep their present markers.
    if (!ds->setSort(sort.sortText))
        return;
    // sort.markers is read by column index, so the columns must not change between the two loops.
    for (int i = 0; i < DBGridEh1->ColumnCount(); ++i)
        DBGridEh1->Column(i)->setSortMarker(TSortMarker(int(sort.markers.at(i))));
}

void TBaseListFrame::sortDropped()
{
    // Only the title markers are cleared; the data set itself is not touched here.
    for (int i = 0; i < DBGridEh1->ColumnCount(); ++i)
        DBGridEh1->Column(i)->setSortMarker(TSortMarker::smNone);
}

void TBaseListFrame::DBGridEh1TitleBtnClick(TDBGridEh *, int, TColumnEh *Column)
{
    TADODataSet *ds = DataSet();
    // A column with a negative field index has no data to sort by, so its title button does
    // nothing.
    if (!Column || !ds || !ds->active() || Column->field() < 0)
        return;
    // Sorting can move the current record to another number, so its key is kept and looked up
    // afterwards. The controls are held off until both steps are done, and each disableControls
    // must be matched by an enableControls.
    const Variant key = CurrentNodeID();
    ds->disableControls();
    SortGrid(Column->FieldName());
    if (!key.isEmpty())
        LocateNodeID(key);
    ds->enableControls();
}

void TBaseListFrame::DBGridEh1GetCellParams(TDBGridEh *, TColumnEh *, int recNo,
                                            TGridCellParams &Params)
{
    // The column plays no part, so a row gets the same colours in all its cells.
    const TRowColors colors = RowColors(recNo, Params.Selected);
    Params.Background = colorOf(colors.background);
    Params.FontColor = colorOf(colors.text);
}

void TBaseListFrame::DBGridEh1DrawColumnCell(TDBGridEh *Sender, QPainter *Canvas, const QRect &Rect,
                                             TColumnEh *Column, int recNo,
                                             const TGridCellParams &Params)
{
    Canvas->fillRect(Rect, Params.Background);
    if (Column->Checkboxes()) {
        // OnCanSelect is tested first, so CanSelectNode is asked only when someone restricts the
        // selection. A refused record gets an empty box with the fourth argument false; other
        // checkbox cells show their own state.
        if (MultiSelect() && Column->FieldName() == BuiltinColumn::SelectField && OnCanSelect
            && !CanSelectNode(NodeIDAt(recNo))) {
            TDBGridEh::DrawCheckBox(Canvas, Rect, Qt::Unchecked, false, Sender);
        } else {
            TDBGridEh::DrawCheckBox(Canvas, Rect, Column->CheckState(recNo), true, Sender);
        }
        return;
    }
    Canvas->setPen(Params.FontColor);
    Canvas->setFont(Params.Font);
    QRect textRect = Rect;
    if (CheckIconShown(Column, recNo)) {
        // A record beyond the excess band: the warning sign before the rules that fired.
        const int side = std::min(16, Rect.height() - 2);
        const QRect icon(Rect.left() + 2, Rect.top() + (Rect.height() - side) / 2, side, side);
        style()->standardIcon(QStyle::SP_MessageBoxWarning).paint(Canvas, icon);
        textRect.setLeft(icon.right() + 2);
    }
    TDBGridEh::DrawCellText(Canvas, textRect, Column, Column->DisplayText(recNo), Sender->Flat());
}

bool TBaseListFrame::CheckIconShown(const TColumnEh *column, int recNo) const
{
    const TADODataSet *ds = DataSet();
    if (!column || !ds || !ds->active()
        || column->FieldName().compare(CheckField::Rules, Qt::CaseInsensitive) != 0)
        return false;
    const int level = ds->fieldIndex(CheckField::Level);
    // Without a level field in the data set the index is negative and no icon is shown.
    return level >= 0 && CheckLevelOf(ds->fieldValueAt(level, recNo)) == TCheckLevel::Excess;
}

bool TBaseListFrame::tickByKey(int key, Qt::KeyboardModifiers shift)
{
    TADODataSet *ds = DataSet();
    if (!MultiSelect() || !HasRecords() || !ds)
        return false;
    // Masking drops other flags, such as the one for the keypad, so the comparisons below ask for
    // exactly these modifiers.
    const Qt::KeyboardModifiers keys
        = shift & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    if (key == Qt::Key_Space && keys == Qt::NoModifier) {
        // As a Ctrl-click: the row toggles and starts a range.
        GridMousePress(TPressedColumn::Other, Qt::LeftButton, Qt::ControlModifier);
        return true;
    }
    if (key == Qt::Key_A && keys == Qt::ControlModifier) {
        if (SelectedIDs()->Count() > 0)
            TListFrameCore::SelectAllClick(); // unticks, so that the next ticks all
        TListFrameCore::SelectAllClick();
        return true;
    }
    if ((key == Qt::Key_Up || key == Qt::Key_Down) && keys == Qt::ShiftModifier) {
        // As a Shift-click on the next row: the rows from the anchor are ticked.
        const int next = ds->recNo() + (key == Qt::Key_Down ? 1 : -1);
        // At either end of the list the key still counts as handled: Shift+Up on record 1 gives 0,
        // nothing moves, and the grid does not act on the key.
        if (next < 1 || next > ds->recordCount())
            return true;
        // Without an anchor the current row is pressed first and becomes the start of the range.
        // Shift+Down on record 4 thus ticks 4, moves to 5 and extends the range to it.
        if (AnchorRecNo() < 0)
            GridMousePress(TPressedColumn::Other, Qt::LeftButton, Qt::ShiftModifier);
        // GridMousePress receives no record number, so the current record has to move before the
        // second press.
        ds->setRecNo(next);
        GridMousePress(TPressedColumn::Other, Qt::LeftButton, Qt::ShiftModifier);
        return true;
    }
    return false;
}

void TBaseListFrame::DBGridEh1KeyDown(TDBGridEh *Sender, int &Key, Qt::KeyboardModifiers Shift)
{
    if (tickByKey(Key, Shift)) {
        // Key is passed by reference; zero tells the grid that the key has been used.
        Key = 0;
        return;
    }
    if (Key != Qt::Key_C || !(Shift & Qt::ControlModifier))
        return;
    const TColumnEh *column = Sender->SelectedColumn();
    const TADODataSet *ds = DataSet();
    if (!column || !ds || !ds->active() || ds->recNo() < 1)
        return;
    // Ctrl+Shift+C copies the text as the cell displays it. Plain Ctrl+C copies the field's own
    // text, and so needs a column with a field.
    if (Shift & Qt::ShiftModifier)
        QGuiApplication::clipboard()->setText(column->DisplayText(ds->recNo()));
    else if (column->field() >= 0)
        QGuiApplication::clipboard()->setText(column->FieldText(ds->recNo()));
}

// --- finding ---

std::vector<TListColumn> TBaseListFrame::listColumns() const
{
    std::vector<TListColumn> columns;
    columns.reserve(size_t(DBGridEh1->ColumnCount()));
    for (int i = 0; i < DBGridEh1->ColumnCount(); ++i) {
        const TColumnEh *column = DBGridEh1->Column(i);
        columns.push_back(
            {column->FieldName(), column->TitleCaption(), column->Visible(), column->Lookup()});
    }
    return columns;
}

void TBaseListFrame::acFindExecute()
{
    if (!HasRecords() || DBGridEh1->ColumnCount() == 0)
        return;
    TpzFindDialog dialog(this);
    // The scopes are added before SetScope chooses among them, and the previous text and scope are
    // filled in so that a search can be continued.
    for (const TFindScope &scope : FindScopes())
        dialog.AddScope(scope.value, scope.caption);
    dialog.SetText(FindText());
    dialog.SetScope(FindScope());
    dialog.OnFind = [this](TpzFindDialog *sender) { FindNext(sender); };
    dialog.Execute();
}

void TBaseListFrame::FindNext(TpzFindDialog *Sender)
{
    FindNextMatch(Sender->GetScope(), Sender->GetText());
}

// --- waiting and the front ---

void TBaseListFrame::beginWait()
{
    // Qt keeps override cursors on a stack, so each beginWait needs exactly one endWait, or the
    // wait cursor remains.
    QApplication::setOverrideCursor(Qt::WaitCursor);
}

void TBaseListFrame::endWait()
{
    QApplication::restoreOverrideCursor();
}

void TBaseListFrame::SetImportHandler(std::function<bool(const QStringList &files)> handler)
{
    m_importHandler = std::move(handler);
    // The member is tested, not the parameter, which is in an unspecified state after the move.
    const bool on = bool(m_importHandler);
    acImport->setVisible(on);
    acImport->setEnabled(on);
    // The menu action passes an empty file list, whereas a drop passes the files. Without a
    // handler OnExecute is empty, so TAction::Update() keeps the action disabled as well.
    acImport->OnExecute
        = on ? std::function<void(QObject *)>([this](QObject *) { ImportFiles({}); }) : nullptr;
    setAcceptDrops(on);
}

void TBaseListFrame::ImportFiles(const QStringList &files)
{
    // A drop arrives here without passing through TAction::Execute(), so the enabled state is
    // brought up to date before it is checked.
    acImport->Update();
    if (!m_importHandler || !acImport->isEnabled())
        return;
    FollowRecordChange(m_importHandler(files), Variant::null());
}

void TBaseListFrame::dragEnterEvent(QDragEnterEvent *event)
{
    acImport->Update();
    // Qt delivers the drop only if the drag was accepted on entering, so a disabled import turns
    // files away already at this point.
    if (m_importHandler && acImport->isEnabled() && event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void TBaseListFrame::dropEvent(QDropEvent *event)
{
    QStringList files;
    for (const QUrl &url : event->mimeData()->urls())
        if (url.isLocalFile())
            files.append(url.toLocalFile());
    if (files.isEmpty() || !m_importHandler)
        return;
    event->acceptProposedAction();
    ImportFiles(files);
}

bool TBaseListFrame::event(QEvent *event)
{
    if (event->type() == QEvent::ZOrderChange && parentWidget()) {
        // Qt keeps sibling widgets in stacking order with the topmost last. Searching from the
        // end, the first child widget that is not a window is the one in front, and only if that
        // is this frame does it take the lead.
        const QObjectList &siblings = parentWidget()->children();
        for (auto it = siblings.crbegin(); it != siblings.crend(); ++it) {
            if (auto *widget = qobject_cast<QWidget *>(*it); widget && !widget->isWindow()) {
                if (widget == this)
                    frameToFront();
                break;
            }
        }
    }
    return QFrame::event(event);
}

void TBaseListFrame::BringToFront()
{
    raise();
    // raise() may already have led here through event(); a second call merely sets the same focus
    // and shortcut contexts again.
    frameToFront();
}

void TBaseListFrame::frameToFront()
{
    // A hidden or disabled grid is not given the focus, but the shortcuts below change hands all
    // the same.
    if (DBGridEh1->isVisible() && DBGridEh1->isEnabled())
        DBGridEh1->setFocus(Qt::OtherFocusReason);
    // The frame's shortcuts (Insert, Delete, Enter, F5, Ctrl+F) serve the whole window; the
    // lists behind it keep theirs only while the focus is inside them.
    for (TBaseListFrame *other : window()->findChildren<TBaseListFrame *>()) {
        // If two lists in one window both kept window-wide shortcuts, a key such as F5 would be
        // ambiguous and Qt would trigger neither action. The others therefore step back before
        // this frame takes over.
        if (other != this)
            other->setShortcutsLeading(false);
    }
    setShortcutsLeading(true);
}

void TBaseListFrame::setShortcutsLeading(bool leading)
{
    // Actions added later, such as the history action, are children of ActionList1 too and switch
    // along with the rest.
    for (TAction *action : ActionList1->Actions())
        action->setShortcutContext(leading ? Qt::WindowShortcut : Qt::WidgetWithChildrenShortcut);
}
