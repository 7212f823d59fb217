/*
 * Fills a new record set row by row and then hands it over. addRow must come before the values of
 * its row, and finish ends the set. Setters wrap their argument in a Variant and pass it to
 * setValue, which converts it to the form the column stores; text and bytes that already suit
 * their field skip that step. All writes go to the store of the one record set the builder holds,
 * until finish replaces it.
 */
#include "recordset_p.h"

using namespace pz::rsimpl;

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
    // Just its sign matters to setValue, which refuses values while it is still -1.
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
    // A String field takes the UTF-8 bytes as they are, without a detour through QString; other
    // types need the decoded text to convert it.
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
    // Returns before the store is touched, so an empty value does not clear what an earlier call
    // put into the same cell.
    if (value.isEmpty())
        return true; // the cell stays Null
    const FieldDef &def = store.field(column);
    if (def.type == FieldType::Decimal) {
        bool ok = false;
        Decimal dec = value.type() == Variant::Double ? Decimal{} : value.toDecimal(&ok);
        // A double becomes a Decimal by way of its text. When that text does not parse, it is
        // written again with the field's scale: at scale 2, 1234.5 becomes "1234.50".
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
    case RowStore::Storage::Int128:
        // Negative wide keys are refused as well, and so is 18446744073709551616, one past the
        // limit.
        if (key.wide) {
            // Only an "i8" field takes whole numbers beyond 64 bits, up to 2^64 - 1.
            if (def.type != FieldType::BigInt || key.w < 0
                || key.w > RowStore::Wide(std::numeric_limits<quint64>::max()))
                return false;
            store.setWideInt(column, key.w);
            return true;
        }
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
    // The cursor still counts 0 records here, since adding rows does not update it; moveFirst
    // needs the new count.
    m_rs->d->refresh();
    m_rs->moveFirst();
    TRecordsetPtr rs = std::move(m_rs);
    // The builder starts over with the same fields; the finished rows are never touched again.
    std::vector<FieldDef> fields;
    // Read from rs, because m_rs is null after the move.
    for (int c = 0; c < rs->fieldCount(); ++c)
        fields.push_back(rs->fieldDef(c));
    m_rs = std::make_shared<TRecordset>(fields);
    m_row = -1;
    return rs;
}
