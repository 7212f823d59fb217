/*
 * Decides, from plain copies of control values, whether a dialog input is empty, whether it
 * already shows a record's value and which label names it. The first two answers switch on the
 * control's kind, so a new kind needs a case in both. The remaining functions build the names and
 * messages for required inputs. No state is kept between calls.
 */
#include "basedialogrules.h"

#include "platform/core/datetimeutil.h"

#include <cmath>

namespace {

// The zero date of date values, which the maker's pickers read as "no date".
bool isZeroDate(const QDateTime &dt)
{
    return !dt.isValid() || dt.date() == QDate(1899, 12, 30);
}

} // namespace

bool DialogControlIsEmpty(const TDialogControlValue &control)
{
    switch (control.kind) {
    case TDialogControlKind::ValueComboBox:
    case TDialogControlKind::MakerComboBox:
    case TDialogControlKind::TextEdit:
        return control.text.isEmpty();
    case TDialogControlKind::NumericEdit:
        return control.number == 0;
    case TDialogControlKind::DatePicker:
        // A picker without its check box always holds a date, so only a shown, unticked box counts
        // as empty.
        return control.checkBoxShown && !control.checked;
    case TDialogControlKind::MakerDatePicker:
        return control.date.isEmpty();
    case TDialogControlKind::MonthCalendar:
    case TDialogControlKind::Other:
        return false;
    }
    return false;
}

double VariantToFloat(const Variant &value)
{
    switch (value.type()) {
    case Variant::Integer:
    case Variant::UnsignedInteger:
    case Variant::Double:
    case Variant::DecimalNumber:
        return value.toDouble();
    default:
        return 0;
    }
}

bool SameDialogNumber(double a, double b)
{
    // The floor of 1e-16 matters for small numbers: 0.1 + 0.2 and 0.3 differ by about 5.6e-17 and
    // count as the same, while 1.0 and the next double, about 2.2e-16 away, do not.
    const double tolerance = std::max(1e-16 * std::min(std::fabs(a), std::fabs(b)), 1e-16);
    return std::fabs(a - b) <= tolerance;
}

bool DialogControlShowsValue(const TDialogControlValue &control, const Variant &fieldValue)
{
    switch (control.kind) {
    case TDialogControlKind::ValueComboBox:
    case TDialogControlKind::MakerComboBox:
    case TDialogControlKind::TextEdit:
        return control.text == fieldValue.toString();
    case TDialogControlKind::NumericEdit:
        return SameDialogNumber(control.number, VariantToFloat(fieldValue));
    case TDialogControlKind::DatePicker:
        // An empty field matches a picker that has no check box, whatever day it displays.
        if (fieldValue.isEmpty())
            return !(control.checkBoxShown && control.checked);
        return !control.date.isEmpty() && control.date.toMSecs() == fieldValue.toMSecs();
    case TDialogControlKind::MakerDatePicker: {
        // Compared as the picker's text of the day (or time), Null for the zero date.
        const QDateTime field = pzVarToDateTime(fieldValue);
        const QDateTime shown = pzVarToDateTime(control.date);
        // Two zero dates both give the empty string and so match; parts that the text leaves out,
        // such as the time behind a day, cannot cause a difference.
        const auto text = [&](const QDateTime &dt) {
            if (isZeroDate(dt))
                return QString();
            return control.timeKind ? pzTimeToStr(dt.time()) : pzDateToStr(dt.date());
        };
        return text(field) == text(shown);
    }
    case TDialogControlKind::MonthCalendar: {
        const QDateTime field = pzVarToDateTime(fieldValue);
        // A calendar cannot display "no date", so an empty field matches any day it shows.
        if (isZeroDate(field))
            return true;
        const QDateTime shown = pzVarToDateTime(control.date);
        return shown.isValid() && shown.date() == field.date();
    }
    case TDialogControlKind::Other:
        return true;
    }
    return true;
}

QString RequiredInputName(const QString &caption)
{
    QString name = caption.trimmed();
    name.remove(u'＊');
    return name;
}

QString RequiredInputMessage(const QString &name)
{
    return QStringLiteral("请输入『") + name + QStringLiteral("』");
}

QString MissingFieldMessage(const QString &field)
{
    return QStringLiteral("未找到字段『") + field + QStringLiteral("』");
}

int ChooseCaptionLabel(const QRect &control, const QList<QRect> &labels)
{
    int best = -1;
    for (int i = 0; i < labels.size(); ++i) {
        const QRect &label = labels.at(i);
        if (label.left() >= control.left())
            continue;
        // The two ends differ: for a control at top 40 with height 20, a label ending at 40 still
        // counts, but one starting at 60 does not.
        if (label.top() + label.height() < control.top()
            || label.top() >= control.top() + control.height())
            continue;
        if (best < 0 || label.left() > labels.at(best).left())
            best = i;
    }
    return best;
}

bool IsRefusedEditCharacter(QChar c)
{
    return c == u'"' || c == u'&' || c == u'\'' || c == u'<' || c == u'>';
}
