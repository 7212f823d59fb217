// The rows of a query copied out of its statement a batch at a time, then written as record-set
// XML from the copies: while one thread writes a batch, the statement steps on through the next
// (a large list's answer costs about the longer of the two, not their sum).
#pragma once

#include "platform/core/xmlrecordset.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

struct sqlite3_stmt;

/** Rows copied out of a statement: each cell's value, texts and blobs in one byte buffer. */
class RowBatch
{
public:
    static constexpr int Capacity = 512; // rows

    /** Copies the statement's current row; the fields describe its columns in order. */
    void add(sqlite3_stmt *stmt, const std::vector<FieldDef> &fields);
    /** Cells of the row added last beyond the statement's columns, computed by the caller:
        a number (integer, or a decimal's units), a text (or date text), or Null. */
    void appendNumber(qint64 value) { m_cells.push_back({value, 0, false}); }
    void appendText(std::string_view text);
    void appendNull() { m_cells.push_back({0, 0, true}); }
    bool full() const { return m_rows >= Capacity; }
    /** Writes the rows copied, in order, then forgets them. */
    void writeTo(RowsetXmlWriter &writer, const std::vector<FieldDef> &fields);
    void clear();

private:
    struct Cell
    {
        qint64 value = 0; // an integer, a double's bits, or a text's offset in m_bytes
        quint32 size = 0; // a text's length
        bool null = false;
    };
    /** The text or blob of a cell of those kinds; only they hold an offset into m_bytes. */
    std::string_view bytesOf(const Cell &cell) const
    {
        return std::string_view(m_bytes).substr(size_t(cell.value), cell.size);
    }
    std::vector<Cell> m_cells; // row by row
    std::string m_bytes;
    int m_rows = 0;
};

/**
 * Writes batches of rows on a thread of its own, in the order they are handed over. Only that
 * thread uses the writer until finish() returns.
 */
class RowWriterThread
{
public:
    RowWriterThread(RowsetXmlWriter &writer, const std::vector<FieldDef> &fields);
    ~RowWriterThread();
    RowWriterThread(const RowWriterThread &) = delete;
    RowWriterThread &operator=(const RowWriterThread &) = delete;

    /** False when the system would not start the thread: the rows are then written where
        they are read. */
    bool started() const { return m_thread.joinable(); }
    /** The batch to fill. */
    RowBatch &batch() { return m_batches[size_t(m_filling)]; }
    /** Hands the batch filled to the writer and makes another one the batch to fill. */
    void handOver();
    /** Hands over what is left and waits until every row is written; false when the writer ran
        out of memory. */
    bool finish();

private:
    void run();
    RowsetXmlWriter &m_writer;
    const std::vector<FieldDef> &m_fields;
    std::vector<RowBatch> m_batches;
    int m_filling = 0;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<int> m_full;  // batches waiting to be written, in order
    std::vector<int> m_free; // batches written, to be filled again
    bool m_ending = false;
    bool m_outOfMemory = false;
    std::thread m_thread;
};
