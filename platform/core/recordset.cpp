/*
 * Moves a cursor over the rows of a store through an order that sort and filter decide. A position
 * counts places in that order, while a bookmark is a store row and stays the same when the order
 * changes. The cursor stands at -1 before the first record, at count() after the last, and on a
 * record in between. Clones share the store but have their own cursor, sort and filter. Calls that
 * can fail return false and leave a message in errorString().
 */
#include "recordset_p.h"

#include <atomic>

// The cursor over a record set's rows, its sort and filter, and its clones.

using namespace pz::rsimpl;

namespace pz::rsimpl {

namespace {
std::atomic<quint64> g_version{0};
} // namespace

// The counter is shared by all record sets and atomic, so two calls get different numbers even
// from different threads.
quint64 nextVersion()
{
    return ++g_version;
}

} // namespace pz::rsimpl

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

// m_cursor is handed the raw pointer of d, so d must be declared before it in the class.
TRecordset::TRecordset() : d(std::make_unique<Private>()), m_cursor(d.get()) {}

TRecordset::TRecordset(const std::vector<FieldDef> &fields)
    : d(std::make_unique<Private>()), m_cursor(d.get())
{
    d->store = std::make_shared<RowStore>(fields);
    d->refresh();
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

// The property is kept in the store, so clones see the change as well.
void TRecordset::setFieldProperty(int column, const QString &property, const Variant &value)
{
    d->store->setProperty(column, property, value);
}

Variant TRecordset::fieldProperty(int column, const QString &property) const
{
    return d->store->property(column, property);
}

int TRecordset::chapterCount() const
{
    return d->store->chapterCount();
}

QString TRecordset::chapterName(int chapter) const
{
    return chapter >= 0 && chapter < chapterCount() ? d->store->chapterName(chapter) : QString();
}

// Ignores case and blanks around the asked name; the first match wins, and -1 means none.
int TRecordset::chapterIndex(QStringView name) const
{
    const QStringView trimmed = name.trimmed();
    for (int i = 0; i < chapterCount(); ++i) {
        if (QStringView(d->store->chapterName(i)).compare(trimmed, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

// Gives the child rows of the current record as a record set of its own, placed on its first
// record. Without a current record or with an unknown chapter it is null, so callers must check.
TRecordsetPtr TRecordset::chapter(int chapter) const
{
    if (chapter < 0 || chapter >= chapterCount() || !current())
        return nullptr;
    return adopt(d->store->chapterRows(chapter, bookmark()));
}

void TRecordset::close()
{
    if (!d->open)
        return;
    d->open = false;
    d->pos = -1;
    d->rowHintPos = -1;
    d->version = nextVersion();
    d->refresh();
}

// Counts from 1, unlike valueAt and rowAt, which count from 0. Numbers out of range go to the
// edges: below 1 before the first record, beyond the count after the last.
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
    // An empty record set gives -1, the same place moveFirst chooses.
    d->pos = d->count() - 1;
}

void TRecordset::moveNext()
{
    if (d->pos < d->count())
        ++d->pos;
}

void TRecordset::movePrevious()
{
    // From after the end this lands on the last record; the min first pulls back a position that
    // lies beyond the count.
    if (d->pos >= 0)
        d->pos = std::min(d->pos, d->count()) - 1;
}

// A row that is not in the current order is refused, and the cursor stays where it was.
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

// Moves from the given bookmark, or from the cursor when startBookmark is negative. Running into
// an edge is no failure: the cursor stops there and the result is true. Only an unknown bookmark
// fails, leaving the cursor alone.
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
    // Added in 64 bits, so a huge count cannot overflow before it is clamped.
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
    // Relies on value(int) answering an empty Variant for an index out of range.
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

// Reads the store directly, whatever the order and filter, and checks neither index; the caller
// must pass a valid column and row.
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
    // Parsed before anything changes, so a bad text leaves the old sort in force.
    Result<std::vector<SortKey>> parsed = parseSort(sortText, *d->store);
    if (!parsed) {
        d->error = parsed.error();
        return false;
    }
    std::vector<SortKey> keys = std::move(parsed).value();
    // Row and end state must be taken before the new order is set, since the position means
    // another record afterwards.
    const int row = bookmark();
    const bool atEof = d->pos >= d->count();
    d->sortText = sortText.trimmed();
    const bool same = canonicalSort(keys) == canonicalSort(d->sortKeys);
    d->sortKeys = std::move(keys);
    // Equal keys keep the order and the version; only the text is renewed.
    if (same)
        return true;
    d->setOrder(d->makeOrder());
    d->version = nextVersion();
    // The cursor follows its record to the new place; one before the first record stays there.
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

// Unlike setSort, this does not keep the current record, which the filter may have removed, but
// goes to the first one. A text that cannot be parsed leaves the old filter in force.
bool TRecordset::setFilter(const QString &filterText)
{
    if (!d->open) {
        d->error = QStringLiteral("The record set is closed");
        return false;
    }
    Result<std::vector<Condition>> conds = parseFilter(filterText, *d->store);
    if (!conds) {
        d->error = conds.error();
        return false;
    }
    d->filterText = filterText.trimmed();
    d->conditions = std::move(conds).value();
    // makeOrder takes no arguments, so the conditions must already be stored.
    d->setOrder(d->makeOrder());
    d->version = nextVersion();
    moveFirst();
    return true;
}

QString TRecordset::filter() const
{
    return d->filterText;
}
// The copy is read-only and starts on its first record. It keeps the filter either way; with
// keepSort it takes over the finished order, otherwise it builds one without sort keys.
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
        rs->d->setOrder(d->order);
    } else {
        rs->d->setOrder(rs->d->makeOrder());
    }
    rs->moveFirst();
    return rs;
}

// Moves, sorts and filters that succeed do not clear the message, so it is meaningful only right
// after a call returned false.
QString TRecordset::errorString() const
{
    return d->error;
}

const pz::RowStore &TRecordset::store() const
{
    return *d->store;
}

// Wraps an existing store, such as the child rows from chapter(), without copying its rows.
TRecordsetPtr TRecordset::adopt(std::shared_ptr<pz::RowStore> store)
{
    TRecordsetPtr rs(new TRecordset());
    rs->d->store = std::move(store);
    rs->d->refresh();
    rs->moveFirst();
    return rs;
}
