/*
 * Moves query rows from a SQLite statement into record-set XML in two stages that can overlap.
 * RowBatch copies rows into flat cells, with texts and blobs in one byte buffer, and later replays
 * the cells into the writer. RowWriterThread rotates four such batches between the filling and the
 * writing thread: their indexes travel through m_full and come back through m_free, both guarded
 * by m_mutex. A batch itself is used without the lock, since its index is in just one place at a
 * time. The filling thread must call finish() before it uses the writer again.
 */
#include "rowbatches.h"

#include <sqlite3.h>

#include <cstring>
#include <system_error>

// Appends one cell per field, so a row's cells lie side by side; computed cells must be appended
// before the next add(). Capacity is not enforced here: the caller asks full().
void RowBatch::add(sqlite3_stmt *stmt, const std::vector<FieldDef> &fields)
{
    ++m_rows;
    const int count = int(fields.size());
    // One call into the statement per column, the value read through its own handle (no lock
    // around each read: the connection serves one thread).
    for (int c = 0; c < count; ++c) {
        sqlite3_value *v = sqlite3_column_value(stmt, c);
        Cell &cell = m_cells.emplace_back();
        if (sqlite3_value_type(v) == SQLITE_NULL) {
            cell.null = true;
            continue;
        }
        switch (fields[size_t(c)].type) {
        case FieldType::Integer:
        case FieldType::BigInt:
        case FieldType::Decimal:
        case FieldType::Boolean:
            cell.value = sqlite3_value_int64(v);
            break;
        case FieldType::Double: {
            const double d = sqlite3_value_double(v);
            std::memcpy(&cell.value, &d, sizeof d);
            break;
        }
        case FieldType::DateTime:
        case FieldType::String:
        case FieldType::LongBinary: {
            const bool blob = fields[size_t(c)].type == FieldType::LongBinary;
            // The data is fetched before the size: sqlite3_value_text() may convert the value to
            // UTF-8, and sqlite3_value_bytes() then counts the converted bytes.
            const void *data = blob ? sqlite3_value_blob(v) : sqlite3_value_text(v);
            const int size = sqlite3_value_bytes(v);
            // An offset, not a pointer, because m_bytes may move as it grows. With 10 bytes
            // already stored, a 3-byte text gets value 10 and size 3.
            cell.value = qint64(m_bytes.size());
            cell.size = quint32(size);
            if (data && size > 0)
                m_bytes.append(static_cast<const char *>(data), size_t(size));
            break;
        }
        }
    }
}

void RowBatch::appendText(std::string_view text)
{
    m_cells.push_back({qint64(m_bytes.size()), quint32(text.size()), false});
    m_bytes.append(text);
}

// One cell pointer runs through the whole batch, so the fields must match a row's cells exactly,
// computed ones included: with 4 fields, row 2 (counted from 0) starts at cell 8.
void RowBatch::writeTo(RowsetXmlWriter &writer, const std::vector<FieldDef> &fields)
{
    const size_t count = fields.size();
    const Cell *cell = m_cells.data();
    for (int r = 0; r < m_rows; ++r) {
        writer.beginRow();
        for (size_t c = 0; c < count; ++c, ++cell) {
            if (cell->null)
                continue;
            const FieldDef &f = fields[c];
            switch (f.type) {
            case FieldType::Integer:
            case FieldType::BigInt:
                writer.setInt(int(c), cell->value);
                break;
            case FieldType::Decimal:
                writer.setDecimal(int(c), Decimal{cell->value, f.scale});
                break;
            case FieldType::Double: {
                double d;
                std::memcpy(&d, &cell->value, sizeof d);
                writer.setDouble(int(c), d);
                break;
            }
            case FieldType::Boolean:
                writer.setBool(int(c), cell->value != 0);
                break;
            case FieldType::DateTime:
                writer.setDateTimeText(int(c), bytesOf(*cell));
                break;
            case FieldType::String:
                writer.setTextUtf8(int(c), bytesOf(*cell));
                break;
            case FieldType::LongBinary: {
                const std::string_view bytes = bytesOf(*cell);
                writer.setBinary(int(c), QByteArray(bytes.data(), qsizetype(bytes.size())));
                break;
            }
            }
        }
        writer.endRow();
    }
    clear();
}

void RowBatch::clear()
{
    m_cells.clear();
    m_bytes.clear();
    m_rows = 0;
}

// Batch 0 is filled first, so 1 to 3 start out free. The writer and the fields are held by
// reference and must outlive the thread.
RowWriterThread::RowWriterThread(RowsetXmlWriter &writer, const std::vector<FieldDef> &fields)
    : m_writer(writer), m_fields(fields), m_batches(4)
{
    for (int i = 1; i < int(m_batches.size()); ++i)
        m_free.push_back(i);
    try {
        m_thread = std::thread([this] { run(); });
    } catch (const std::system_error &) {
        // no thread to spare: started() tells
    }
}

// Without a finish(), the thread still writes the batches already in m_full before it ends, while
// the batch being filled is dropped.
RowWriterThread::~RowWriterThread()
{
    {
        std::lock_guard lock(m_mutex);
        m_ending = true;
    }
    m_changed.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

// Blocks while the other three batches are waiting or being written, which bounds the rows held in
// memory.
void RowWriterThread::handOver()
{
    std::unique_lock lock(m_mutex);
    m_full.push_back(m_filling);
    m_changed.notify_all();
    m_changed.wait(lock, [this] { return !m_free.empty(); });
    m_filling = m_free.back();
    m_free.pop_back();
}

// The last batch may be partly filled or empty; an empty one writes no row. It needs started() to
// be true and is called once, because a thread can be joined only once.
bool RowWriterThread::finish()
{
    {
        std::lock_guard lock(m_mutex);
        m_full.push_back(m_filling);
        m_ending = true;
    }
    m_changed.notify_all();
    m_thread.join();
    return !m_outOfMemory;
}

void RowWriterThread::run()
{
    for (;;) {
        int next;
        {
            std::unique_lock lock(m_mutex);
            m_changed.wait(lock, [this] { return !m_full.empty() || m_ending; });
            if (m_full.empty())
                return; // ending, and everything is written
            next = m_full.front();
            m_full.pop_front();
        }
        RowBatch &batch = m_batches[size_t(next)];
        try {
            if (!m_outOfMemory)
                batch.writeTo(m_writer, m_fields);
        } catch (const std::bad_alloc &) {
            m_outOfMemory = true; // read by finish() after the join
        }
        // Also empties a batch that writeTo() left unfinished or that was skipped after a failure.
        // Such batches still go back to m_free, otherwise handOver() could wait forever.
        batch.clear();
        {
            std::lock_guard lock(m_mutex);
            m_free.push_back(next);
        }
        m_changed.notify_all();
    }
}
