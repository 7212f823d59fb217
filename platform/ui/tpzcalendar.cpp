/*
 * Date controls that hold one date or Null and show it in an inner Qt widget. The base class keeps
 * the value and changes it only in SetDate, which checks the range, shows the value and then tells
 * the listeners. User input arrives as signals of the inner widget and goes to takeDate, which
 * drops it when the control is read-only or is just showing its own value. The inner widgets
 * cannot be without a date, so the picker shows Null through a placeholder date and the month
 * calendar by painting its selected day like any other.
 */
#include "tpzcalendar.h"

#include "platform/core/datetimeutil.h"
#include "tdatetyping.h"

#include <QCalendarWidget>
#include <QDateEdit>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QTextCharFormat>
#include <QVBoxLayout>

namespace {

// The date edit cannot be empty: its first date stands for Null and is shown blank.
const QDate kNullDate(1752, 9, 14);
const QDate kLastDate(9999, 12, 31);

// Turns everything that cannot be a value into the one invalid QDate(), so that two Null values
// compare equal in SetDate. The placeholder is out too: 1752-09-14 gives Null, 1752-09-15 is kept.
QDate acceptedDate(const QDate &date)
{
    return date.isValid() && date > kNullDate && date <= kLastDate ? date : QDate();
}

// The test for four y's is needed because the replacement would also match inside them: "dd.MM.yy"
// becomes "dd.MM.yyyy", but "dd.MM.yyyy" would end up with eight.
QString shortDateFormat()
{
    QString format = QLocale().dateFormat(QLocale::ShortFormat);
    // Two-digit years are ambiguous for business dates.
    if (!format.contains(QStringLiteral("yyyy")))
        format.replace(QStringLiteral("yy"), QStringLiteral("yyyy"));
    return format;
}

void fillLayout(QWidget *owner, QWidget *inner)
{
    auto *layout = new QVBoxLayout(owner);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(inner);
    owner->setFocusProxy(inner);
    owner->setFocusPolicy(inner->focusPolicy());
    owner->setSizePolicy(inner->sizePolicy());
}

} // namespace

// --- TpzfCommonCalendar ---

TpzfCommonCalendar::TpzfCommonCalendar(QWidget *parent) : QWidget(parent) {}

QDate TpzfCommonCalendar::firstDate()
{
    return kNullDate.addDays(1);
}

Variant TpzfCommonCalendar::Value() const
{
    return m_date.isValid() ? Variant(m_date) : Variant::null();
}

void TpzfCommonCalendar::SetValue(const Variant &value)
{
    SetDate(pzVarToDateTime(value).date());
}

void TpzfCommonCalendar::SetDateTime(const QDateTime &dateTime)
{
    SetDate(dateTime.isValid() ? dateTime.date() : QDate());
}

QDateTime TpzfCommonCalendar::GetDateTime() const
{
    return m_date.isValid() ? QDateTime(m_date, QTime(0, 0)) : QDateTime();
}

// The value is stored and shown before anyone is told, so a listener reads the new date. The view
// is refreshed even for an unchanged date, which corrects an inner widget that has drifted from
// the value.
void TpzfCommonCalendar::SetDate(const QDate &date)
{
    const QDate accepted = acceptedDate(date);
    const bool changedValue = accepted != m_date;
    m_date = accepted;
    refreshView();
    if (!changedValue)
        return;
    emit changed();
    if (OnChange)
        OnChange(this);
}

void TpzfCommonCalendar::SetReadOnly(bool readOnly)
{
    m_readOnly = readOnly;
}

// Setting the inner widget from the value can fire its change signals; the m_showing test keeps
// that echo from being taken as input.
void TpzfCommonCalendar::takeDate(const QDate &date)
{
    if (!m_showing && !m_readOnly)
        SetDate(date);
}

void TpzfCommonCalendar::refreshView()
{
    // The earlier flag is restored instead of cleared because calls nest: setting the month
    // calendar's day signals back into another refreshView, and the outer call must still count as
    // showing when that one returns.
    const bool was = m_showing;
    m_showing = true;
    showValue();
    m_showing = was;
}

// --- TpzfDateTimePicker ---

/** The date edit inside the picker: knows the blank (Null) state. */
class PzNullableDateEdit : public QDateEdit
{
public:
    explicit PzNullableDateEdit(TpzfDateTimePicker *owner) : QDateEdit(owner), m_owner(owner)
    {
        setCalendarPopup(true);
        setDateRange(kNullDate, kLastDate);
        // QDateEdit shows this text at the minimum of its range, which is why the range starts at
        // kNullDate; an empty text would turn the feature off, hence the space.
        setSpecialValueText(QStringLiteral(" "));
        setKeyboardTracking(false);
        setDisplayFormat(shortDateFormat());
        setDate(kNullDate);
        lineEdit()->installEventFilter(this);
        new TDateTyping(
            this, {}, [this] { return isBlank(); }, kNullDate.addDays(1));
    }

