/*
 * A line edit for decimal numbers that keeps an exact value beside its formatted text. Text is
 * split into sign, whole digits and decimals, rounded as digit strings, and bounded by the
 * optional range before it becomes the value. Keys and pastes are examined before the line edit
 * sees them, so a refusal can be explained; the validator then applies its own check. While the
 * user types, the text may run ahead of the bounded value, and the two are brought together when
 * editing ends. Value changes pass through setNumber, which is also where listeners are told.
 */
#include "tcurrencyedit.h"

#include "platform/core/msgbox.h"
#include "platform/core/numberformat.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLocale>
#include <QValidator>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kMaxDigits = 18; // what an exact decimal holds

/** A number as typed: sign, integer digits, decimals; group separators dropped. */
struct NumberText
{
    bool negative = false;
    QString whole;
    QString fraction;
    bool point = false;

    bool hasDigits() const { return !whole.isEmpty() || !fraction.isEmpty(); }
    // Leading zeros of the whole part and trailing zeros of the decimals don't count: "00120.500"
    // has 4, from 120 and 5. Zeros right after the point do count, so "0.005" has 3.
    int significantDigits() const
    {
        qsizetype lead = 0;
        while (lead < whole.size() && whole.at(lead) == u'0')
            ++lead;
        qsizetype tail = fraction.size();
        while (tail > 0 && fraction.at(tail - 1) == u'0')
            --tail;
        return int(whole.size() - lead + tail);
    }
    // Text for the decimal parser: no group separators, a "0" when the whole part is empty, and no
    // point without decimals behind it.
    QString plain() const
    {
        QString s = whole.isEmpty() ? QStringLiteral("0") : whole;
        if (!fraction.isEmpty())
            s += u'.' + fraction;
        return negative ? u'-' + s : s;
    }
};

// Commas are skipped wherever they stand before the point and refused after it; a second point or
// any other character refuses the text. Empty text, "-" and "." succeed without digits, so callers
// must check hasDigits() where that matters.
std::optional<NumberText> splitNumber(QStringView text)
{
    NumberText n;
    qsizetype i = 0;
    if (i < text.size() && text.at(i) == u'-') {
        n.negative = true;
        ++i;
    }
    for (; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == u'.') {
            if (n.point)
                return std::nullopt;
            n.point = true;
        } else if (c == u',') {
            if (n.point)
                return std::nullopt;
        } else if (c >= u'0' && c <= u'9') {
            (n.point ? n.fraction : n.whole) += c;
        } else {
            return std::nullopt;
        }
    }
    return n;
}

/** Adds one unit of the last digit to a string of decimal digits. */
QString incremented(QString digits)
{
    // Nines turn to zero while the carry moves left: "199" becomes "200", "999" becomes "1000". An
    // empty string becomes "1", which lets ".6" round to 1 at zero places.
    qsizetype i = digits.size() - 1;
    for (; i >= 0; --i) {
        if (digits.at(i) != u'9') {
            digits[i] = QChar(digits.at(i).unicode() + 1);
            return digits;
        }
        digits[i] = u'0';
    }
    return u'1' + digits;
}

enum class Rounding { Nearest, Down, Up }; // half away from zero; toward -inf; toward +inf

/** Cuts a number to `places` decimals and to what an exact decimal holds. */
Decimal toDecimal(NumberText n, int places, Rounding rounding)
{
    // Each pass cuts to the allowed decimals and gives up one more if the digits still don't fit.
    // "12345678901234567.125" at 3 places has 20 digits; the passes go through .13 (19 digits) to
    // .1 (18 digits), which is kept.
    for (;;) {
        if (n.fraction.size() > places) {
            const QStringView dropped = QStringView(n.fraction).mid(places);
            const bool nonZero
                = std::any_of(dropped.begin(), dropped.end(), [](QChar c) { return c != u'0'; });
            bool up = false;
            switch (rounding) {
            case Rounding::Nearest:
                // The cut part has at least one character here, because this branch runs only when
                // there are more decimals than allowed.
                up = dropped.at(0) >= u'5';
                break;
            case Rounding::Down:
                // Toward minus infinity, so only a negative number gains magnitude: at 1 place,
                // -1.21 gives -1.3 while 1.29 gives 1.2. Up is the mirror image.
                up = n.negative && nonZero;
                break;
            case Rounding::Up:
                up = !n.negative && nonZero;
                break;
            }
            n.fraction.truncate(places);
            if (up) {
                // Whole part and decimals are incremented as one string so the carry crosses the
                // point, then split again from the right. 9.96 at 1 place: "99" becomes "100",
                // split into "10" and "0".
                const QString all = incremented(n.whole + n.fraction);
                n.whole = all.left(all.size() - places);
                n.fraction = all.right(places);
            }
        }
        if (n.significantDigits() <= kMaxDigits)
            break;
        // No decimals are left to give up, so the number saturates at eighteen nines with its sign
        // kept.
        if (places == 0) {
            n.whole = QString(kMaxDigits, u'9');
            n.fraction.clear();
            break;
        }
        --places;
    }
    // Trailing zero decimals go before parsing: they count no digit, but "9999999999.000000000"
    // would not fit an exact decimal with them. The scale stays as small as the value allows,
    // so that equal numbers compare and print alike.
    while (!n.fraction.isEmpty() && n.fraction.back() == u'0')
        n.fraction.chop(1);
    return Decimal::parse(n.plain()).value_or(Decimal());
}

