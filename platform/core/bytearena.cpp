/*
 * Keeps one growing block, on the heap or, on Linux from kMapFrom bytes on, in an anonymous
 * mapping; m_mapped says which and so how it is freed. grow(), reserve() and the heap case of
 * shrink() go through resizeBlock(), which changes the fields only once the new block is there.
 * For a mapping, m_capacity is the page-rounded length that munmap and mremap need.
 */
#include "bytearena.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#ifdef __linux__
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace pz {

namespace {

#ifdef __linux__
constexpr size_t kMapFrom = size_t(1) << 20;

size_t pageSize()
{
    static const size_t page = size_t(sysconf(_SC_PAGESIZE));
    return page;
}

size_t roundToPage(size_t n)
{
    const size_t page = pageSize();
    // With pages of 4096 bytes, 5000 gives 9095 / 4096 = 2 pages, so 8192.
    return (n + page - 1) / page * page;
}
#endif

} // namespace

ByteArena::~ByteArena()
{
    release();
}

ByteArena::ByteArena(ByteArena &&other) noexcept
    : m_data(std::exchange(other.m_data, nullptr)), m_size(std::exchange(other.m_size, 0)),
      m_capacity(std::exchange(other.m_capacity, 0)), m_mapped(std::exchange(other.m_mapped, false))
{}

ByteArena &ByteArena::operator=(ByteArena &&other) noexcept
{
    if (this != &other) {
        release();
        m_data = std::exchange(other.m_data, nullptr);
        m_size = std::exchange(other.m_size, 0);
        m_capacity = std::exchange(other.m_capacity, 0);
        m_mapped = std::exchange(other.m_mapped, false);
    }
    return *this;
}

void ByteArena::release()
{
#ifdef __linux__
    if (m_mapped) {
        munmap(m_data, m_capacity);
        m_data = nullptr;
        m_capacity = m_size = 0;
        m_mapped = false;
        return;
    }
#endif
    std::free(m_data);
    m_data = nullptr;
    m_capacity = m_size = 0;
}

// Moves the block to `capacity` bytes (at least size()), keeping its bytes; false when the
// system refuses, the block as it was.
bool ByteArena::resizeBlock(size_t capacity)
{
#ifdef __linux__
    if (capacity >= kMapFrom) {
        capacity = roundToPage(capacity);
        void *block = MAP_FAILED;
        if (m_mapped) {
            block = mremap(m_data, m_capacity, capacity, MREMAP_MAYMOVE);
        } else {
            block = mmap(nullptr, capacity, PROT_READ | PROT_WRITE,
                         MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
            // The heap block is freed only after its bytes are in the new mapping, so a refusal
            // leaves it usable.
            if (block != MAP_FAILED && m_size != 0)
                std::memcpy(block, m_data, m_size);
            if (block != MAP_FAILED)
                std::free(m_data);
        }
        if (block == MAP_FAILED)
            return false;
        m_data = static_cast<char *>(block);
        m_capacity = capacity;
        m_mapped = true;
        return true;
    }
    // Reached after shrink() left a small mapping: 8192 bytes double to 16384, still below
    // kMapFrom.
    if (m_mapped) { // back to the heap: a block this small is copied in no time
        char *block = static_cast<char *>(std::malloc(capacity ? capacity : 1));
        if (!block)
            return false;
        std::memcpy(block, m_data, m_size);
        munmap(m_data, m_capacity);
        m_data = block;
        m_capacity = capacity;
        m_mapped = false;
        return true;
    }
#endif
    // At least one byte is asked for: realloc to size zero may free the block and return null,
    // which would pass for a refusal.
    char *block = static_cast<char *>(std::realloc(m_data, capacity ? capacity : 1));
    if (!block)
        return false;
    m_data = block;
    m_capacity = capacity;
    return true;
}

void ByteArena::reserve(size_t bytes)
{
    if (bytes > m_capacity)
        resizeBlock(bytes);
}

void ByteArena::grow(size_t needed)
{
    const size_t doubled = m_capacity > (size_t(-1) >> 1) ? size_t(-1) : 2 * m_capacity;
    // Capacity 100 with 130 needed asks for 200; an empty arena needing 5 asks for 64. If that is
    // refused, the bare need is tried before throwing.
    if (!resizeBlock(std::max(needed, std::max<size_t>(doubled, 64))) && !resizeBlock(needed))
        throw std::bad_alloc();
}

void ByteArena::shrink()
{
    if (m_size == 0) {
        release();
        return;
    }
#ifdef __linux__
    if (m_mapped) {
        const size_t kept = roundToPage(m_size);
        // Without MREMAP_MAYMOVE the block keeps its address; a failure just leaves the capacity
        // as it was.
        if (kept < m_capacity && mremap(m_data, m_capacity, kept, 0) != MAP_FAILED)
            m_capacity = kept;
        return;
    }
#endif
    if (m_size < m_capacity)
        resizeBlock(m_size);
}

} // namespace pz