    bool isBlank() const { return date() == kNullDate; }

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        if (isReadOnly()) {
            QDateEdit::keyPressEvent(event);
            return;
        }
        const int key = event->key();
        if (key == Qt::Key_Delete && m_owner->AllowNull()) {
            setDate(kNullDate);
            m_owner->syncFromEdit();
            return;
        }
        if (isBlank()) {
            const bool step = key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_PageUp
                              || key == Qt::Key_PageDown;
            if (step) {
                // The key only brings in today and is not applied as a step: Up on a blank edit
                // gives today, not tomorrow. A step from the placeholder would land in 1752.
                setDate(QDate::currentDate());
                m_owner->syncFromEdit();
                return;
            }
        }
        QDateEdit::keyPressEvent(event);
    }

    void mousePressEvent(QMouseEvent *event) override
    {
        const bool blank = isBlank();
        QDateEdit::mousePressEvent(event);
        // A blank picker offers today in its calendar, not its placeholder date; the picker
        // stays blank until a day is chosen.
        if (blank && calendarWidget()->isVisible()) {
            // Unblocked, this selection would reach the edit as a day the user picked and end the
            // blank state.
            const QSignalBlocker blocker(calendarWidget());
            calendarWidget()->setSelectedDate(QDate::currentDate());
        }
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        const bool handled = QDateEdit::eventFilter(watched, event);
        // A click into the date selects the part clicked, as a Tab does with the first one: the
        // digits typed then replace that part instead of being refused as a longer number.
        if (watched == lineEdit() && event->type() == QEvent::MouseButtonRelease
            && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton
            && !lineEdit()->hasSelectedText() && !isBlank())
            setSelectedSection(currentSection());
        return handled;
    }

private:
    TpzfDateTimePicker *m_owner;
};

TpzfDateTimePicker::TpzfDateTimePicker(QWidget *parent)
    : TpzfCommonCalendar(parent), m_edit(new PzNullableDateEdit(this))
{
    m_edit->setObjectName(QStringLiteral("dateEdit"));
    fillLayout(this, m_edit);
    connect(m_edit, &QDateEdit::dateChanged, this, &TpzfDateTimePicker::syncFromEdit);
    connect(m_edit, &QDateEdit::editingFinished, this, &TpzfDateTimePicker::syncFromEdit);
}

TpzfDateTimePicker::~TpzfDateTimePicker()
{
    // The edit reports its last focus change while the base is being torn down.
    m_edit->disconnect(this);
}

QString TpzfDateTimePicker::DisplayFormat() const
{
    return m_edit->displayFormat();
}

QString TpzfDateTimePicker::Text() const
{
    return IsNull() ? QString() : m_edit->text();
}

void TpzfDateTimePicker::SetReadOnly(bool readOnly)
{
    TpzfCommonCalendar::SetReadOnly(readOnly);
    m_edit->setReadOnly(readOnly);
}

void TpzfDateTimePicker::showValue()
{
    const QSignalBlocker blocker(m_edit);
    m_edit->setDate(IsNull() ? kNullDate : GetDate());
}

void TpzfDateTimePicker::syncFromEdit()
{
    if (isShowingValue())
        return;
    const QDate date = m_edit->date();
    takeDate(date == kNullDate ? QDate() : date);
    // A refused or unchanged entry shows the value again.
    refreshView();
}

// --- TpzfMonthCalendar ---

namespace {

/** The calendar inside TpzfMonthCalendar: draws no chosen day while the value is Null. */
class PzNullableCalendar : public QCalendarWidget
{
public:
    PzNullableCalendar(TpzfMonthCalendar *owner) : QCalendarWidget(owner), m_owner(owner) {}

    // Going to or from Null may leave the selected date as it is, and then the calendar has no
    // reason of its own to repaint; showValue asks for it here.
    void repaintCells() { updateCells(); }

protected:
    void paintCell(QPainter *painter, const QRect &rect, QDate date) const override
    {
        // QCalendarWidget has a selected date even when the value is Null, so that one cell is
        // drawn by hand without the highlight. Other cells take the normal path.
        if (!m_owner->IsNull() || date != selectedDate()) {
            QCalendarWidget::paintCell(painter, rect, date);
            return;
        }
        painter->save();
        painter->fillRect(rect, palette().brush(QPalette::Base));
        QTextCharFormat format = weekdayTextFormat(Qt::DayOfWeek(date.dayOfWeek()));
        format.merge(dateTextFormat(date));
        const QBrush fg = format.foreground();
        painter->setPen(fg.style() == Qt::NoBrush ? palette().color(QPalette::Text) : fg.color());
        painter->drawText(rect, Qt::AlignCenter, QString::number(date.day()));
        painter->restore();
    }

private:
    TpzfMonthCalendar *m_owner;
};

} // namespace

TpzfMonthCalendar::TpzfMonthCalendar(QWidget *parent)
    : TpzfCommonCalendar(parent), m_calendar(new PzNullableCalendar(this))
{
    m_calendar->setObjectName(QStringLiteral("calendar"));
    m_calendar->setDateRange(firstDate(), kLastDate);
    fillLayout(this, m_calendar);
    // A click on the day already selected sends no selectionChanged, so clicked is needed to
    // choose it while the value is Null. If several signals follow one action, the later ones find
    // the date unchanged.
    auto take = [this] {
        if (!isShowingValue())
            takeDate(m_calendar->selectedDate());
        refreshView();
    };
    connect(m_calendar, &QCalendarWidget::clicked, this, take);
    connect(m_calendar, &QCalendarWidget::activated, this, take);
    connect(m_calendar, &QCalendarWidget::selectionChanged, this, take);
    refreshView();
}

TpzfMonthCalendar::~TpzfMonthCalendar()
{
    m_calendar->disconnect(this);
}

void TpzfMonthCalendar::SetReadOnly(bool readOnly)
{
    TpzfCommonCalendar::SetReadOnly(readOnly);
    m_calendar->setSelectionMode(readOnly ? QCalendarWidget::NoSelection
                                          : QCalendarWidget::SingleSelection);
    refreshView();
}

void TpzfMonthCalendar::showValue()
{
    if (!IsNull()) {
        // This may signal back into the constructor's handler, which takes nothing while
        // isShowingValue() is true and shows the value once more; that nested call finds the day
        // already selected and ends there.
        m_calendar->setSelectedDate(GetDate());
        m_calendar->setCurrentPage(GetDate().year(), GetDate().month());
    }
    static_cast<PzNullableCalendar *>(m_calendar)->repaintCells();
}
