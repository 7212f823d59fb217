/*
 * Turns the text of filters and search criteria into Condition values that can be tested row by
 * row. parseFilter calls parseCondition for each comparison and requires AND between them;
 * parseCondition reads the name, finds its column, then reads the operator and the constant. They
 * share one index into the text, passed by reference, and each step leaves it just after what it
 * consumed. The first error ends the parsing and comes back as a failed Result with a message
 * quoting the text.
 */
#include "recordset_p.h"

// Criteria and filters: "field op constant" comparisons joined by AND, read against the columns
// of a store.

namespace pz::rsimpl {

// Reads a field name: "quoted" (doubled quotes inside), [bracketed], or up to a blank or one of
// the stop characters.
bool readName(QStringView s, qsizetype &i, QString &name, QStringView stops)
{
    skipBlanks(s, i);
    name.clear();
    if (i >= s.size())
        return false;
    // Inside double quotes a doubled quote stands for one, so "a ""b""" names the field a "b".
    // Brackets have no such escape: the first ] ends the name. An empty or unclosed name fails.
    if (s[i] == u'"' || s[i] == u'[') {
        const QChar close = s[i] == u'"' ? u'"' : u']';
        ++i;
        while (i < s.size()) {
            if (s[i] == close) {
                if (close == u'"' && i + 1 < s.size() && s[i + 1] == u'"') {
                    name += u'"';
                    i += 2;
                    continue;
                }
                ++i;
                return !name.isEmpty();
            }
            name += s[i++];
        }
        return false;
    }
    const qsizetype start = i;
    // Stop characters let a name touch its operator: in Price<=10 the name is Price and i rests on
    // the <.
    while (i < s.size() && !isBlank(s[i]) && !stops.contains(s[i]))
        ++i;
    name = s.mid(start, i - start).toString();
    return !name.isEmpty();
}

// Reads a constant (without its quotes) in the form of the condition's column: a value of the
// field, or for a numeric field any number, which only a floating-point comparison can place.
bool readConstant(const RowStore &store, QStringView constant, Condition &cond)
{
    // The exact key is tried first, and a double serves only when the column's own form refuses
    // the constant. If 2.5 is refused for an Integer field, matches compares as doubles: 2 lies
    // below it, 3 above, and no row equals it.
    if (pz::parseCellKey(store, cond.column, constant, cond.key))
        return true;
    const FieldType type = store.field(cond.column).type;
    const QByteArray latin = constant.trimmed().toLatin1();
    if ((type == FieldType::Integer || type == FieldType::BigInt || type == FieldType::Decimal)
        && pz::parseDoubleText(std::string_view(latin.constData(), size_t(latin.size())),
                               cond.number)) {
        cond.byDouble = true;
        return true;
    }
    return false;
}

QString noValueError(const RowStore &store, QStringView criterion, QStringView constant, int column)
{
    // One arg call fills all three places in a single pass, so a %1 within the user's text is not
    // replaced in turn.
    return QStringLiteral("\"%1\": \"%2\" is no value of field \"%3\"")
        .arg(criterion, constant, store.field(column).name);
}

// Reads one "field op constant" comparison, starting at i; stops after the constant.
Result<Condition> parseCondition(QStringView s, qsizetype &i, const RowStore &store)
{
    Condition cond;
    QString name;
    if (!readName(s, i, name, u"=<>!"))
        return Result<Condition>::failure(QStringLiteral("\"%1\": a field name is missing").arg(s));
    cond.column = store.fieldIndex(name);
    if (cond.column < 0)
        return Result<Condition>::failure(QStringLiteral("\"%1\": no field \"%2\"").arg(s, name));
    skipBlanks(s, i);
    const auto starts = [&](QStringView op) { return s.mid(i).startsWith(op); };
    // Two-character operators are tested before their first characters; otherwise <=5 would be
    // read as < with the constant =5.
    if (starts(u"<>") || starts(u"!=")) {
        cond.op = CompareOp::Ne;
        i += 2;
    } else if (starts(u"<=")) {
        cond.op = CompareOp::Le;
        i += 2;
    } else if (starts(u">=")) {
        cond.op = CompareOp::Ge;
        i += 2;
    } else if (starts(u"=")) {
        cond.op = CompareOp::Eq;
        i += 1;
    } else if (starts(u"<")) {
        cond.op = CompareOp::Lt;
        i += 1;
    } else if (starts(u">")) {
        cond.op = CompareOp::Gt;
        i += 1;
    } else
        return Result<Condition>::failure(
            QStringLiteral("\"%1\": a comparison (=, <>, <, >, <=, >=) is missing").arg(s));
    skipBlanks(s, i);
    QString constant;
    bool quoted = false;
    if (i < s.size() && (s[i] == u'\'' || s[i] == u'#')) {
        const QChar q = s[i++];
        quoted = true;
        bool closed = false;
        while (i < s.size()) {
            if (s[i] == q) {
                // Only the single quote can be doubled: 'O''Brien' gives O'Brien, while a #
                // constant ends at the next #.
                if (q == u'\'' && i + 1 < s.size() && s[i + 1] == q) {
                    constant += q;
                    i += 2;
                    continue;
                }
                ++i;
                closed = true;
                break;
            }
            constant += s[i++];
        }
        if (!closed)
            return Result<Condition>::failure(
                QStringLiteral("\"%1\": the constant is not closed").arg(s));
    } else {
        const qsizetype start = i;
        // A bare constant runs to the next blank, so A=1 AND B=2 yields 1, but 1AND would be taken
        // whole.
        while (i < s.size() && !isBlank(s[i]))
            ++i;
        constant = s.mid(start, i - start).toString();
    }
    // Quoted 'NULL' is ordinary text. Other operators are refused because matches treats a null
    // key with anything but = as "is not Null", so < would quietly act like <>.
    if (!quoted && constant.compare(u"NULL", Qt::CaseInsensitive) == 0) {
        if (cond.op != CompareOp::Eq && cond.op != CompareOp::Ne)
            return Result<Condition>::failure(
                QStringLiteral("\"%1\": Null can only be compared with = or <>").arg(s));
        cond.key.null = true;
        return cond;
    }
    if (readConstant(store, constant, cond))
        return cond;
    return Result<Condition>::failure(noValueError(store, s, constant, cond.column));
}

Result<std::vector<Condition>> parseFilter(QStringView text, const RowStore &store)
{
    using Conditions = Result<std::vector<Condition>>;
    std::vector<Condition> conds;
    qsizetype i = 0;
    skipBlanks(text, i);
    // Blank text gives no conditions, which makeOrder takes as no filter.
    if (i >= text.size())
        return conds;
    for (;;) {
        Result<Condition> c = parseCondition(text, i, store);
        if (!c)
            return Conditions::failure(QStringLiteral("Filter ") + c.error());
        conds.push_back(std::move(c).value());
        skipBlanks(text, i);
        if (i >= text.size())
            return conds;
        // AND must be followed by a blank or the end, so ANDY=1 is not taken for a joint. A
        // trailing AND passes here, and the next parseCondition reports the missing field name.
        if (text.mid(i, 3).compare(u"AND", Qt::CaseInsensitive) != 0
            || (i + 3 < text.size() && !isBlank(text[i + 3])))
            return Conditions::failure(
                QStringLiteral("Filter \"%1\": expected AND at \"%2\"").arg(text, text.mid(i)));
        i += 3;
    }
}

} // namespace pz::rsimpl
