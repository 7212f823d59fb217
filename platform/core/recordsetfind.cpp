#include "recordset_p.h"

#include <cmath>

using namespace pz::rsimpl;

// "name=#digits#" or "name=digits" on an integer field, the form key look-ups repeat thousands
// of times: read without building strings. Anything else goes the general way.
bool TRecordset::Private::quickIntCriterion(QStringView criterion, Condition &cond)
{
    Private &d = *this;
    qsizetype eq = 0;
    for (; eq < criterion.size(); ++eq) {
        const char16_t c = criterion[eq].unicode();
        if (c == u'=')
            break;
        if (c <= 32 || c == u'<' || c == u'>' || c == u'!' || c == u'"' || c == u'\'' || c == u'['
            || c == u']')
            return false; // quoted names, blanks and other operators: the general way
    }
    if (eq == 0 || eq == criterion.size())
        return false;
    const QStringView name = criterion.left(eq);
    QStringView value = criterion.mid(eq + 1);
    if (value.size() >= 2 && value.front() == u'#' && value.back() == u'#')
        value = value.mid(1, value.size() - 2);
    if (value.isEmpty() || value.size() > 18)
        return false;
    qint64 v = 0;
    const bool negative = value.front() == u'-';
    for (qsizetype k = negative ? 1 : 0; k < value.size(); ++k) {
        const char16_t c = value[k].unicode();
        if (c < u'0' || c > u'9')
            return false;
        v = v * 10 + (c - u'0');
    }
    if (negative && value.size() == 1)
        return false;
    if (d.lastFindColumn < 0 || name != d.lastFindName) {
        d.lastFindColumn = d.store->fieldIndex(name);
        d.lastFindName = name.toString();
    }
    const int c = d.lastFindColumn;
    if (c < 0)
        return false;
    const FieldType type = d.store->field(c).type;
    if (type != FieldType::Integer && type != FieldType::BigInt)
        return false;
    cond.column = c;
    cond.op = CompareOp::Eq;
    cond.key.i = negative ? -v : v;
    return true;
}

// Where a search in direction step starts: the current record, `skip` records on; from BOF
// forward the first record, from EOF backward the last.
inline int TRecordset::Private::searchStart(int skip, int step) const
{
    const int n = count();
    int start = pos + skip * step;
    if (step > 0 && start < 0)
        start = 0;
    if (step < 0 && start >= n)
        start = n - 1;
    return start;
}

// Values shared by more records than this are walked instead of looked up.
constexpr int kMaxCandidates = 64;

// Moves to the nearest of the rows of one value (`candidates` of them, chained from `row`)
// from start in the direction step, or to EOF or BOF when none lies that way; false, without
// moving, when the value is too common to be worth it.
bool TRecordset::Private::nearestCandidate(const RowStore::KeyIndex &index, int row, int candidates,
                                           int start, int step)
{
    if (candidates > kMaxCandidates)
        return false;
    int best = -1;
    int bestRow = -1;
    for (int k = 0; k < candidates; ++k) {
        if (k > 0)
            row = index.next[size_t(row)];
        const int p = positionOfStoreRow(row);
        if (p < 0 || (step > 0 ? p < start : p > start))
            continue;
        if (best < 0 || (step > 0 ? p < best : p > best)) {
            best = p;
            bestRow = row;
        }
    }
    if (best < 0) {
        pos = step > 0 ? count() : -1;
        return true;
    }
    pos = best;
    rowHint = bestRow;
    rowHintPos = best;
    return true;
}

void TRecordset::Private::search(const Condition &cond, int start, int step)
{
    // Equality on an indexed field: the index names the candidates.
    if (cond.op == CompareOp::Eq && !cond.byDouble) {
        if (const RowStore::KeyIndex *index = store->exactKeyIndex(cond.column)) {
            int candidates = 0;
            const int row = store->firstRowWithKey(cond.column, *index, cond.key, &candidates);
            if (nearestCandidate(*index, row, candidates, start, step))
                return;
        }
    }
    const int n = count();
    for (int p = start; p >= 0 && p < n; p += step) {
        if (matches(*store, rowAt(p), cond)) {
            pos = p;
            return;
        }
    }
    pos = step > 0 ? n : -1;
}

bool TRecordset::find(const QString &criterion, int skip, SearchDirection direction)
{
    if (!d->open) {
        d->error = QStringLiteral("The record set is closed");
        return false;
    }
    Condition cond;
    if (!d->quickIntCriterion(criterion, cond)) {
        qsizetype i = 0;
        Result<Condition> parsed = parseCondition(criterion, i, *d->store);
        if (!parsed) {
            d->error = QStringLiteral("Find ") + parsed.error();
            return false;
        }
        cond = std::move(parsed).value();
        skipBlanks(criterion, i);
        if (i < criterion.size()) {
            d->error = QStringLiteral("Find \"%1\": one comparison only").arg(criterion);
            return false;
        }
    }
    const int step = direction == SearchDirection::Backward ? -1 : 1;
    d->search(cond, d->searchStart(skip, step), step);
    return true;
}