Decimal toDecimal(double value, int places, Rounding rounding)
{
    // Infinity and NaN have no decimal digits to split, so they become zero.
    if (!std::isfinite(value))
        return {};
    // Keeps the text short; the end points have nineteen digits and are then saturated by the
    // digit limit.
    value = std::clamp(value, -1e18, 1e18);
    // The shortest text that reads back as the same double gives 0.1 as "0.1" rather than its long
    // binary expansion. Fixed notation avoids an exponent, which splitNumber would refuse, and the
    // C locale gives a plain point.
    const QString text = QLocale::c().toString(value, 'f', QLocale::FloatingPointShortest);
    const std::optional<NumberText> n = splitNumber(text);
    return n ? toDecimal(*n, places, rounding) : Decimal();
}

// Counts the 0 and # places after the point in the first section of the format: ",0.00##" gives 4,
// ",0" gives 0.
int formatDecimals(const QString &format)
{
    const QString first = format.section(u';', 0, 0);
    const qsizetype point = first.indexOf(u'.');
    if (point < 0)
        return 0;
    int count = 0;
    for (qsizetype i = point + 1; i < first.size(); ++i) {
        if (first.at(i) == u'0' || first.at(i) == u'#')
            ++count;
    }
    return count;
}

// The comma is left out on purpose: cursor positions are counted in these characters, so
// separators that come and go don't shift the count.
bool isNumberChar(QChar c)
{
    return c.isDigit() || c == u'.' || c == u'-';
}

/** A limit as the messages show it: digit groups, no trailing zero decimals. */
QString limitText(const Decimal &limit, int places)
{
    const QString format
        = places > 0 ? QStringLiteral(",0.") + QString(places, u'#') : QStringLiteral(",0");
    return FormatDecimal(format, limit);
}

} // namespace

/** Refuses what is not a number of the edit; completes a half-typed one when input ends. */
class TCurrencyEdit::Validator : public QValidator
{
public:
    explicit Validator(TCurrencyEdit *edit) : QValidator(edit), m_edit(edit) {}

    State validate(QString &input, int &) const override
    {
        if (input.isEmpty())
            return Acceptable;
        const std::optional<NumberText> n = splitNumber(input);
        if (!n || (n->negative && !m_edit->allowsNegative())
            || n->fraction.size() > m_edit->inputDecimals() || n->significantDigits() > kMaxDigits)
            return Invalid;
        // A lone "-" or "." may still become a number, so it is allowed while typing but not as a
        // final input.
        if (!n->hasDigits())
            return Intermediate;
        if (!m_edit->hasRange())
            return Acceptable;
        const Decimal d = toDecimal(*n, m_edit->inputDecimals(), Rounding::Nearest);
        // With a range of 10 to 500, "5" is Intermediate because another digit can bring it into
        // range, while "600" is Invalid because more digits can't. For negative ranges the
        // comparison with zero works the other way round.
        const Decimal zero;
        // Typing more digits only moves a number further from zero.
        if (d.compare(m_edit->maxBound()) > 0)
            return d.compare(zero) > 0 ? Invalid : Intermediate;
        if (d.compare(m_edit->minBound()) < 0)
            return d.compare(zero) < 0 ? Invalid : Intermediate;
        return Acceptable;
    }

