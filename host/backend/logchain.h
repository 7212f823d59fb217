#pragma once

#include "platform/core/result.h"

#include <QString>

#include <array>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

struct sqlite3;

/**
 * The operation log's hash chain, the same in both services. Each entry's vc_hash is the
 * SHA-256 (lowercase hex) of the previous entry's hash (32 zero bytes before the first entry)
 * followed by the entry's canonical content: every other column of the row, in the order of
 * LogChain::Columns, each as a 4-byte big-endian length and its UTF-8 text (integers in
 * decimal), a Null as the length 0xFFFFFFFF and nothing after it. An entry changed, removed or
 * moved to another place no longer matches the hash the next one was made from.
 */
namespace LogChain {

/** The columns of an entry's canonical content, in their order (all of oper_log but vc_hash). */
inline constexpr std::array<const char *, 9> Columns{"l_id",      "vc_kind",   "l_record",
                                                     "vc_action", "vc_user",   "d_time",
                                                     "vc_note",   "vc_reason", "vc_values"};

constexpr std::size_t DigestSize = 32;
using Digest = std::array<unsigned char, DigestSize>;

/** One column's text; nullopt for Null. */
using Field = std::optional<std::string_view>;

/** Appends the canonical content of an entry's fields (in the order of Columns) to `out`. */
void appendCanonical(std::string &out, std::span<const Field> fields);

/** Lowercase hex of a digest, and a digest of 64 hex digits (false for anything else). */
std::string toHex(const Digest &digest);
bool fromHex(std::string_view hex, Digest &digest);

/** Hashes entries; keeps its OpenSSL context between them. */
class Hasher
{
public:
    Hasher();
    ~Hasher();
    Hasher(const Hasher &) = delete;
    Hasher &operator=(const Hasher &) = delete;
    /** SHA-256 of `previous` followed by `canonical`; false when OpenSSL fails. */
    bool hash(const Digest &previous, std::string_view canonical, Digest &out);

private:
    struct Private;
    std::unique_ptr<Private> d;
};

/** What a walk of the chain found. */
struct Report
{
    qint64 entries = 0;     // entries that matched, from the first
    QString headHash;       // the last matching entry's hash; empty when none
    bool intact = true;     // every entry matched
    qint64 badEntry = 0;    // l_id of the first entry that does not match
    qint64 entryBefore = 0; // l_id of the entry read before it; 0 when it is the first
};

/** Walks the entries in the order of l_id, stopping at the first that does not match. */
class Walker
{
public:
    /** Takes the next entry; false when it does not match (the report says which). */
    bool add(qint64 id, std::span<const Field> fields, std::string_view storedHash);
    /** What the walk found so far, with the head hash of the entries that matched. */
    Report report() const;

private:
    Hasher m_hasher;
    Digest m_previous{};
    qint64 m_previousId = 0;
    std::string m_canonical;
    Report m_report;
};

/** A report as a line for the person who asked: the length and head hash of a whole chain, or
    the first entry that does not match. */
QString describe(const Report &report);

/** Walks the log of an embedded database. Fails only when it cannot be read. */
Result<Report> verifySqlite(sqlite3 *db);

} // namespace LogChain
