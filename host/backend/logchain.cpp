/*
 * Recomputes the operation log's hash chain and reports the first entry that breaks it.
 * verifySqlite reads the rows in l_id order and hands each one's nine field texts and stored hash
 * to Walker::add. That method serialises the fields with appendCanonical, hashes them behind the
 * previous digest through Hasher, and compares the result with the stored hash. A match moves the
 * walker's previous digest and id forward, while a mismatch ends the walk. Entries must be added
 * in chain order, since each digest is an input to the next.
 */
#include "logchain.h"

#include <openssl/evp.h>
#include <sqlite3.h>

namespace LogChain {

namespace {

constexpr char HexDigits[] = "0123456789abcdef";

// Uppercase digits give -1, so a hash stored in uppercase hex does not parse and its entry counts
// as not matching.
int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// Shifting fixes the byte order whatever the machine: a length of 300 becomes the bytes 00 00 01
// 2C.
void appendLength(std::string &out, std::uint32_t length)
{
    out.push_back(static_cast<char>((length >> 24) & 0xFF));
    out.push_back(static_cast<char>((length >> 16) & 0xFF));
    out.push_back(static_cast<char>((length >> 8) & 0xFF));
    out.push_back(static_cast<char>(length & 0xFF));
}

} // namespace

void appendCanonical(std::string &out, std::span<const Field> fields)
{
    for (const Field &field : fields) {
        // Null gets a length of its own because an empty text is written as length 0; swapping one
        // for the other therefore changes the hash.
        if (!field) {
            appendLength(out, 0xFFFFFFFFU);
            continue;
        }
        // The length in front keeps field borders in the hash: "ab","c" and "a","bc" would
        // otherwise give the same bytes.
        appendLength(out, static_cast<std::uint32_t>(field->size()));
        out.append(*field);
    }
}

std::string toHex(const Digest &digest)
{
    std::string hex(DigestSize * 2, '0');
    for (std::size_t i = 0; i < DigestSize; ++i) {
        // The high half of the byte comes first, so 0xA7 becomes "a7", the order fromHex reads
        // back.
        hex[2 * i] = HexDigits[digest[i] >> 4];
        hex[2 * i + 1] = HexDigits[digest[i] & 0x0F];
    }
    return hex;
}

// Fills the digest as it parses, so after a false return it may be partly written and must not be
// used.
bool fromHex(std::string_view hex, Digest &digest)
{
    if (hex.size() != DigestSize * 2)
        return false;
    for (std::size_t i = 0; i < DigestSize; ++i) {
        const int high = hexValue(hex[2 * i]);
        const int low = hexValue(hex[2 * i + 1]);
        if (high < 0 || low < 0)
            return false;
        digest[i] = static_cast<unsigned char>(high * 16 + low);
    }
    return true;
}

// Holds the fetched algorithm and the context for the hasher's lifetime. Either may be null after
// a failed allocation, which hash() checks before use; the OpenSSL free functions accept null.
struct Hasher::Private
{
    EVP_MD *md = EVP_MD_fetch(nullptr, "SHA256", nullptr);
    EVP_MD_CTX *ctx = EVP_MD_CTX_new();
    ~Private()
    {
        EVP_MD_CTX_free(ctx);
        EVP_MD_free(md);
    }
    Private() = default;
    Private(const Private &) = delete;
    Private &operator=(const Private &) = delete;
};

Hasher::Hasher() : d(std::make_unique<Private>()) {}

Hasher::~Hasher() = default;

bool Hasher::hash(const Digest &previous, std::string_view canonical, Digest &out)
{
    unsigned int size = 0;
    // The init call resets the context, which lets one context serve entry after entry.
    return d->md && d->ctx && EVP_DigestInit_ex(d->ctx, d->md, nullptr) == 1
           && EVP_DigestUpdate(d->ctx, previous.data(), previous.size()) == 1
           && EVP_DigestUpdate(d->ctx, canonical.data(), canonical.size()) == 1
           && EVP_DigestFinal_ex(d->ctx, out.data(), &size) == 1 && size == DigestSize;
}

bool Walker::add(qint64 id, std::span<const Field> fields, std::string_view storedHash)
{
    m_canonical.clear();
    appendCanonical(m_canonical, fields);
    Digest computed;
    Digest stored;
    const bool matches = m_hasher.hash(m_previous, m_canonical, computed)
                         && fromHex(storedHash, stored) && stored == computed;
    if (!matches) {
        m_report.intact = false;
        m_report.badEntry = id;
        m_report.entryBefore = m_previousId;
        return false;
    }
    // Reached on a match alone, so after a mismatch these two still describe the last good entry.
    m_previous = stored;
    m_previousId = id;
    ++m_report.entries;
    return true;
}

Report Walker::report() const
{
    Report report = m_report;
    if (report.entries > 0)
        report.headHash = QString::fromStdString(toHex(m_previous));
    return report;
}

QString describe(const Report &report)
{
    if (report.intact) {
        return QStringLiteral("the operation log is intact: %1 entries, head hash %2")
            .arg(report.entries)
            .arg(report.entries ? report.headHash : QStringLiteral("(none)"));
    }
    const QString after
        = report.entryBefore
              ? QStringLiteral("the entry read before it is l_id %1").arg(report.entryBefore)
              : QStringLiteral("it is the first entry read");
    return QStringLiteral("the operation log does not match at entry l_id %1 (%2): that entry "
                          "was changed, or one before it was removed or moved; %3 entries "
                          "before it match")
        .arg(report.badEntry)
        .arg(after)
        .arg(report.entries);
}

Result<Report> verifySqlite(sqlite3 *db)
{
    // The first nine columns must stay in the order of Columns, because they are hashed by
    // position; vc_hash follows at index 9.
    static const char Sql[] = "SELECT l_id, vc_kind, l_record, vc_action, vc_user, d_time, "
                              "vc_note, vc_reason, vc_values, vc_hash FROM oper_log ORDER BY l_id";
    sqlite3_stmt *stmt = nullptr;
    if (sqlite3_prepare_v2(db, Sql, -1, &stmt, nullptr) != SQLITE_OK) {
        return Result<Report>::failure(
            QStringLiteral("无法读取操作日志：%1").arg(QString::fromUtf8(sqlite3_errmsg(db))));
    }
    Walker walker;
    std::array<Field, Columns.size()> fields;
    int rc = SQLITE_ROW;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        for (int c = 0; c < static_cast<int>(Columns.size()); ++c) {
            if (sqlite3_column_type(stmt, c) == SQLITE_NULL) {
                fields[c].reset();
                continue;
            }
            // The text is fetched before its byte count because sqlite3_column_text may convert
            // the value, such as an integer to decimal digits. The views stay valid until the next
            // step, and add() is done with them by then.
            const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(stmt, c));
            fields[c].emplace(text, static_cast<std::size_t>(sqlite3_column_bytes(stmt, c)));
        }
        const auto *hash = reinterpret_cast<const char *>(sqlite3_column_text(stmt, 9));
        const std::string_view stored(hash ? hash : "",
                                      static_cast<std::size_t>(sqlite3_column_bytes(stmt, 9)));
        if (!walker.add(sqlite3_column_int64(stmt, 0), fields, stored)) {
            // A mismatch is a finding, not a read error: this lets the check after the loop return
            // the report.
            rc = SQLITE_DONE;
            break;
        }
    }
    sqlite3_finalize(stmt);
    if (rc != SQLITE_DONE) {
        return Result<Report>::failure(
            QStringLiteral("无法读取操作日志：%1").arg(QString::fromUtf8(sqlite3_errmsg(db))));
    }
    return walker.report();
}

} // namespace LogChain