    // The line edit calls this when editing ends on text that is not acceptable. With a range of
    // 10 to 500, "5" becomes a formatted 10, and text that can't be read starts from zero and is
    // then bounded.
    void fixup(QString &input) const override
    {
        input = m_edit->formatted(m_edit->bounded(m_edit->parse(input).value_or(Decimal())));
    }

private:
    TCurrencyEdit *m_edit;
};

TCurrencyEdit::TCurrencyEdit(QWidget *parent) : QLineEdit(parent), m_validator(new Validator(this))
{
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    setValidator(m_validator);
    setText(formatted(m_value));
    connect(this, &QLineEdit::textEdited, this, &TCurrencyEdit::onTextEdited);
    connect(this, &QLineEdit::editingFinished, this, &TCurrencyEdit::onEditingFinished);
}

TCurrencyEdit::~TCurrencyEdit() = default;

void TCurrencyEdit::SetDecimalPlaces(int places)
{
    // Bounds and format depend on the number of places, so the held value is bounded and shown
    // again at once.
    m_decimalPlaces = std::clamp(places, 0, 15);
    setNumber(m_value, true);
}

void TCurrencyEdit::SetDisplayFormat(const QString &format)
{
    m_displayFormat = format;
    setNumber(m_value, true);
}

void TCurrencyEdit::SetMinValue(double value)
{
    // The limit is kept as given and rounded when a bound is asked for, so a later change of
    // decimal places works from the original number.
    m_minValue = value;
    setNumber(m_value, true);
}

void TCurrencyEdit::SetMaxValue(double value)
{
    m_maxValue = value;
    setNumber(m_value, true);
}

void TCurrencyEdit::SetValue(double value)
{
    setNumber(toDecimal(value, m_decimalPlaces, Rounding::Nearest), true);
}

void TCurrencyEdit::SetDecimal(const Decimal &value)
{
    // Goes through text, not a double, so no digits are lost before the rounding.
    const std::optional<NumberText> n = splitNumber(value.toString());
    setNumber(n ? toDecimal(*n, m_decimalPlaces, Rounding::Nearest) : Decimal(), true);
}

QString TCurrencyEdit::FieldCaption() const
{
    // Drops the asterisks and colons a form label ends with so the name reads well inside a
    // message: "金额*：" becomes "金额". A caption with nothing left falls back to a general word.
    QString caption = m_fieldCaption.trimmed();
    while (!caption.isEmpty() && QStringView(u"＊*：:").contains(caption.back()))
        caption.chop(1);
    return caption.isEmpty() ? QStringLiteral("数值") : caption;
}

QString TCurrencyEdit::limitsText() const
{
    return QStringLiteral("%1 至 %2")
        .arg(limitText(minBound(), m_decimalPlaces), limitText(maxBound(), m_decimalPlaces));
}

// Gives the reason why the candidate text can't stand, or an empty string when there is nothing to
// tell. An empty answer is not acceptance, since the validator still decides. The tests must stay
// in step with validate(), or keys would be dropped without a word or refused when they could
// stand.
QString TCurrencyEdit::refusal(const QString &candidate, const QString &typed) const
{
    const QString field = FieldCaption();
    const QString outOfRange
        = QStringLiteral("%1超出范围：只能在 %2 之间。").arg(field, limitsText());
    const std::optional<NumberText> n = splitNumber(candidate);
    if (!n) {
        // Only characters that can't belong to a number are reported. A second point or a
        // misplaced comma gets no message here and is left to the validator.
        const bool foreign = std::any_of(typed.begin(), typed.end(),
                                         [](QChar c) { return !isNumberChar(c) && c != u','; });
        if (!foreign)
            return {};
        const QString shown = typed.size() > 20 ? typed.left(20) + u'…' : typed;
        return QStringLiteral("%1只能输入数字，不能输入“%2”。").arg(field, shown);
    }
    if (n->negative && !allowsNegative())
        return outOfRange;
    if (n->fraction.size() > inputDecimals())
        return QStringLiteral("%1最多输入 %2 位小数。").arg(field).arg(inputDecimals());
    if (!hasRange()) {
        if (n->significantDigits() > kMaxDigits)
            return QStringLiteral("%1最多输入 %2 位有效数字。").arg(field).arg(kMaxDigits);
        return {};
    }
    if (!n->hasDigits())
        return {};
    const Decimal d = toDecimal(*n, inputDecimals(), Rounding::Nearest);
    const Decimal zero;
    // A number that is out of range but could still grow into it, such as "5" for 10 to 500, is
    // not refused while being typed.
    if (n->significantDigits() > kMaxDigits || (d.compare(maxBound()) > 0 && d.compare(zero) > 0)
        || (d.compare(minBound()) < 0 && d.compare(zero) < 0))
        return outOfRange;
    return {};
}

