// The main window as wiring: it builds the tool bar (TToolBarBinder), the filter panel
// (TFilterPanel) and the navigation panel (TNavigationPanel), connects them, and keeps what is
// its own: creation and destruction, the selection mode, the host's select-book message and
// which records an operation may touch (the rules are in shell/core).

#include "tpztavrelform.h"

#include "accountsets/core/defaultstore.h"
#include "accountsets/ui/tpopuplistobject.h"
#include "framework/core/recordlist.h"
#include "framework/ui/tbaselistframe.h"
#include "framework/ui/tbatchprogressdialog.h"
#include "framework/ui/timagelist.h"
#include "platform/core/business.h"
#include "platform/core/dataset.h"
#include "platform/core/selectbookevent.h"
#include "platform/ui/trepactions.h"
#include "service/core/lookups.h"
#include "shell/core/navigationrules.h"
#include "shell/core/selectoption.h"
#include "shell/core/userlist.h"
#include "shell/core/workspace.h"
#include "tfilterpanel.h"
#include "tnavigationpanel.h"
#include "ttoolbarbinder.h"
#include "tywlbnode.h"

#include <QActionGroup>
#include <QCloseEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

// The parts are built first, then connected, and FormCreate runs last, so a filterChanged signal
// raised while the kept filter is restored already reaches the navigation panel. The tree stays
// empty here: its leaves come with BuildNavigation, a separate call made once the window exists.
TpzTavrelForm::TpzTavrelForm(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("pzTavrelForm"));
    setWindowTitle(QStringLiteral("pzTavrelForm"));
    QFont formFont(QStringLiteral("宋体"));
    formFont.setPixelSize(12);
    setFont(formFont);
    resize(1406, 588);

    // The tool bar shows the same icons as the lists' actions it is bound to.
    ImageList = new TImageList(this, 16);
    ImageList->setObjectName(QStringLiteral("ImageList"));
    ImageList->AddStandardIcons();
    // This comes before the tool bar, whose constructor takes PopupMenu1 as the menu of the
    // selection-mode button.
    createMenus();
    // Made in tab order: tool bar, filter, tree, lists.
    m_toolBar = new TToolBarBinder(this, *ImageList, PopupMenu1);
    m_filterPanel = new TFilterPanel(this, *ImageList);
    m_navigation = new TNavigationPanel(this);

    auto body = new QHBoxLayout;
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);
    body->addWidget(m_navigation->panel());
    // The stretch of 1 gives the lists the width left over when the window grows; the tree panel
    // has none and keeps its own.
    body->addWidget(m_navigation->frameArea(), 1);
    auto layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_toolBar->toolBar());
    layout->addWidget(m_filterPanel->panel());
    layout->addLayout(body, 1);

    connectParts();
    FormCreate();
}

// FormDestroy has to come first: it reads the ticked mode item and the filter panel's query, and
// the panel is deleted a few lines further down.
TpzTavrelForm::~TpzTavrelForm()
{
    FormDestroy();
    // The panels end before the widgets they serve go: a control or the tree that changes as
    // the widgets are taken down reaches nothing.
    delete m_navigation;
    delete m_filterPanel;
    // The binder is a child object of the window. Deleting it here takes it off the window's list
    // of children, so QWidget's destructor does not delete it a second time. The QToolBar widget
    // is a child of the window itself and goes with it later.
    delete m_toolBar;
}

void TpzTavrelForm::createMenus()
{
    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    auto selectModeGroup = new QActionGroup(this);
    // Being exclusive, the group keeps exactly one of the two items ticked once the first is set.
    // The ticks are the only record of the mode: the other methods ask N_SingleSelect or
    // N_MultiSelect and no separate flag has to be kept in step.
    selectModeGroup->setExclusive(true);
    N_SingleSelect = PopupMenu1->addAction(QStringLiteral("单选"));
    N_SingleSelect->setObjectName(QStringLiteral("N_SingleSelect"));
    N_MultiSelect = PopupMenu1->addAction(QStringLiteral("多选"));
    N_MultiSelect->setObjectName(QStringLiteral("N_MultiSelect"));
    N_MultiSelect->setToolTip(QStringLiteral("多选模式，支持批量删除、撤销、复核"));
    N_MultiSelect->setStatusTip(N_MultiSelect->toolTip());
    for (QAction *item : {N_SingleSelect, N_MultiSelect}) {
        item->setCheckable(true);
        selectModeGroup->addAction(item);
    }
    N_SingleSelect->setChecked(true);
    // QMenu shows no tool tips for its items unless told to, and the hint on the multi-select item
    // would stay unseen.
    PopupMenu1->setToolTipsVisible(true);

    // The menu is made empty; FormCreate hands it to the list of account-set categories.
    pm1 = new QMenu(this);
    pm1->setObjectName(QStringLiteral("pm1"));
}

