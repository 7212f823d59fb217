/*
 * Joins a check box and a date edit into one picker and reports changes of either through
 * OnChange. The edit holds the date and the check box the tick, while the picker keeps the format,
 * the read-only flag and whether the box is shown.
 */
#include "tdatetimepicker.h"

#include "platform/ui/tdatetyping.h"

#include <QCheckBox>
#include <QDateTimeEdit>
#include <QHBoxLayout>

TDateTimePicker::TDateTimePicker(QWidget *parent)
    : QWidget(parent), m_check(new QCheckBox(this)), m_edit(new QDateTimeEdit(this))
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addWidget(m_check);
    layout->addWidget(m_edit, 1);
    m_check->hide();
    // Ticked from the start, so showing the box later leaves the edit enabled.
    m_check->setChecked(true);
    m_edit->setCalendarPopup(true);
    m_edit->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    new TDateTyping(m_edit, [this](const QDate &date) { m_edit->setDate(date); });
    setFocusProxy(m_edit);
    setFocusPolicy(m_edit->focusPolicy());
    connect(m_edit, &QDateTimeEdit::dateTimeChanged, this, &TDateTimePicker::changed);
    connect(m_check, &QCheckBox::toggled, this, [this](bool on) {
        // With the box hidden, an unticked state must not lock the edit.
        m_edit->setEnabled(on || !m_showCheckbox);
        changed();
    });
}

QDateTime TDateTimePicker::DateTime() const
{
    return m_edit->dateTime();
}

void TDateTimePicker::SetDateTime(const QDateTime &dateTime)
{
    m_edit->setDateTime(dateTime);
}

void TDateTimePicker::SetShowCheckbox(bool show)
{
    m_showCheckbox = show;
    m_check->setVisible(show);
    m_edit->setEnabled(!show || m_check->isChecked());
}

bool TDateTimePicker::Checked() const
{
    return !m_showCheckbox || m_check->isChecked();
}

// While the box is hidden the tick is stored, yet Checked() still answers true.
void TDateTimePicker::SetChecked(bool checked)
{
    m_check->setChecked(checked);
}

void TDateTimePicker::SetFormat(const QString &format)
{
    m_format = format;
    // The edit keeps its sections; a format showing nothing writes the text invisibly.
    QPalette palette = m_edit->palette();
    // Taken from WindowText because an earlier call may have left Text transparent.
    const QColor text = palette.color(QPalette::WindowText);
    palette.setColor(QPalette::Text, ShowsDate() ? text : QColor(Qt::transparent));
    m_edit->setPalette(palette);
}

bool TDateTimePicker::ShowsDate() const
{
    return m_format != QStringLiteral("'");
}

void TDateTimePicker::SetReadOnly(bool readOnly)
{
    m_readOnly = readOnly;
    m_edit->setReadOnly(readOnly);
    m_check->setEnabled(!readOnly);
}

void TDateTimePicker::changed()
{
    if (OnChange)
        OnChange(this);
}
