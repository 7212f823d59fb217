// The bytes of a column of texts: one block that grows at its end, large blocks mapped from the
// system so that growing and the final trim move no bytes.
#pragma once

#include "pzcore_export.h"

#include <cstddef>

namespace pz {

/**
 * A growable run of bytes for the texts of a column. Blocks from about a megabyte on are mapped
 * from the system: a reservation far above what is used costs address space only (pages never
 * written are never resident), growing remaps rather than copies, and shrink() gives the unused
 * tail back in place. Smaller blocks come from the heap.
 */
class PZCORE_EXPORT ByteArena
{
public:
    ByteArena() = default;
    ~ByteArena();
    ByteArena(ByteArena &&other) noexcept;
    ByteArena &operator=(ByteArena &&other) noexcept;
    ByteArena(const ByteArena &) = delete;
    ByteArena &operator=(const ByteArena &) = delete;

    const char *data() const { return m_data; }
    size_t size() const { return m_size; }
    size_t capacity() const { return m_capacity; }
    bool empty() const { return m_size == 0; }

    /** Room for `bytes` in all; a reservation refused by the system is no error (growing asks
        again). */
    void reserve(size_t bytes);
    /** Throws std::bad_alloc when the system refuses the memory. */
    void append(const char *bytes, size_t n)
    {
        if (n > m_capacity - m_size)
            grow(m_size + n);
        if (n != 0)
            __builtin_memcpy(m_data + m_size, bytes, n);
        m_size += n;
    }
    /** Keeps the first `n` bytes (n at most size()). */
    void truncate(size_t n) { m_size = n < m_size ? n : m_size; }
    /** Gives back what is reserved beyond the bytes held (to the page, for a mapped block). */
    void shrink();

private:
    bool resizeBlock(size_t capacity);
    void grow(size_t needed);
    void release();

    char *m_data = nullptr;
    size_t m_size = 0;
    size_t m_capacity = 0;
    bool m_mapped = false;
};

} // namespace pz