void TCurrencyEdit::tellRefused(const QString &why) const
{
    pzMsgBox(why, QStringLiteral("提示"), MsgBox::IconWarning);
}

// The format may show more decimals than the value keeps. With 2 places and format ",0.000", three
// decimals can be typed, and 1.235 is held as 1.24.
int TCurrencyEdit::inputDecimals() const
{
    return std::max(m_decimalPlaces, formatDecimals(effectiveFormat()));
}

// Rounded inward so the bound itself lies within the limit: at 2 places a minimum of 0.125 becomes
// 0.13, and a maximum of 0.125 becomes 0.12.
Decimal TCurrencyEdit::minBound() const
{
    return toDecimal(m_minValue, m_decimalPlaces, Rounding::Up);
}

Decimal TCurrencyEdit::maxBound() const
{
    return toDecimal(m_maxValue, m_decimalPlaces, Rounding::Down);
}

// Returns nothing only for text that is not a number; empty text and a lone sign give zero.
std::optional<Decimal> TCurrencyEdit::parse(const QString &text) const
{
    const std::optional<NumberText> n = splitNumber(text);
    if (!n)
        return std::nullopt;
    return toDecimal(*n, m_decimalPlaces, Rounding::Nearest);
}

Decimal TCurrencyEdit::bounded(const Decimal &value) const
{
    if (!hasRange())
        return value;
    if (value.compare(maxBound()) > 0)
        return maxBound();
    if (value.compare(minBound()) < 0)
        return minBound();
    return value;
}

QString TCurrencyEdit::effectiveFormat() const
{
    if (!m_displayFormat.isEmpty())
        return m_displayFormat;
    return m_decimalPlaces == 0 ? QStringLiteral(",0")
                                : QStringLiteral(",0.") + QString(m_decimalPlaces, u'0');
}

QString TCurrencyEdit::formatted(const Decimal &value) const
{
    return FormatDecimal(effectiveFormat(), value);
}

// Holds the value within the range and reports a change only when the number differs, not when
// just its text does. Value and text are updated before the signal and the callback, so listeners
// read the new state.
void TCurrencyEdit::setNumber(const Decimal &value, bool reformat)
{
    const Decimal kept = bounded(value);
    const bool changedValue = kept.compare(m_value) != 0;
    m_value = kept;
    if (reformat) {
        const QString text = formatted(m_value);
        // Setting identical text would still move the cursor, so it is skipped.
        if (text != this->text())
            setText(text);
    }
    if (!changedValue)
        return;
    emit changed();
    if (OnChange)
        OnChange(this);
}

// Connected to textEdited, which setText doesn't emit, so rewriting the text below doesn't call
// this again.
void TCurrencyEdit::onTextEdited(const QString &text)
{
    std::optional<NumberText> n = splitNumber(text);
    if (!n)
        return;
    if (n->hasDigits()) {
        // The text keeps the display format while typed: digit groups follow the typing, the
        // decimals the format always shows are there, and the cursor stays behind the same
        // digit.
        const QString format = effectiveFormat().section(u';', 0, 0);
        const qsizetype point = format.indexOf(u'.');
        QString shown = n->whole;
        if (format.left(point < 0 ? format.size() : point).contains(u',')) {
            // Works from the right so earlier insertions don't shift later positions: "1234567"
            // gets commas at 4 and then at 1, giving "1,234,567".
            for (qsizetype i = shown.size() - 3; i > 0; i -= 3)
                shown.insert(i, u',');
        }
        if (n->negative)
            shown.prepend(u'-');
        // Decimals up to the last 0 of the format are always shown: 2 for ",0.00##". For ",0.##"
        // the last 0 lies before the point, the result is negative, and no zeros are padded.
        const qsizetype shownDecimals = point < 0 ? 0 : format.lastIndexOf(u'0') - point;
        if (n->point || shownDecimals > 0) {
            QString fraction = n->fraction;
            if (fraction.size() < shownDecimals)
                fraction += QString(shownDecimals - fraction.size(), u'0');
            shown += u'.' + fraction;
        }
        if (shown != text) {
            // Counts digits, sign and point before the cursor, then walks the new text past as
            // many. With the cursor behind "1234" the count is 4, which in "1,234.00" ends at
            // position 5, still behind the 4.
            int before = 0;
            for (int i = 0; i < cursorPosition() && i < text.size(); ++i)
                before += isNumberChar(text.at(i));
            int pos = 0;
            while (pos < shown.size() && before > 0)
                before -= isNumberChar(shown.at(pos++));
            setText(shown);
            setCursorPosition(pos);
        }
    }
    // The text is left as typed even when the value had to be bounded: with a range of 10 to 500,
    // typing "5" holds 10 while the box still reads 5.
    setNumber(n->hasDigits() ? toDecimal(*n, m_decimalPlaces, Rounding::Nearest) : Decimal(),
              false);
}

