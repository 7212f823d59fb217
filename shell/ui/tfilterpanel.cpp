/*
 * Builds a row of filter controls and mirrors their values into one query struct, m_filter, which
 * is emitted whole. A control's change handler first writes its own field and then asks for a
 * push: directly through ParamEdtChange, or queued through SearchEdtChange for typed text. The
 * setters for account sets, dates and makers touch the controls alone and leave the query to those
 * handlers. The create methods must run before layOut, which finds the controls by object name.
 */
#include "tfilterpanel.h"

#include "framework/ui/timagelist.h"
#include "platform/ui/tpzcalendar.h"
#include "platform/ui/tpzcombobook.h"
#include "platform/ui/tpzcombobox.h"
#include "platform/ui/tpzcomboboxvalue.h"
#include "shell/core/navigationrules.h"
#include "tgroupflowlayout.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

#include <algorithm>

namespace {

// The object name has to match the one listed in layOut, which is how a control gets its place in
// the row.
QLabel *makeLabel(QWidget *parent, const char *name, const QString &caption)
{
    auto label = new QLabel(caption, parent);
    label->setObjectName(QLatin1String(name));
    return label;
}

// Captions and values are parallel lists matched by position, so both need the same length and
// order: the second caption, 未确认, belongs to "1". Entry 0 is chosen before a change handler
// exists, so this raises no push.
TpzComboBoxValue *makeValueCombo(QWidget *parent, const char *name, const QStringList &items,
                                 const QStringList &values)
{
    auto combo = new TpzComboBoxValue(parent);
    combo->setObjectName(QLatin1String(name));
    combo->SetItemsValues(items, values);
    combo->setCurrentIndex(0);
    return combo;
}

QLineEdit *makeSearchEdit(QWidget *parent, const char *name)
{
    auto edit = new QLineEdit(parent);
    edit->setObjectName(QLatin1String(name));
    // QLineEdit cuts typed or pasted text at this length, which also bounds the search text in the
    // query.
    edit->setMaxLength(200);
    return edit;
}

TpzfDateTimePicker *makeDatePicker(QWidget *parent, const char *name)
{
    auto picker = new TpzfDateTimePicker(parent);
    picker->setObjectName(QLatin1String(name));
    return picker;
}

} // namespace

TFilterPanel::TFilterPanel(QWidget *window, const TImageList &icons) : QObject(window)
{
    m_panel = new QFrame(window);
    m_panel->setObjectName(QStringLiteral("Panel2"));
    // One line of 37 pixels where the window is wide enough; more lines in a narrow window.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    m_panel->setSizePolicy(policy);
    // Qt passes an unaccepted ShortcutOverride from the focused control up through its parents, so
    // one filter on the panel serves the controls inside it.
    m_panel->installEventFilter(this);
    // Made left to right: the tab order is the order the controls were made in. Each control
    // gives its field of the query as it is made, and again at every change.
    createBookControls(icons);
    createDateControls();
    createChoiceControls();
    layOut();
}

TFilterPanel::~TFilterPanel() = default;

void TFilterPanel::createBookControls(const TImageList &icons)
{
    makeLabel(m_panel, "Label2", QStringLiteral("选择账套"));
    m_books = new TpzComboBook(m_panel);
    m_books->setObjectName(QStringLiteral("cb_ztbh"));
    m_books->setFixedWidth(200);
    m_books->SetBookType(QStringLiteral("用户账套"));
    m_books->SetMultiSelect(true);
    m_books->SetShowEditButton(true);
    m_books->SetEntryID(0);
    // Read by hand because OnChange is assigned only below: the picker's starting value enters the
    // query without a push, whatever the setup calls above changed.
    m_filter.fundIds = m_books->Value();
    m_books->OnChange = m_lifetime.bind([this](QObject *sender) {
        m_filter.fundIds = m_books->Value();
        cb_ztbhChange(sender);
    });

    auto category = new QToolButton(m_panel);
    category->setObjectName(QStringLiteral("btnSelect"));
    category->setIcon(icons.Icon(ToolIcon::SelectMode));
    category->setAutoRaise(true);
    category->setFixedSize(22, 22);
    // The button is 22 pixels high, so the mapped point is (0, 22), directly under its left edge.
    connect(category, &QToolButton::clicked, m_lifetime.context(), [this, category] {
        emit categoryMenuAsked(category->mapToGlobal(QPoint(0, category->height())));
    });
}

