/*
 * Collects the keys typed into a date edit as one text and reads it as a date once the typing
 * ends. The filter sits on the edit and on its inner line edit; key presses go to keyPressed,
 * which starts, extends or drops the text, while a click, the wheel or loss of focus ends it
 * through finish. During typing the line edit shows the held text with signals blocked, so the
 * edit keeps its own date. Ending first restores the former display and then parses, so a refused
 * text leaves the edit as it was.
 */
#include "tdatetyping.h"

#include "platform/core/msgbox.h"

#include <QDateTimeEdit>
#include <QKeyEvent>
#include <QLineEdit>
#include <QRegularExpression>

namespace {

constexpr qsizetype kLongestDate = 10; // 2099-12-31

bool isSeparator(QChar c)
{
    return c == u'-' || c == u'/' || c == u'.';
}

} // namespace

TDateTyping::TDateTyping(QDateTimeEdit *edit, std::function<void(const QDate &)> apply,
                         std::function<bool()> isBlank, QDate firstDate)
    : QObject(edit), m_edit(edit), m_line(edit->findChild<QLineEdit *>()),
      m_apply(std::move(apply)), m_isBlank(std::move(isBlank)),
      m_firstDate(firstDate.isValid() ? firstDate : edit->minimumDate())
{
    if (!m_apply) {
        m_apply = [edit](const QDate &date) {
            const QSignalBlocker blocker(edit);
            edit->setDate(date);
        };
    }
    edit->installEventFilter(this);
    if (m_line)
        m_line->installEventFilter(this);
}

std::optional<QDate> TDateTyping::parse(const QString &text, int year, const QDate &shown)
{
    static const QRegularExpression whole(
        QStringLiteral("^(\\d{4})[-/.](\\d{1,2})[-/.](\\d{1,2})$"));
    static const QRegularExpression digits(QStringLiteral("^(\\d{4})(\\d{2})(\\d{2})$"));
    static const QRegularExpression monthDay(QStringLiteral("^(\\d{1,2})[-/.](\\d{1,2})$"));
    static const QRegularExpression yearOnly(QStringLiteral("^(\\d{4})$"));
    QDate date;
    QRegularExpressionMatch m;
    if ((m = whole.match(text)).hasMatch() || (m = digits.match(text)).hasMatch()) {
        date = QDate(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    } else if ((m = monthDay.match(text)).hasMatch()) {
        // A day the month lacks is not clamped here: 2/29 in a common year makes an invalid date
        // and so nullopt.
        date = QDate(year, m.captured(1).toInt(), m.captured(2).toInt());
    } else if ((m = yearOnly.match(text)).hasMatch() && shown.isValid()) {
        const int y = m.captured(1).toInt();
        // The day is cut to the month's length: 2023 typed over 2024-02-29 gives 2023-02-28.
        date = QDate(y, shown.month(),
                     std::min(shown.day(), QDate(y, shown.month(), 1).daysInMonth()));
    }
    if (!date.isValid())
        return std::nullopt;
    return date;
}

bool TDateTyping::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_edit && watched != m_line)
        return false;
    switch (event->type()) {
    case QEvent::KeyPress:
        // Key presses count only at the edit itself; one seen at the line edit passes through.
        return watched == m_edit && keyPressed(static_cast<QKeyEvent *>(event));
    case QEvent::FocusOut:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
        // Returning false lets the click or wheel still act, but on the date already read.
        if (m_typing)
            finish();
        return false;
    default:
        return false;
    }
}

bool TDateTyping::keyPressed(QKeyEvent *event)
{
    if (m_edit->isReadOnly() || !m_line)
        return false;
    const QString text = event->text();
    const bool plain
        = (event->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier)) == Qt::NoModifier;
    // Keys that give no text or several characters become a null QChar, neither digit nor
    // separator.
    const QChar c = text.size() == 1 ? text.at(0) : QChar();
    if (!m_typing) {
        if (!plain || !c.isDigit() || !startsTyping())
            return false;
        m_typing = true;
        // Must be kept before showTyped overwrites the line.
        m_shownBefore = m_line->text();
        m_typed = c;
        showTyped();
        return true;
    }
    if (plain && (c.isDigit() || isSeparator(c))) {
        // Further characters are swallowed once the text is full, so they do not reach the edit.
        if (m_typed.size() < kLongestDate)
            m_typed += c;
        showTyped();
        return true;
    }
    if (event->key() == Qt::Key_Backspace) {
        m_typed.chop(1);
        if (m_typed.isEmpty())
            takeBack();
        else
            showTyped();
        return true;
    }
    if (event->key() == Qt::Key_Escape) {
        takeBack();
        return true;
    }
    // Any other key ends the typing; the key then does what it does (Enter finishes the
    // input, Tab moves on, the arrows step the date read).
    finish();
    return false;
}

bool TDateTyping::startsTyping() const
{
    if (m_isBlank && m_isBlank())
        return true;
    // With a selection its start decides, not the cursor, which may stand at the selection's end.
    if (m_line->hasSelectedText())
        return m_line->selectionStart() == 0;
    return m_line->cursorPosition() == 0;
}

void TDateTyping::showTyped()
{
    // The edit's own validator would turn the text into a date of its format (2099/2/30 into
    // 2099/2/28): the text typed is shown as it is until it is read.
    const QSignalBlocker blocker(m_line);
    const QValidator *validator = m_line->validator();
    m_line->setValidator(nullptr);
    m_line->setText(m_typed);
    m_line->setValidator(validator);
    m_line->setCursorPosition(int(m_typed.size()));
}

void TDateTyping::takeBack()
{
    m_typing = false;
    {
        const QSignalBlocker blocker(m_line);
        m_line->setText(m_shownBefore);
    }
    // With the first part selected again, the next digit can start a new text.
    m_edit->setSelectedSection(m_edit->sectionAt(0));
}

void TDateTyping::finish()
{
    const QString typed = m_typed;
    const bool blank = m_isBlank && m_isBlank();
    const QDate shown = blank ? QDate::currentDate() : m_edit->date();
    // Clears m_typing before the message box can open, so the focus lost to the box does not run
    // finish a second time.
    takeBack();
    const std::optional<QDate> date = parse(typed, shown.year(), shown);
    // Both limits are inclusive; a real date outside them gets the same message as an unreadable
    // text.
    if (date && *date >= m_firstDate && *date <= m_edit->maximumDate()) {
        m_apply(*date);
        return;
    }
    pzMsgBox(
        QStringLiteral("“%1”不是有效的日期，请输入如 2099-12-31、2099/12/31 或 20991231 的日期。")
            .arg(typed),
        QStringLiteral("提示"), MsgBox::IconWarning);
}