// The lambdas use the context of m_lifetime as receiver, so they are cut off when that member ends
// and do not run on a half-destroyed window.
void TpzTavrelForm::connectParts()
{
    // The query goes one way: from the filter panel to the lists.
    connect(m_filterPanel, &TFilterPanel::filterChanged, m_navigation, &TNavigationPanel::setQuery);
    connect(m_filterPanel, &TFilterPanel::categoryMenuAsked, m_lifetime.context(),
            [this](const QPoint &at) { btnSelectClick(at); });
    // This is a direct call within the signal: setUpFrame has finished before the navigation panel
    // goes on to load the new frame for the first time.
    connect(m_navigation, &TNavigationPanel::frameCreated, m_lifetime.context(),
            [this](TBaseListFrame *frame) { setUpFrame(frame); });
    connect(m_navigation, &TNavigationPanel::leafShown, m_lifetime.context(),
            [this](TYwlbNode *node) { showLeaf(node); });
    QToolButton *selectOption = m_toolBar->selectOptionButton();
    connect(selectOption, &QToolButton::clicked, m_lifetime.context(),
            [this, selectOption] { N_SelectOptionClick(selectOption); });
    // QAction::triggered fires when an item is activated, not when setChecked changes its tick.
    // Ticking the items from code, as applySelectOption does, therefore does not come back into
    // N_SelectOptionClick.
    for (QAction *item : {N_SingleSelect, N_MultiSelect}) {
        connect(item, &QAction::triggered, m_lifetime.context(),
                [this, item] { N_SelectOptionClick(item); });
    }
}

QWidget *TpzTavrelForm::GetNavigationPanel()
{
    return m_navigation->panel();
}

void TpzTavrelForm::BuildNavigation()
{
    m_navigation->BuildNavigation();
}