bool TCurrencyEdit::formatShowsPoint() const
{
    const QString format = effectiveFormat().section(u';', 0, 0);
    const qsizetype point = format.indexOf(u'.');
    // True when a 0 stands behind the point, so the point is there for every number; a format such
    // as ",0.##" doesn't count.
    return point >= 0 && format.lastIndexOf(u'0') > point;
}

void TCurrencyEdit::onEditingFinished()
{
    // Unreadable text falls back to the value already held, while empty text reads as zero; either
    // way the text is formatted anew.
    setNumber(parse(text()).value_or(m_value), true);
}

void TCurrencyEdit::keyPressEvent(QKeyEvent *event)
{
    const QString typed = event->text();
    const QString current = text();
    const int cursor = cursorPosition();
    const qsizetype point = current.indexOf(u'.');
    // Shift and the keypad flag don't make a key a shortcut; Ctrl and Alt combinations skip the
    // special handling below.
    const bool plainKey
        = (event->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier)) == Qt::NoModifier;
    if (!isReadOnly() && plainKey) {
        // If the selection contains the point, the key goes on as ordinary input, since it
        // replaces the existing point.
        if (typed == QStringLiteral(".") && point >= 0 && !selectedText().contains(u'.')) {
            // The decimal point moves the cursor to the decimals.
            setCursorPosition(int(point) + 1);
            return;
        }
        if (typed == QStringLiteral(","))
            return; // digit groups come by themselves
        // Group separators and the point of a format with decimals are not deleted: the
        // cursor steps over them.
        const auto fixed = [&](QChar c) { return c == u',' || (c == u'.' && formatShowsPoint()); };
        // At a comma the cursor steps over and the key then goes on to the line edit, which
        // deletes the digit before it: in "1,234" with the cursor behind the comma, the 1 goes. At
        // a fixed point the step is all that happens.
        if (event->key() == Qt::Key_Backspace && !hasSelectedText() && cursor > 0
            && fixed(current.at(cursor - 1))) {
            setCursorPosition(cursor - 1);
            if (current.at(cursor - 1) == u'.')
                return;
        }
        // The same to the right: Delete passes a comma and removes the digit after it, but stops
        // after stepping over a fixed point.
        if (event->key() == Qt::Key_Delete && !hasSelectedText() && cursor < current.size()
            && fixed(current.at(cursor))) {
            setCursorPosition(cursor + 1);
            if (current.at(cursor) == u'.')
                return;
        }
        if (typed.size() == 1 && typed.at(0).isDigit() && !hasSelectedText() && point >= 0
            && cursor > point && cursor < current.size()
            && current.size() - point - 1 >= inputDecimals()) {
            // Decimals are full: a digit typed among them replaces the next one.
            setSelection(cursor, 1);
        }
    }
    if (!isReadOnly()) {
        // A key or a paste the edit would refuse says why: a value is never taken other than
        // typed, and the field keeps what it had.
        QString inserted;
        if (event->matches(QKeySequence::Paste))
            inserted = QGuiApplication::clipboard()->text();
        else if (plainKey && typed.size() == 1 && typed.at(0).isPrint())
            inserted = typed;
        if (!inserted.isEmpty()) {
            const int start = hasSelectedText() ? selectionStart() : cursorPosition();
            const int length = hasSelectedText() ? int(selectedText().size()) : 0;
            // The text as it would be after the key or paste, built on a copy so the edit itself
            // is untouched if it is refused.
            const QString candidate = text().replace(start, length, inserted);
            if (const QString why = refusal(candidate, inserted); !why.isEmpty()) {
                // Accepted and not passed on, so neither the line edit nor a parent widget handles
                // the refused key.
                event->accept();
                tellRefused(why);
                return;
            }
        }
    }
    QLineEdit::keyPressEvent(event);
}