void TFilterPanel::createDateControls()
{
    // The caption starts as that of the leaf BuildNavigation adds first and stays until showLeaf
    // sets another.
    m_dateLabel = makeLabel(m_panel, "Label3", Shell::dateLabelCaption(Shell::YwlbVirtualNav));
    m_beginDate = makeDatePicker(m_panel, "begindate");
    makeLabel(m_panel, "Label4", QStringLiteral("～"));
    m_endDate = makeDatePicker(m_panel, "enddate");
    // One loop wires both dates through pointers to members. The handler copies `picker` and
    // `field`, because the pairs live in a temporary list that ends with the loop while the
    // handler runs later.
    for (const auto &date : {std::pair(m_beginDate, &Shell::QueryFilter::beginDate),
                             std::pair(m_endDate, &Shell::QueryFilter::endDate)}) {
        const auto picker = date.first;
        const auto field = date.second;
        m_filter.*field = picker->GetDate();
        picker->OnChange = m_lifetime.bind([this, picker, field](QObject *sender) {
            m_filter.*field = picker->GetDate();
            ParamEdtChange(sender);
        });
    }
}

void TFilterPanel::createChoiceControls()
{
    makeLabel(m_panel, "lblQrzt", QStringLiteral("确认状态"));
    followChoice(makeValueCombo(m_panel, "cbbQrzt",
                                {QStringLiteral("全部"), QStringLiteral("未确认"),
                                 QStringLiteral("确认成功"), QStringLiteral("弃用")},
                                {QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2"),
                                 QStringLiteral("3")}),
                 &Shell::QueryFilter::confirmState);
    followChoice(makeValueCombo(m_panel, "cbbwb",
                                {QStringLiteral("外部基金账号"), QStringLiteral("外部客户名称"),
                                 QStringLiteral("外部基金代码"), QStringLiteral("外部基金名称")},
                                {QStringLiteral("VC_WBJJZH"), QStringLiteral("VC_WBKHMC"),
                                 QStringLiteral("VC_WBJJDM"), QStringLiteral("VC_WBJJMC")}),
                 &Shell::QueryFilter::externalField);
    followSearch(makeSearchEdit(m_panel, "edtwb"), &Shell::QueryFilter::externalText);
    followChoice(makeValueCombo(m_panel, "cbbzq",
                                {QStringLiteral("证券代码"), QStringLiteral("证券名称")},
                                {QStringLiteral("VC_ZQDM"), QStringLiteral("VC_ZQJC")}),
                 &Shell::QueryFilter::securityField);
    followSearch(makeSearchEdit(m_panel, "edtzq"), &Shell::QueryFilter::securityText);

    makeLabel(m_panel, "lbl_XGR", QStringLiteral("修改人"));
    m_makers = new TpzCheckComboBox(m_panel);
    m_makers->setObjectName(QStringLiteral("chk_XGR"));
    m_makers->setMinimumWidth(120);
    m_filter.makers = m_makers->Value();
    m_makers->OnChange = m_lifetime.bind([this](QObject *sender) {
        m_filter.makers = m_makers->Value();
        ParamEdtChange(sender);
    });

    // The checker's queue: across the chosen account sets, whatever the dates.
    m_pendingMine = new QCheckBox(QStringLiteral("待我复核"), m_panel);
    m_pendingMine->setObjectName(QStringLiteral("chkDwfh"));
    m_pendingMine->setToolTip(
        QStringLiteral("只列出所选账套中待本人复核的记录（不含本人的修改），最早的修改在前"));
    // Hidden until setVerifyEnabled(true). The flow layout passes over hidden widgets, so the box
    // leaves no gap meanwhile.
    m_pendingMine->setVisible(false);
    connect(m_pendingMine, &QCheckBox::toggled, m_lifetime.context(), [this](bool on) {
        m_filter.pendingMine = on;
        ParamEdtChange(m_pendingMine);
    });
}

void TFilterPanel::followChoice(TpzComboBoxValue *combo, QString Shell::QueryFilter::*field)
{
    // The starting value is stored before the handler is assigned; otherwise the field would not
    // match the combo until its first change.
    m_filter.*field = combo->Value();
    combo->OnChange = m_lifetime.bind([this, combo, field](QObject *sender) {
        m_filter.*field = combo->Value();
        ParamEdtChange(sender);
    });
}

void TFilterPanel::followSearch(QLineEdit *edit, QString Shell::QueryFilter::*field)
{
    // textChanged fires for text set by code as well as for typed text, so both reach the query.
    connect(edit, &QLineEdit::textChanged, m_lifetime.context(),
            [this, edit, field](const QString &text) {
                m_filter.*field = text;
                SearchEdtChange(edit);
            });
}

void TFilterPanel::layOut()
{
    auto layout = new TGroupFlowLayout(m_panel, 12, 25);
    // With 25 pixels a line and margins of 6, one line makes 25 + 12 = 37 pixels and two make 50 +
    // 12 = 62.
    layout->setContentsMargins(6, 6, 6, 6);
    // Searching direct children alone keeps parts inside a composite control from matching. A name
    // without a control yields null, which addGroupWidget cannot take, so a control renamed above
    // must be renamed in the list too.
    const auto widget = [this](const char *name) {
        return m_panel->findChild<QWidget *>(QLatin1String(name), Qt::FindDirectChildrenOnly);
    };
    // Groups of controls that belong together, in tab order.
    const QList<QList<const char *>> groups = {
        {"Label2", "cb_ztbh", "btnSelect"},
        {"Label3", "begindate", "Label4", "enddate"},
        {"lblQrzt", "cbbQrzt"},
        {"cbbwb", "edtwb"},
        {"cbbzq", "edtzq"},
        {"lbl_XGR", "chk_XGR"},
        {"chkDwfh"},
    };
    for (const QList<const char *> &group : groups) {
        for (const char *name : group)
            layout->addGroupWidget(widget(name));
        layout->endGroup();
    }
}

