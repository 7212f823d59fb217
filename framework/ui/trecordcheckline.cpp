/*
 * Shows how a value compares with its previous one, from two sources. ShowRecord takes previous
 * value, change, rules and level as the service answered them; FollowValue recomputes change and
 * level locally from the stored previous value and bands. Both end in updateText, which rebuilds
 * the whole line from the members.
 */
#include "trecordcheckline.h"

#include "platform/core/numberformat.h"
#include "platform/core/recordset.h"

namespace {

std::optional<double> numberOf(const Variant &value)
{
    bool ok = false;
    const double number = value.toDouble(&ok);
    // An empty value means "no number" here, so that it is not shown as a zero.
    if (!ok || value.isEmpty())
        return std::nullopt;
    return number;
}

} // namespace

TRecordCheckLine::TRecordCheckLine(const QString &valueFormat, QWidget *parent)
    : QLabel(parent), m_valueFormat(valueFormat)
{
    setObjectName(QStringLiteral("lblCheck"));
    updateText();
}

bool TRecordCheckLine::ShowRecord(const TRecordset &answer)
{
    // Checked before any member is written, so an answer without checks leaves the line as it was.
    if (!HasCheckFields(answer))
        return false;
    m_previous = numberOf(answer.value(CheckField::Previous));
    const Variant date = answer.value(CheckField::PreviousDate);
    m_previousDate = date.isEmpty() ? QDate() : date.toDate();
    m_change = numberOf(answer.value(CheckField::Change));
    m_rules = answer.value(CheckField::Rules).toString();
    m_level = CheckLevelOf(answer.value(CheckField::Level));
    if (answer.fieldIndex(CheckField::WarningBand) >= 0) {
        const std::optional<double> warning = numberOf(answer.value(CheckField::WarningBand));
        const std::optional<double> excess = numberOf(answer.value(CheckField::ExcessBand));
        // The bands are replaced only as a pair; with one missing, the earlier pair stays in
        // force.
        if (warning && excess)
            SetBands(*warning, *excess);
    }
    updateText();
    return true;
}

// Only stores the bands: level and text follow at the next FollowValue.
void TRecordCheckLine::SetBands(double warningBand, double excessBand)
{
    m_warningBand = warningBand;
    m_excessBand = excessBand;
}

void TRecordCheckLine::FollowValue(double value)
{
    m_change = ChangePercent(value, m_previous);
    // The rules the service named were those of the value it checked, not of this one.
    m_rules.clear();
    // Without a change or without bands there is nothing to judge, and the line is not red.
    m_level = m_change && m_warningBand && m_excessBand
                  ? BandLevel(*m_change, *m_warningBand, *m_excessBand)
                  : TCheckLevel::Clean;
    updateText();
}

void TRecordCheckLine::updateText()
{
    QString text = QStringLiteral("上期值：");
    if (m_previous) {
        text += FormatFloat(m_valueFormat, *m_previous);
        if (m_previousDate.isValid())
            text += QStringLiteral("（%1）").arg(m_previousDate.toString(u"yyyy-MM-dd"));
    } else {
        text += QStringLiteral("无");
    }
    if (m_change) {
        const QString change = FormatFloat(QStringLiteral(",##0.00"), *m_change);
        // A rise gets an explicit plus sign, so 2.5 reads +2.50%; the last % in the pattern is
        // literal.
        text += QStringLiteral("　变动：%1%2%").arg(*m_change > 0 ? u"+"_qs : QString(), change);
    }
    if (!m_rules.isEmpty())
        text += QStringLiteral("　检查：") + m_rules;
    setText(text);
    setToolTip(text);
    setStyleSheet(IsRed() ? QStringLiteral("color: red;") : QString());
}