// Second half of the construction, needing the panels and menus to exist. The order carries
// meaning: general settings are read before the user's own workspace, and the business date is set
// before the kept filter, so the later and more personal value wins.
void TpzTavrelForm::FormCreate()
{
    actReportPrint = new TRepPrintAction(this);
    actReportPrint->setObjectName(QStringLiteral("actReportPrint"));
    actReportPrint->setText(QStringLiteral("打印"));
    actReportPrint->setHint(QStringLiteral("打印|打印预览"));
    actReportPrint->setImageIndex(ToolIcon::Print);
    actReportPrint->setIcon(ImageList->Icon(ToolIcon::Print));
    actReportPrint->setPrintOptions(TRepPrintAction::FitToPageWidth);

    actExportExcel = new TRepExportExcel(this);
    actExportExcel->setObjectName(QStringLiteral("actExportExcel"));
    actExportExcel->setText(QStringLiteral("导出"));
    actExportExcel->setHint(QStringLiteral("导出|导出到Excel文件"));
    actExportExcel->setImageIndex(ToolIcon::Export);
    actExportExcel->setIcon(ImageList->Icon(ToolIcon::Export));
    actExportExcel->setExportOptions(TRepExportExcel::ExportTitle | TRepExportExcel::AutoFilter);
    // This has to happen before a leaf is shown, because bindFrame asserts that both report
    // actions are there.
    m_toolBar->setReportActions(actReportPrint, actExportExcel);

    // When no option can be read, applySelectOption is not called and the tick set in createMenus,
    // single selection, stands.
    bool singleSelect = true;
    if (Shell::readSelectOption(this, singleSelect))
        applySelectOption(singleSelect);
    // The user's own workspace: the mode and the window as this user left them.
    const Shell::Workspace workspace(this);
    // A kept mode overrides the option read above. Just "0" means multi-select; another text, such
    // as "1" or an empty one, gives single selection.
    if (const std::optional<QString> mode = workspace.value(QStringLiteral("SelectOption")))
        applySelectOption(*mode != u"0");
    // The counterpart of saveWorkspace, which stores the geometry as base64 text. If
    // restoreGeometry does not recognise the bytes it returns false and the size set in the
    // constructor remains.
    if (const std::optional<QString> geometry = workspace.value(QStringLiteral("Geometry")))
        restoreGeometry(QByteArray::fromBase64(geometry->toLatin1()));
    if (const std::optional<QString> folder = workspace.value(QStringLiteral("ExportFolder")))
        actExportExcel->setFolder(*folder);
    // Connected after the kept folder was handed over, so restoring it is not taken for a new
    // choice. The folder is written at each change and is not part of saveWorkspace.
    connect(actExportExcel, &TRepExportExcel::folderChanged, m_lifetime.context(),
            [this](const QString &folder) {
                Shell::Workspace(this).setValue(QStringLiteral("ExportFolder"), folder);
            });

    // The categories of account sets beside the picker; one click fills the picker.
    m_popupList = new TPopupListObject(QStringLiteral("ckyw_1"), true, this);
    m_popupList->ApplyOnSave = true;
    m_popupList->AttachMenu(pm1);
    m_popupList->OnSelect
        = m_lifetime.bind([this](QString &ids) { m_filterPanel->setAccountSets(ids); });

    // Read once and kept for the window's life. It must be known before the first frame is made,
    // since setUpFrame passes it on to each new frame.
    m_verifyEnabled = RecordVerifyEnabled();
    m_filterPanel->setVerifyEnabled(m_verifyEnabled);
    // The range from the business date is the fallback: restoreFilter replaces it only when it
    // finds two valid kept dates.
    m_filterPanel->setDateRange(GetBusinessDate());
    restoreFilter();

    // The maker filter: the users who keep the records, and "无" for records without a maker.
    QStringList makerValues;
    QStringList makerNames;
    Shell::LoadUserList(QString::fromUtf16(Shell::kMakerRole), makerValues, makerNames);
    // The two lists run in parallel, one entry per user. Mind the order of the arguments: loading
    // takes values before names, setMakers takes names before values.
    m_filterPanel->setMakers(makerNames, makerValues);
}

// A running batch has its say before the window may close. Without one, the event takes QWidget's
// normal course.
void TpzTavrelForm::closeEvent(QCloseEvent *event)
{
    TBatchProgressDialog *batch = TBatchProgressDialog::Running();
    if (!batch) {
        QWidget::closeEvent(event);
        return;
    }
    // The close is refused in either case, even when the user agrees to cancel, because the batch
    // is still running at this moment.
    event->ignore();
    // If the user agrees, the window closes again by itself once the batch dialog is destroyed.
    // The connection is queued so that close() runs from the event loop and not in the middle of
    // that destruction; closeEvent then decides afresh.
    if (batch->AskToCancel())
        connect(batch, &QObject::destroyed, this, &QWidget::close, Qt::QueuedConnection);
}

void TpzTavrelForm::FormDestroy()
{
    // The mode is kept twice: here as the general option and in saveWorkspace as the user's own,
    // which FormCreate reads second and prefers.
    Shell::writeSelectOption(this, N_SingleSelect->isChecked());
    saveWorkspace();
}

void TpzTavrelForm::restoreFilter()
{
    const Shell::Workspace workspace(this);
    // A missing entry becomes an empty text, which parses to an invalid date, so "never kept" and
    // "unreadable" take the same path.
    const QDate begin = QDate::fromString(
        workspace.value(QStringLiteral("BeginDate")).value_or(QString()), Qt::ISODate);
    const QDate end = QDate::fromString(
        workspace.value(QStringLiteral("EndDate")).value_or(QString()), Qt::ISODate);
    // Both dates or neither: with one of them invalid, the range FormCreate set from the business
    // date is left as it is.
    if (begin.isValid() && end.isValid())
        m_filterPanel->setDates(begin, end);
    // Missing and empty mean the same here. The kept account sets come first, then the defaults,
    // and when both are empty the picker is not touched.
    QString books = workspace.value(QStringLiteral("FundID")).value_or(QString());
    if (books.isEmpty())
        books = DefaultSelectionStore(QStringLiteral("ckyw_1"))
                    .ReadUserDefault(QStringLiteral("DefaultFund"), defaultFundPlace(),
                                     ReadFailure::Silent);
    if (!books.isEmpty())
        m_filterPanel->setAccountSets(books);
}