// Find of an integer in the integer field the records are sorted by: its records stand
// together, from run->first to run->last (no run: none holds it).
inline void TRecordset::Private::landInRun(const RowOrder::Run *run, int skip,
                                           SearchDirection direction)
{
    // The direction follows the key, which is as likely before the current record as after it:
    // both answers are worked out and one is picked, rather than guessed at by a branch.
    const bool forward = direction != SearchDirection::Backward;
    int start = pos + (forward ? skip : -skip);
    start = forward ? std::max(start, 0) : std::min(start, records - 1);
    int at = -1;
    if (run) {
        const int ahead = start <= run->first ? run->first : (start <= run->last ? start : -1);
        const int behind = start >= run->last ? run->last : (start >= run->first ? start : -1);
        at = forward ? ahead : behind;
    }
    pos = at >= 0 ? at : (forward ? records : -1);
}

bool TRecordset::findEqual(int column, const Variant &value, int skip, SearchDirection direction)
{
    // The look-up of every Locate, kept free of calls: an integer in the field the records are
    // sorted by, once the order knows its runs.
    Private &p = *d;
    const qint64 *integer = value.integerValue();
    const RowOrder *order = p.order.get();
    if (!integer || !order || order->leadColumn != column || !p.open || !order->runsCollected())
        return p.findEqualIndexed(column, value, skip, direction);
    p.landInRun(order->run(*integer), skip, direction);
    return true;
}

// An integer in an indexed integer field goes straight to the index; anything else takes the
// way of the criterion's constant.
bool TRecordset::Private::findEqualIndexed(int column, const Variant &value, int skip,
                                           SearchDirection direction)
{
    const qint64 *integer = value.integerValue();
    if (!integer || !open || column < 0 || column >= store->columnCount())
        return findEqualValue(column, value, skip, direction);
    const FieldType type = store->field(column).type;
    // 128-bit cells have no runs and no integer slots: they take the general way.
    if (!store->hasKeyIndex(column) || (type != FieldType::Integer && type != FieldType::BigInt)
        || store->column(column).storage == RowStore::Storage::Int128)
        return findEqualValue(column, value, skip, direction);
    if (order && order->leadColumn == column) {
        // The field is indexed, so look-ups are to come: the order collects its runs once, and
        // they answer without the index.
        if (!order->runsCollected())
            order->collectRuns(*store);
        landInRun(order->run(*integer), skip, direction);
        return true;
    }
    const RowStore::KeyIndex *index = store->exactKeyIndex(column);
    const int step = direction == SearchDirection::Backward ? -1 : 1;
    const int start = searchStart(skip, step);
    const RowStore::KeyIndex::Slot *slot = index->intSlot(*integer);
    if (!slot || slot->count == 1) {
        const int at = slot ? positionOfStoreRow(slot->first) : -1;
        if (at >= 0 && (step > 0 ? at >= start : at <= start)) {
            pos = at;
            rowHint = slot->first;
            rowHintPos = at;
        } else {
            pos = step > 0 ? count() : -1;
        }
        return true;
    }
    if (nearestCandidate(*index, slot->first, slot->count, start, step))
        return true;
    return findEqualValue(column, value, skip, direction);
}

bool TRecordset::Private::findEqualValue(int column, const Variant &value, int skip,
                                         SearchDirection direction)
{
    if (!open) {
        error = QStringLiteral("The record set is closed");
        return false;
    }
    if (column < 0 || column >= store->columnCount()) {
        error = QStringLiteral("Find: no field %1").arg(column);
        return false;
    }
    Condition cond;
    cond.column = column;
    const FieldType type = store->field(column).type;
    const qint64 *integer = value.integerValue();
    if (integer && (type == FieldType::Integer || type == FieldType::BigInt)) {
        cond.key.i = *integer;
    } else {
        const QString text = value.toString();
        if (!readConstant(*store, text, cond)) {
            error = QStringLiteral("Find ")
                    + noValueError(*store, equalityCriterion(store->field(column).name, value),
                                   text, column);
            return false;
        }
    }
    const int step = direction == SearchDirection::Backward ? -1 : 1;
    search(cond, searchStart(skip, step), step);
    return true;
}

QString TRecordset::equalityCriterion(const QString &fieldName, const Variant &value)
{
    QString out;
    bool bracket = false;
    for (QChar ch : fieldName) {
        const char16_t c = ch.unicode();
        if (c <= 32 || c == u'=' || c == u'<' || c == u'>' || c == u'!' || c == u'#' || c == u'\''
            || c == u'"' || c == u'[' || c == u']') {
            bracket = true;
            break;
        }
    }
    if (bracket)
        out += u'[' + fieldName + u']';
    else
        out += fieldName;
    out += u"=#";
    out += value.toString();
    out += u'#';
    return out;
}