void TFilterPanel::setVerifyEnabled(bool on)
{
    m_filter.verifyEnabled = on;
    m_pendingMine->setVisible(on);
    if (!on) {
        // The blocker keeps the toggled handler from pushing while the switch is half applied.
        // That handler would also have cleared the field, so it is cleared by hand, and the one
        // push at the end carries both changes.
        const QSignalBlocker quiet(m_pendingMine);
        m_pendingMine->setChecked(false);
        m_filter.pendingMine = false;
    }
    push();
}

void TFilterPanel::setAccountSets(const QString &ids)
{
    m_books->SetValue(ids);
}

int TFilterPanel::bookGrant(int book) const
{
    return m_books->GetBookGrant(book);
}

bool TFilterPanel::mayEditShownAccountSet() const
{
    // Empty parts are dropped, so "3,,7" gives 3 and 7, and one of them with the edit right is
    // enough. With nothing chosen and no account set listed, any_of over the empty list answers
    // false.
    const QStringList chosen = m_filter.fundIds.split(u',', Qt::SkipEmptyParts);
    if (chosen.isEmpty()) {
        const QList<TBookListEntry> &books = m_books->Books();
        return std::any_of(books.begin(), books.end(), [](const TBookListEntry &b) {
            return b.hasRight(AccountSetRight::Edit);
        });
    }
    return std::any_of(chosen.begin(), chosen.end(), [this](const QString &id) {
        // The grant is a set of bits, so it is masked, not compared: with the edit right as 1, a
        // grant of 5 passes and 4 does not. The parentheses are needed because != binds tighter
        // than &.
        return (m_books->GetBookGrant(id.trimmed().toInt()) & AccountSetRight::Edit) != 0;
    });
}

void TFilterPanel::setDateRange(const QDate &day)
{
    m_beginDate->SetDate(day);
    // The end takes what the begin picker now holds, not `day`, so both ends agree even if the
    // picker adjusted the date.
    m_endDate->SetDate(m_beginDate->GetDate());
}

void TFilterPanel::setDates(const QDate &begin, const QDate &end)
{
    m_beginDate->SetDate(begin);
    m_endDate->SetDate(end);
}

void TFilterPanel::setMakers(const QStringList &names, const QStringList &values)
{
    // Names and values are matched by position, so both lists need the same length.
    m_makers->SetItemsValues(names, values);
    m_makers->AddItemValue(QStringLiteral("无"), QString::fromUtf16(Shell::kNoMakerValue));
}

void TFilterPanel::showLeaf(int ywlbId)
{
    // The caption alone changes; dates and query stay, and nothing is pushed.
    m_dateLabel->setText(Shell::dateLabelCaption(ywlbId));
}

void TFilterPanel::cb_ztbhChange(QObject *Sender)
{
    ParamEdtChange(Sender);
}

// Callers store their field in m_filter first, since the push sends the struct as it stands.
void TFilterPanel::ParamEdtChange(QObject *)
{
    push();
}

void TFilterPanel::SearchEdtChange(QObject *)
{
    // If three characters arrive before the event loop gets to the queued call, the first queues
    // it, the other two return here, and one push carries all three.
    if (m_searchPushQueued)
        return;
    // Queued behind the keys already waiting on the user-interface thread; a push made before
    // it runs carries the text too, and the lists take an unchanged query as no change.
    m_searchPushQueued = true;
    // With the lifetime's context as receiver, Qt discards the queued call once that object is
    // destroyed, so the lambda does not run on a deleted panel.
    QMetaObject::invokeMethod(
        m_lifetime.context(),
        [this] {
            // Cleared before the push, so that a text change made by a receiver of the signal
            // queues a push of its own instead of being lost.
            m_searchPushQueued = false;
            push();
        },
        Qt::QueuedConnection);
}

void TFilterPanel::push()
{
    emit filterChanged(m_filter);
}

bool TFilterPanel::eventFilter(QObject *watched, QEvent *event)
{
    // Enter in a filter input ends that input (a typed date counts) and is not the list's
    // shortcut for viewing the current record: the key stays in the filter panel.
    if (watched == m_panel && event->type() == QEvent::ShortcutOverride) {
        // Accepting a ShortcutOverride makes Qt deliver the key as an ordinary key press instead
        // of matching it to a shortcut. Key_Return is the main key, Key_Enter the one on the
        // keypad.
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            event->accept();
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}