void TpzTavrelForm::saveWorkspace()
{
    const Shell::Workspace workspace(this);
    // Without a kept workspace nothing below is written.
    if (!workspace.isKept())
        return;
    const Shell::QueryFilter &filter = m_filterPanel->filter();
    workspace.setValue(QStringLiteral("Geometry"), QString::fromLatin1(saveGeometry().toBase64()));
    workspace.setValue(QStringLiteral("SelectOption"),
                       N_SingleSelect->isChecked() ? QStringLiteral("1") : QStringLiteral("0"));
    // An empty choice is written too. At the next start restoreFilter sees it as no choice and
    // turns to the defaults.
    workspace.setValue(QStringLiteral("FundID"), filter.fundIds);
    // With an invalid date the pair is not written, and the dates kept earlier stay in the
    // workspace.
    if (filter.beginDate.isValid() && filter.endDate.isValid()) {
        workspace.setValue(QStringLiteral("BeginDate"), filter.beginDate.toString(Qt::ISODate));
        workspace.setValue(QStringLiteral("EndDate"), filter.endDate.toString(Qt::ISODate));
    }
}

// Sets the tick and the caption but does not touch the frames. That is enough while FormCreate
// runs, before the tree is built; frames made later read the tick in setUpFrame. Once frames
// exist, the mode has to change through N_SelectOptionClick.
void TpzTavrelForm::applySelectOption(bool singleSelect)
{
    (singleSelect ? N_SingleSelect : N_MultiSelect)->setChecked(true);
    m_toolBar->selectOptionButton()->setText(singleSelect ? QStringLiteral("单选")
                                                          : QStringLiteral("多选"));
}

// Runs once per frame, between its creation and its first load. The handlers are bound through
// m_lifetime, because the frame's actions may still ask for an update while the window is being
// taken down.
void TpzTavrelForm::setUpFrame(TBaseListFrame *frame)
{
    frame->acOpen->OnUpdate = m_lifetime.bind([this](QObject *sender) { OpenUpdate(sender); });
    frame->acAdd->OnUpdate = m_lifetime.bind([this](QObject *sender) { ConfirmUpdate(sender); });
    frame->acEdit->OnUpdate = m_lifetime.bind([this](QObject *sender) { EditUpdate(sender); });
    frame->acDel->OnUpdate = m_lifetime.bind([this](QObject *sender) { DeleteUpdate(sender); });
    frame->acImport->OnUpdate = m_lifetime.bind([this](QObject *sender) { ImportUpdate(sender); });
    frame->SetSortEnabled(true);
    frame->ApplyVerifyEnabled(m_verifyEnabled);
    frame->ApplyMultiSelect(N_MultiSelect->isChecked());
    // The frame asks through this callback which records a batch operation may take, and
    // CollectEligible answers through the same eligibility cache the update handlers use.
    frame->MultiSelectAction
        = m_lifetime.bind([this](TListFrameCore *sender, Variant &selects, const QString &act) {
              CollectEligible(sender, selects, act);
          });
    // The frame's own answer decides, after ApplyVerifyEnabled was called on it, and not
    // m_verifyEnabled directly. Other frames get no handler for verify and undo.
    if (frame->VerifyEnabled()) {
        frame->acVerify->OnUpdate
            = m_lifetime.bind([this](QObject *sender) { VerifyUpdate(sender); });
        frame->acUndo->OnUpdate = m_lifetime.bind([this](QObject *sender) { UndoUpdate(sender); });
    }
    // The columns as the user left them in this list (the leaf made the frame just now), kept
    // at every change.
    const TYwlbNode *node = m_navigation->selectedNode();
    // The layout is stored under the number of the leaf, so the frame has to be matched to its
    // leaf first. If the selected leaf does not hold this frame, columns are neither restored nor
    // kept.
    if (!node || node->ListFrame != frame)
        return;
    const QString columnsKey = Shell::Workspace::columnsKey(node->YwlbID);
    // The kept layout is applied before the signal is connected below, so restoring it does not
    // write it straight back.
    if (const std::optional<QString> layout = Shell::Workspace(this).value(columnsKey))
        frame->DBGridEh1->SetColumnLayout(*layout);
    connect(frame->DBGridEh1, &TDBGridEh::columnLayoutChanged, m_lifetime.context(),
            [this, frame, columnsKey] {
                Shell::Workspace(this).setValue(columnsKey, frame->DBGridEh1->ColumnLayout());
            });
}

