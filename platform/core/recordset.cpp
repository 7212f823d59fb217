#include "recordset.h"

#include "rowstore.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstring>
#include <numeric>

using pz::CellKey;
using pz::RowOrder;
using pz::RowStore;

namespace {

std::atomic<quint64> g_version{0};
quint64 nextVersion()
{
    return ++g_version;
}

struct SortKey
{
    int column = -1;
    bool descending = false;
};

enum class CompareOp { Eq, Ne, Lt, Gt, Le, Ge };

struct Condition
{
    int column = -1;
    CompareOp op = CompareOp::Eq;
    CellKey key;
    bool byDouble = false; // a constant that only a floating-point comparison can place
    double number = 0;
};

bool isBlank(QChar c)
{
    return c.unicode() <= 32;
}

void skipBlanks(QStringView s, qsizetype &i)
{
    while (i < s.size() && isBlank(s[i]))
        ++i;
}

// Reads a field name: "quoted" (doubled quotes inside), [bracketed], or up to a blank or one of
// the stop characters.
bool readName(QStringView s, qsizetype &i, QString &name, QStringView stops)
{
    skipBlanks(s, i);
    name.clear();
    if (i >= s.size())
        return false;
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
    while (i < s.size() && !isBlank(s[i]) && !stops.contains(s[i]))
        ++i;
    name = s.mid(start, i - start).toString();
    return !name.isEmpty();
}

bool parseSort(QStringView text, const RowStore &store, std::vector<SortKey> &keys, QString &error)
{
    keys.clear();
    qsizetype i = 0;
    skipBlanks(text, i);
    if (i >= text.size())
        return true;
    for (;;) {
        QString name;
        if (!readName(text, i, name, u",")) {
            error = QStringLiteral("Sort text \"%1\": a field name is missing").arg(text);
            return false;
        }
        SortKey key;
        key.column = store.fieldIndex(name);
        if (key.column < 0) {
            error = QStringLiteral("Sort text \"%1\": no field \"%2\"").arg(text, name);
            return false;
        }
        skipBlanks(text, i);
        const qsizetype wordStart = i;
        while (i < text.size() && text[i].isLetter())
            ++i;
        const QStringView word = text.mid(wordStart, i - wordStart);
        if (word.compare(u"DESC", Qt::CaseInsensitive) == 0)
            key.descending = true;
        else if (!word.isEmpty() && word.compare(u"ASC", Qt::CaseInsensitive) != 0) {
            error = QStringLiteral("Sort text \"%1\": \"%2\" is neither ASC nor DESC")
                        .arg(text, word);
            return false;
        }
        keys.push_back(key);
        skipBlanks(text, i);
        if (i >= text.size())
            return true;
        if (text[i] != u',') {
            error = QStringLiteral("Sort text \"%1\": unexpected \"%2\"").arg(text, text.mid(i));
            return false;
        }
        ++i;
    }
}

// Reads a constant (without its quotes) in the form of the condition's column: a value of the
// field, or for a numeric field any number, which only a floating-point comparison can place.
bool readConstant(const RowStore &store, QStringView constant, Condition &cond)
{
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
    return QStringLiteral("\"%1\": \"%2\" is no value of field \"%3\"")
        .arg(criterion, constant, store.field(column).name);
}

// Reads one "field op constant" comparison, starting at i; stops after the constant.
bool parseCondition(QStringView s, qsizetype &i, const RowStore &store, Condition &cond,
                    QString &error)
{
    QString name;
    if (!readName(s, i, name, u"=<>!")) {
        error = QStringLiteral("\"%1\": a field name is missing").arg(s);
        return false;
    }
    cond.column = store.fieldIndex(name);
    if (cond.column < 0) {
        error = QStringLiteral("\"%1\": no field \"%2\"").arg(s, name);
        return false;
    }
    skipBlanks(s, i);
    const auto starts = [&](QStringView op) { return s.mid(i).startsWith(op); };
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
    } else {
        error = QStringLiteral("\"%1\": a comparison (=, <>, <, >, <=, >=) is missing").arg(s);
        return false;
    }
    skipBlanks(s, i);
    QString constant;
    bool quoted = false;
    if (i < s.size() && (s[i] == u'\'' || s[i] == u'#')) {
        const QChar q = s[i++];
        quoted = true;
        bool closed = false;
        while (i < s.size()) {
            if (s[i] == q) {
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
        if (!closed) {
            error = QStringLiteral("\"%1\": the constant is not closed").arg(s);
            return false;
        }
    } else {
        const qsizetype start = i;
        while (i < s.size() && !isBlank(s[i]))
            ++i;
        constant = s.mid(start, i - start).toString();
    }
    if (!quoted && constant.compare(u"NULL", Qt::CaseInsensitive) == 0) {
        if (cond.op != CompareOp::Eq && cond.op != CompareOp::Ne) {
            error = QStringLiteral("\"%1\": Null can only be compared with = or <>").arg(s);
            return false;
        }
        cond.key.null = true;
        return true;
    }
    if (readConstant(store, constant, cond))
        return true;
    error = noValueError(store, s, constant, cond.column);
    return false;
}

bool parseFilter(QStringView text, const RowStore &store, std::vector<Condition> &conds,
                 QString &error)
{
    conds.clear();
    qsizetype i = 0;
    skipBlanks(text, i);
    if (i >= text.size())
        return true;
    for (;;) {
        Condition c;
        if (!parseCondition(text, i, store, c, error)) {
            error = QStringLiteral("Filter ") + error;
            return false;
        }
        conds.push_back(std::move(c));
        skipBlanks(text, i);
        if (i >= text.size())
            return true;
        if (text.mid(i, 3).compare(u"AND", Qt::CaseInsensitive) != 0
            || (i + 3 < text.size() && !isBlank(text[i + 3]))) {
            error = QStringLiteral("Filter \"%1\": expected AND at \"%2\"").arg(text, text.mid(i));
            return false;
        }
        i += 3;
    }
}

double cellAsDouble(const RowStore &store, int c, int row)
{
    const RowStore::Column &col = store.column(c);
    if (col.storage == RowStore::Storage::Float64)
        return col.f64[size_t(row)];
    if (col.def.type == FieldType::Decimal)
        return store.decimalAt(c, row).toDouble();
    return double(store.intAt(c, row));
}

bool matches(const RowStore &store, int row, const Condition &cond)
{
    const bool null = store.isNull(cond.column, row);
    if (cond.key.null)
        return cond.op == CompareOp::Eq ? null : !null;
    if (null)
        return false;
    int r;
    if (cond.byDouble) {
        const double v = cellAsDouble(store, cond.column, row);
        r = v < cond.number ? -1 : (v > cond.number ? 1 : 0);
    } else {
        r = pz::compareCell(store, cond.column, row, cond.key);
    }
    switch (cond.op) {
    case CompareOp::Eq:
        return r == 0;
    case CompareOp::Ne:
        return r != 0;
    case CompareOp::Lt:
        return r < 0;
    case CompareOp::Gt:
        return r > 0;
    case CompareOp::Le:
        return r <= 0;
    case CompareOp::Ge:
        return r >= 0;
    }
    return false;
}

// --- sorting: each key becomes an unsigned number per row that orders like CompareVariants
// (Null first), so that the whole key, with the store row as tie-break, packs into one integer
// whenever the bits allow.

struct ExtractedKey
{
    std::vector<quint64> u;
    quint64 range = 0; // largest value of u
};

quint64 orderedDoubleBits(double d)
{
    if (d == 0)
        d = 0;
    quint64 bits;
    std::memcpy(&bits, &d, 8);
    return (bits >> 63) ? ~bits : (bits | (quint64(1) << 63));
}

void extractKey(const RowStore &store, const SortKey &sk, const std::vector<quint32> &rows,
                ExtractedKey &out)
{
    const int c = sk.column;
    const size_t n = rows.size();
    out.u.resize(n);
    const RowStore::Column &col = store.column(c);
    // Raw order-preserving values first (unsigned), then shifted to start at 1 (0 is Null).
    quint64 lo = ~quint64(0), hi = 0;
    bool anyNull = false;
    const std::vector<quint32> *ranks = nullptr;
    if (col.storage == RowStore::Storage::Bytes)
        ranks = &store.textRanks(c);
    for (size_t k = 0; k < n; ++k) {
        const quint32 row = rows[k];
        if (store.isNull(c, int(row))) {
            anyNull = true;
            out.u[k] = 0;
            continue;
        }
        quint64 v;
        switch (col.storage) {
        case RowStore::Storage::Int32:
            v = quint64(qint64(col.i32[row])) ^ (quint64(1) << 63);
            break;
        case RowStore::Storage::Int64:
            v = quint64(col.i64[row]) ^ (quint64(1) << 63);
            break;
        case RowStore::Storage::Bool:
            v = col.b8[row] ? 0 : 1; // True is -1, before False
            break;
        case RowStore::Storage::Float64:
            v = orderedDoubleBits(col.f64[row]);
            break;
        case RowStore::Storage::Bytes:
        default:
            v = (*ranks)[row];
            break;
        }
        out.u[k] = v;
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    if (lo > hi) { // all Null
        out.range = 0;
        return;
    }
    // Values spanning all 64 bits leave no room below them: Null then ties with the smallest.
    if (hi - lo == ~quint64(0))
        lo = 0, anyNull = false;
    const quint64 shift = anyNull ? 1 : 0;
    for (size_t k = 0; k < n; ++k) {
        if (!store.isNull(c, int(rows[k])))
            out.u[k] = out.u[k] - lo + shift;
    }
    out.range = hi - lo + shift;
    if (sk.descending) {
        for (quint64 &v : out.u)
            v = out.range - v;
    }
}

int bitWidth(quint64 v)
{
    return int(std::bit_width(v));
}

void sortRows(const RowStore &store, const std::vector<SortKey> &keys, std::vector<quint32> &rows)
{
    const size_t n = rows.size();
    if (n < 2 || keys.empty())
        return;
    std::vector<ExtractedKey> ex(keys.size());
    int totalBits = bitWidth(quint64(std::max(store.rowCount() - 1, 0)));
    const int rowBits = totalBits;
    for (size_t k = 0; k < keys.size(); ++k) {
        extractKey(store, keys[k], rows, ex[k]);
        totalBits += bitWidth(ex[k].range);
    }
    if (totalBits <= 64) {
        std::vector<quint64> packed(n);
        for (size_t i = 0; i < n; ++i) {
            quint64 acc = 0;
            for (const ExtractedKey &e : ex)
                acc = (acc << bitWidth(e.range)) | e.u[i];
            packed[i] = rowBits ? (acc << rowBits) | rows[i] : rows[i];
        }
        std::sort(packed.begin(), packed.end());
        const quint64 mask = rowBits ? (quint64(1) << rowBits) - 1 : 0;
        for (size_t i = 0; i < n; ++i)
            rows[i] = quint32(packed[i] & mask);
        return;
    }
    if (totalBits <= 128) {
        using u128 = unsigned __int128;
        std::vector<u128> packed(n);
        for (size_t i = 0; i < n; ++i) {
            u128 acc = 0;
            for (const ExtractedKey &e : ex)
                acc = (acc << bitWidth(e.range)) | e.u[i];
            packed[i] = (acc << rowBits) | rows[i];
        }
        std::sort(packed.begin(), packed.end());
        const u128 mask = (u128(1) << rowBits) - 1;
        for (size_t i = 0; i < n; ++i)
            rows[i] = quint32(packed[i] & mask);
        return;
    }
    std::vector<quint32> idx(n);
    std::iota(idx.begin(), idx.end(), 0u);
    std::sort(idx.begin(), idx.end(), [&](quint32 a, quint32 b) {
        for (const ExtractedKey &e : ex) {
            if (e.u[a] != e.u[b])
                return e.u[a] < e.u[b];
        }
        return rows[a] < rows[b];
    });
    std::vector<quint32> sorted(n);
    for (size_t i = 0; i < n; ++i)
        sorted[i] = rows[idx[i]];
    rows.swap(sorted);
}

QString canonicalSort(const std::vector<SortKey> &keys)
{
    QString s;
    for (const SortKey &k : keys)
        s += QString::number(k.column) + (k.descending ? u'd' : u'a');
    return s;
}

} // namespace

struct TRecordset::Private
{
    std::shared_ptr<RowStore> store;
    std::shared_ptr<const RowOrder> order; // null: every row in store order
    QString sortText;
    QString filterText;
    std::vector<SortKey> sortKeys;
    std::vector<Condition> conditions;
    int pos = -1;
    bool open = true;
    bool readOnly = false;
    quint64 version = nextVersion();
    QString error;
    QString lastFindName; // the field of the last quick criterion, and its column
    int lastFindColumn = -1;
    // The store row at position rowHintPos, known when Find landed there: saves reading the
    // order again for the value reads that follow a look-up.
    int rowHint = -1;
    int rowHintPos = -1;

    // Positions of the store rows in `order`, once asked for (the order shares them).
    mutable const qint32 *positions = nullptr;

    bool quickIntCriterion(QStringView criterion, Condition &cond);
    int searchStart(int skip, int step) const;
    bool nearestCandidate(const RowStore::KeyIndex &index, int row, int candidates, int start,
                          int step);
    void search(const Condition &cond, int start, int step);
    bool findEqualValue(int column, const Variant &value, int skip, SearchDirection direction);

    int count() const
    {
        if (!open)
            return 0;
        return order ? int(order->rows.size()) : store->rowCount();
    }
    int rowAt(int p) const
    {
        if (p == rowHintPos)
            return rowHint;
        return order ? int(order->rows[size_t(p)]) : p;
    }
    void setOrder(std::shared_ptr<const RowOrder> o)
    {
        order = std::move(o);
        positions = nullptr;
        rowHintPos = -1;
    }
    // Position of a row known to be in the store.
    int positionOfStoreRow(int row) const
    {
        if (!order)
            return row;
        if (!positions)
            positions = order->positions(store->rowCount()).data();
        return positions[row];
    }
    int positionOf(int row) const
    {
        if (!open || row < 0 || row >= store->rowCount())
            return -1;
        return positionOfStoreRow(row);
    }
    bool current() const { return pos >= 0 && pos < count(); }

    // The order for the current filter and sort, from the store's cache when a record set over
    // the same rows made it before.
    std::shared_ptr<const RowOrder> makeOrder() const
    {
        if (conditions.empty() && sortKeys.empty())
            return nullptr;
        const QString key = filterText.trimmed() + QChar(0x1f) + canonicalSort(sortKeys);
        if (auto cached = store->cachedOrder(key))
            return cached;
        auto order = std::make_shared<RowOrder>();
        const int n = store->rowCount();
        if (conditions.empty()) {
            order->rows.resize(size_t(n));
            std::iota(order->rows.begin(), order->rows.end(), 0u);
        } else {
            order->rows.reserve(size_t(n));
            for (int r = 0; r < n; ++r) {
                bool ok = true;
                for (const Condition &c : conditions) {
                    if (!matches(*store, r, c)) {
                        ok = false;
                        break;
                    }
                }
                if (ok)
                    order->rows.push_back(quint32(r));
            }
            order->rows.shrink_to_fit();
        }
        sortRows(*store, sortKeys, order->rows);
        store->cacheOrder(key, order);
        return order;
    }
};

bool FieldDef::isNumeric() const
{
    switch (type) {
    case FieldType::Integer:
    case FieldType::BigInt:
    case FieldType::Boolean:
    case FieldType::Double:
    case FieldType::Decimal:
        return true;
    default:
        return false;
    }
}

TRecordset::TRecordset() : d(std::make_unique<Private>()) {}

TRecordset::TRecordset(const std::vector<FieldDef> &fields) : d(std::make_unique<Private>())
{
    d->store = std::make_shared<RowStore>(fields);
}

TRecordset::~TRecordset() = default;

int TRecordset::fieldCount() const
{
    return d->store->columnCount();
}

const FieldDef &TRecordset::fieldDef(int column) const
{
    return d->store->field(column);
}

int TRecordset::fieldIndex(QStringView name) const
{
    return d->store->fieldIndex(name);
}

void TRecordset::setFieldProperty(int column, const QString &property, const Variant &value)
{
    d->store->setProperty(column, property, value);
}

Variant TRecordset::fieldProperty(int column, const QString &property) const
{
    return d->store->property(column, property);
}

RecordsetState TRecordset::state() const
{
    return d->open ? RecordsetState::Open : RecordsetState::Closed;
}

void TRecordset::close()
{
    if (!d->open)
        return;
    d->open = false;
    d->pos = -1;
    d->rowHintPos = -1;
    d->version = nextVersion();
}

int TRecordset::recordCount() const
{
    return d->count();
}

bool TRecordset::bof() const
{
    return d->count() == 0 || d->pos < 0;
}

bool TRecordset::eof() const
{
    return d->count() == 0 || d->pos >= d->count();
}

int TRecordset::absolutePosition() const
{
    return d->current() ? d->pos + 1 : -1;
}

void TRecordset::setAbsolutePosition(int position)
{
    const int n = d->count();
    if (position < 1)
        d->pos = -1;
    else if (position > n)
        d->pos = n;
    else
        d->pos = position - 1;
}

void TRecordset::moveFirst()
{
    d->pos = d->count() > 0 ? 0 : -1;
}

void TRecordset::moveLast()
{
    d->pos = d->count() - 1;
}

void TRecordset::moveNext()
{
    if (d->pos < d->count())
        ++d->pos;
}

void TRecordset::movePrevious()
{
    if (d->pos >= 0)
        d->pos = std::min(d->pos, d->count()) - 1;
}

int TRecordset::bookmark() const
{
    return d->current() ? d->rowAt(d->pos) : -1;
}

bool TRecordset::setBookmark(int bookmark)
{
    const int p = d->positionOf(bookmark);
    if (p < 0) {
        d->error = QStringLiteral("Bookmark %1 is not a record of this record set").arg(bookmark);
        return false;
    }
    d->pos = p;
    return true;
}

bool TRecordset::move(int count, int startBookmark)
{
    int start = d->pos;
    if (startBookmark >= 0) {
        start = d->positionOf(startBookmark);
        if (start < 0) {
            d->error = QStringLiteral("Bookmark %1 is not a record of this record set")
                           .arg(startBookmark);
            return false;
        }
    } else if (!d->current() && count != 0) {
        // From BOF or EOF, moves count from the edge.
        start = d->pos < 0 ? -1 : d->count();
    }
    const qint64 target = qint64(start) + count;
    d->pos = int(std::clamp<qint64>(target, -1, d->count()));
    return true;
}

Variant TRecordset::value(int column) const
{
    if (!d->current() || column < 0 || column >= fieldCount())
        return {};
    return d->store->value(column, d->rowAt(d->pos));
}

Variant TRecordset::value(QStringView fieldName) const
{
    return value(fieldIndex(fieldName));
}

Variant TRecordset::valueAt(int column, int position) const
{
    if (position < 0 || position >= d->count() || column < 0 || column >= fieldCount())
        return {};
    return d->store->value(column, d->rowAt(position));
}

bool TRecordset::isNullAt(int column, int position) const
{
    if (position < 0 || position >= d->count() || column < 0 || column >= fieldCount())
        return true;
    return d->store->isNull(column, d->rowAt(position));
}

int TRecordset::rowAt(int position) const
{
    if (position < 0 || position >= d->count())
        return -1;
    return d->rowAt(position);
}

int TRecordset::positionOfRow(int row) const
{
    return d->positionOf(row);
}

Variant TRecordset::rowValue(int column, int row) const
{
    return d->store->value(column, row);
}

bool TRecordset::setSort(const QString &sortText)
{
    if (!d->open) {
        d->error = QStringLiteral("The record set is closed");
        return false;
    }
    std::vector<SortKey> keys;
    if (!parseSort(sortText, *d->store, keys, d->error))
        return false;
    const int row = bookmark();
    const bool atEof = d->pos >= d->count();
    d->sortText = sortText.trimmed();
    const bool same = canonicalSort(keys) == canonicalSort(d->sortKeys);
    d->sortKeys = std::move(keys);
    if (same)
        return true;
    d->setOrder(d->makeOrder());
    d->version = nextVersion();
    if (row >= 0)
        d->pos = d->positionOf(row);
    else if (atEof)
        d->pos = d->count();
    return true;
}

QString TRecordset::sort() const
{
    return d->sortText;
}

bool TRecordset::setFilter(const QString &filterText)
{
    if (!d->open) {
        d->error = QStringLiteral("The record set is closed");
        return false;
    }
    std::vector<Condition> conds;
    if (!parseFilter(filterText, *d->store, conds, d->error))
        return false;
    d->filterText = filterText.trimmed();
    d->conditions = std::move(conds);
    d->setOrder(d->makeOrder());
    d->version = nextVersion();
    moveFirst();
    return true;
}

QString TRecordset::filter() const
{
    return d->filterText;
}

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
        if (!parseCondition(criterion, i, *d->store, cond, d->error)) {
            d->error = QStringLiteral("Find ") + d->error;
            return false;
        }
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

bool TRecordset::findEqual(int column, const Variant &value, int skip, SearchDirection direction)
{
    // The key look-up of every Locate, an integer in an indexed integer field, goes straight to
    // the index; anything else takes the way of the criterion's constant.
    Private &p = *d;
    const qint64 *integer = value.integerValue();
    if (!integer || !p.open || column < 0 || column >= p.store->columnCount())
        return p.findEqualValue(column, value, skip, direction);
    const RowStore &store = *p.store;
    const FieldType type = store.field(column).type;
    const RowStore::KeyIndex *index = store.exactKeyIndex(column);
    if (!index || (type != FieldType::Integer && type != FieldType::BigInt))
        return p.findEqualValue(column, value, skip, direction);
    const int step = direction == SearchDirection::Backward ? -1 : 1;
    const int start = p.searchStart(skip, step);
    const RowStore::KeyIndex::Slot *slot = index->intSlot(*integer);
    if (!slot || slot->count == 1) {
        const int at = slot ? p.positionOfStoreRow(slot->first) : -1;
        if (at >= 0 && (step > 0 ? at >= start : at <= start)) {
            p.pos = at;
            p.rowHint = slot->first;
            p.rowHintPos = at;
        } else {
            p.pos = step > 0 ? p.count() : -1;
        }
        return true;
    }
    if (p.nearestCandidate(*index, slot->first, slot->count, start, step))
        return true;
    return p.findEqualValue(column, value, skip, direction);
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

TRecordsetPtr TRecordset::clone(bool keepSort) const
{
    TRecordsetPtr rs(new TRecordset());
    rs->d->store = d->store;
    rs->d->open = d->open;
    rs->d->readOnly = true;
    rs->d->filterText = d->filterText;
    rs->d->conditions = d->conditions;
    if (keepSort) {
        rs->d->sortText = d->sortText;
        rs->d->sortKeys = d->sortKeys;
        rs->d->order = d->order;
    } else {
        rs->d->setOrder(rs->d->makeOrder());
    }
    rs->moveFirst();
    return rs;
}

quint64 TRecordset::version() const
{
    return d->version;
}

QString TRecordset::errorString() const
{
    return d->error;
}

const pz::RowStore &TRecordset::store() const
{
    return *d->store;
}

TRecordsetPtr TRecordset::adopt(std::shared_ptr<pz::RowStore> store)
{
    TRecordsetPtr rs(new TRecordset());
    rs->d->store = std::move(store);
    rs->moveFirst();
    return rs;
}

// --- builder ---

TRecordsetBuilder::TRecordsetBuilder(const std::vector<FieldDef> &fields)
    : m_rs(std::make_shared<TRecordset>(fields))
{}

TRecordsetBuilder::~TRecordsetBuilder() = default;

void TRecordsetBuilder::reserve(int rows)
{
    m_rs->d->store->reserve(rows);
}

void TRecordsetBuilder::addRow()
{
    m_rs->d->store->addRow();
    ++m_row;
}

void TRecordsetBuilder::setInt(int column, qint64 value)
{
    setValue(column, Variant(value));
}

void TRecordsetBuilder::setDouble(int column, double value)
{
    setValue(column, Variant(value));
}

void TRecordsetBuilder::setDecimal(int column, const Decimal &value)
{
    setValue(column, Variant(value));
}

void TRecordsetBuilder::setBool(int column, bool value)
{
    setValue(column, Variant(value));
}

void TRecordsetBuilder::setDateTime(int column, qint64 wallClockMSecs)
{
    setValue(column, Variant::fromMSecs(wallClockMSecs));
}

void TRecordsetBuilder::setText(int column, QStringView value)
{
    setValue(column, Variant(value.toString()));
}

void TRecordsetBuilder::setTextUtf8(int column, std::string_view value)
{
    RowStore &store = *m_rs->d->store;
    if (store.field(column).type == FieldType::String)
        store.setBytes(column, value);
    else
        setValue(column, Variant(QString::fromUtf8(value.data(), qsizetype(value.size()))));
}

void TRecordsetBuilder::setBinary(int column, const QByteArray &value)
{
    RowStore &store = *m_rs->d->store;
    if (store.field(column).type == FieldType::LongBinary)
        store.setBytes(column, std::string_view(value.constData(), size_t(value.size())));
    else
        setValue(column, Variant(QString::fromLatin1(value)));
}

bool TRecordsetBuilder::setValue(int column, const Variant &value)
{
    RowStore &store = *m_rs->d->store;
    if (m_row < 0 || column < 0 || column >= store.columnCount())
        return false;
    if (value.isEmpty())
        return true; // the cell stays Null
    const FieldDef &def = store.field(column);
    if (def.type == FieldType::Decimal) {
        bool ok = false;
        Decimal dec = value.type() == Variant::Double ? Decimal{} : value.toDecimal(&ok);
        if (value.type() == Variant::Double) {
            const QString shortest = value.toString();
            const auto parsed = Decimal::parse(QStringView(shortest));
            ok = parsed.has_value();
            if (!ok) {
                const QString fixed = QString::number(value.toDouble(), 'f', def.scale);
                const auto p2 = Decimal::parse(QStringView(fixed));
                ok = p2.has_value();
                if (ok)
                    dec = *p2;
            } else {
                dec = *parsed;
            }
        }
        return ok && store.setDecimal(column, dec);
    }
    CellKey key;
    if (!pz::toCellKey(store, column, value, key))
        return false;
    switch (store.column(column).storage) {
    case RowStore::Storage::Int32:
    case RowStore::Storage::Int64:
        return store.setIntChecked(column, key.i);
    case RowStore::Storage::Bool:
        store.setBool(column, key.i != 0);
        return true;
    case RowStore::Storage::Float64:
        store.setDouble(column, key.d);
        return true;
    case RowStore::Storage::Bytes:
        store.setBytes(column, key.bytes);
        return true;
    }
    return false;
}

TRecordsetPtr TRecordsetBuilder::finish()
{
    m_rs->d->store->finish();
    m_rs->d->version = nextVersion();
    m_rs->moveFirst();
    TRecordsetPtr rs = std::move(m_rs);
    // The builder starts over with the same fields; the finished rows are never touched again.
    std::vector<FieldDef> fields;
    for (int c = 0; c < rs->fieldCount(); ++c)
        fields.push_back(rs->fieldDef(c));
    m_rs = std::make_shared<TRecordset>(fields);
    m_row = -1;
    return rs;
}