void TpzTavrelForm::showLeaf(TYwlbNode *node)
{
    // A leaf without a frame is passed on as well: the binder then greys the record buttons and
    // drops the target of print and export.
    m_toolBar->bindFrame(node->ListFrame, node->text(0));
    // Without a frame the filter panel is not told, and goes on showing what suited the previous
    // leaf.
    if (node->ListFrame)
        m_filterPanel->showLeaf(node->YwlbID);
}

bool TpzTavrelForm::event(QEvent *e)
{
    // The type is compared before the cast, which is unchecked. Returning true ends the handling
    // here, and QWidget does not see the message.
    if (e->type() == SelectBookEvent::kType) {
        const auto *message = static_cast<const SelectBookEvent *>(e);
        SelectBookMessage(message->wParam(), message->lParam());
        return true;
    }
    return QWidget::event(e);
}

void TpzTavrelForm::SelectBookMessage(intptr_t wParam, intptr_t lParam)
{
    if (const std::optional<QString> value = Shell::selectBookValue(wParam, lParam))
        m_filterPanel->setAccountSets(*value);
}

void TpzTavrelForm::N_SelectOptionClick(QObject *Sender)
{
    QToolButton *button = m_toolBar->selectOptionButton();
    // The old tick is read before it is changed below. A press on the button in single mode gives
    // !true, so multi; the next press gives !false, so single. For a menu item the sender alone
    // decides, and choosing the mode already in force changes nothing.
    const bool single = Sender == button ? !N_SingleSelect->isChecked() : Sender == N_SingleSelect;
    // The two items are radio items: ticking one unticks the other.
    (single ? N_SingleSelect : N_MultiSelect)->setChecked(true);
    button->setDown(false);
    button->setText(single ? QStringLiteral("单选") : QStringLiteral("多选"));
    // This reaches the frames made so far. A leaf opened later takes the mode from the tick in
    // setUpFrame.
    for (TBaseListFrame *frame : m_navigation->frames())
        frame->ApplyMultiSelect(N_MultiSelect->isChecked());
}

void TpzTavrelForm::btnSelectClick(const QPoint &at)
{
    pm1->popup(at);
}

// --- what the records allow ---

Shell::EligibilityContext TpzTavrelForm::eligibilityContext(const TListFrameCore *frame) const
{
    Shell::EligibilityContext context;
    const TYwlbNode *node = m_navigation->selectedNode();
    // False for a null frame, before a leaf is selected, and for the frames of leaves that are not
    // in front. The cast brings both pointers to the same base class for the comparison.
    context.frameIsSelected = node && node->ListFrame && frame
                              && static_cast<const TListFrameCore *>(node->ListFrame) == frame;
    context.currentUserId = CurrentUserID();
    // The grant is looked up in the filter panel at each call, not copied. The context is built
    // for one question and must not outlive the panel whose pointer it holds.
    context.bookGrant = [panel = m_filterPanel](int book) { return panel->bookGrant(book); };
    return context;
}

void TpzTavrelForm::CollectEligible(TListFrameCore *Sender, Variant &ASelects, const QString &act)
{
    // The answer starts as Null, so a call without a sender does not leave the caller's earlier
    // selection standing.
    ASelects = Variant::null();
    if (Sender)
        ASelects = m_eligibility.collect(*Sender, Shell::recordOperation(act),
                                         eligibilityContext(Sender));
}

// Opening changes nothing, so neither the eligibility cache nor an operation's rule is asked: what
// counts is the frame's state and whether it is in front.
void TpzTavrelForm::OpenUpdate(QObject *Sender)
{
    auto *action = qobject_cast<TAction *>(Sender);
    if (!action)
        return;
    auto *frame = qobject_cast<TBaseListFrame *>(action->Owner());
    action->setEnabled(frame
                       && Shell::openEnabled(*frame, eligibilityContext(frame).frameIsSelected));
}

// Common part of the confirm, delete, verify and undo handlers. A sender that is no TAction is
// ignored, while an action whose owner is not a list frame is disabled. Each call builds a new
// context, so a change of leaf or grant shows at the next update.
void TpzTavrelForm::enableOperation(QObject *Sender, Shell::RecordOperation op)
{
    auto *action = qobject_cast<TAction *>(Sender);
    if (!action)
        return;
    auto *frame = qobject_cast<TBaseListFrame *>(action->Owner());
    action->setEnabled(
        frame && Shell::operationEnabled(m_eligibility, *frame, op, eligibilityContext(frame)));
}

void TpzTavrelForm::ConfirmUpdate(QObject *Sender)
{
    // acAdd, behind the button captioned 确认, confirms records, which is why its handler asks for
    // Confirm.
    enableOperation(Sender, Shell::RecordOperation::Confirm);
}

void TpzTavrelForm::DeleteUpdate(QObject *Sender)
{
    enableOperation(Sender, Shell::RecordOperation::Delete);
}

void TpzTavrelForm::VerifyUpdate(QObject *Sender)
{
    // This goes first: the explanation below depends on whether the action has just been disabled.
    enableOperation(Sender, Shell::RecordOperation::Verify);
    auto *action = qobject_cast<TAction *>(Sender);
    const auto *frame = action ? qobject_cast<const TBaseListFrame *>(action->Owner()) : nullptr;
    if (!frame)
        return;
    // A button greyed on the user's own change says why.
    bool ownChange = false;
    // The current record alone is examined, and only with an open data set and a valid position.
    // Ticked records do not enter into the explanation.
    if (!action->isEnabled()) {
        if (const TADODataSet *ds = frame->DataSet(); ds && ds->active() && ds->recNo() > 0) {
            const Shell::RecordState state = Shell::recordState(*ds, Shell::recordStateFields(*ds));
            // The maker is compared as text with the decimal form of the user's number: for user
            // 42 a maker "42" matches and "042" does not. The record must also carry a pending
            // change, or the maker has no bearing.
            ownChange = state.changeFlag != 0 && state.hasMaker
                        && state.maker == QString::number(CurrentUserID());
        }
    }
    const QString hint = ownChange ? QStringLiteral("不能复核本人的修改") : QString();
    // Update handlers run again and again, so the hint is set only when the tool tip differs. With
    // no tip of its own a QAction reports its text, which is why the text stands for "no hint" in
    // the comparison.
    if (action->toolTip() != (ownChange ? hint : action->text()))
        action->setHint(hint);
}

void TpzTavrelForm::UndoUpdate(QObject *Sender)
{
    enableOperation(Sender, Shell::RecordOperation::Undo);
}

void TpzTavrelForm::EditUpdate(QObject *Sender)
{
    auto *action = qobject_cast<TAction *>(Sender);
    if (!action)
        return;
    auto *frame = qobject_cast<TBaseListFrame *>(action->Owner());
    // Editing has a rule of its own instead of a RecordOperation, but shares the cache and context
    // with the others.
    action->setEnabled(frame
                       && Shell::editEnabled(m_eligibility, *frame, eligibilityContext(frame)));
}

void TpzTavrelForm::ImportUpdate(QObject *Sender)
{
    auto *action = qobject_cast<TAction *>(Sender);
    if (!action)
        return;
    auto *frame = qobject_cast<TBaseListFrame *>(action->Owner());
    // No record is examined, so an empty list does not by itself block the import. What counts is
    // the list being in front and the right to edit the account set shown in the picker.
    action->setEnabled(frame && eligibilityContext(frame).frameIsSelected
                       && m_filterPanel->mayEditShownAccountSet());
}
