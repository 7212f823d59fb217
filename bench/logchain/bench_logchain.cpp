// Speed of walking the operation log's hash chain, as the administrator waits for
// `tavrel-host --verify-log`: the database opened as the command opens it and every entry read
// and hashed (LogChain::verifySqlite), against hashing the same bytes (each entry's canonical
// content after the previous hash, already in memory) in a bare loop of OpenSSL's SHA-256.
// The entries are 1,000,000 of the log's usual mix: confirms and verifications with a note,
// edits with the record's values as JSON, undos with a reason. --smoke runs 2,000 once.

#include "host/backend/logchain.h"
#include "host/backend/sqlitebusinessservice.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <openssl/evp.h>
#include <sqlite3.h>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// High-water mark of the process's resident memory. Linux reports ru_maxrss in KiB, hence the
// division by 1024. The figure never falls, so a later reading includes everything before it.
double peakMegabytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

/** The entries, each as its columns' texts (empty optional: Null). */
struct Entry
{
    std::array<std::string, LogChain::Columns.size()> text;
    // Takes precedence over text: makeEntry fills the text of some columns that it also marks
    // null, so check this flag before using the text.
    std::array<bool, LogChain::Columns.size()> null{};
};

// Builds an entry from its id alone, so the baseline can regenerate exactly what was inserted. Id
// 7, for example, gives kind 3 (undo), "tavrel", record 8, user 1001, time 2026-08-08T15:07:00,
// with a note and a reason but null values.
Entry makeEntry(long long id)
{
    static const char *const actions[] = {"edit-pending", "confirm", "verify-confirm", "undo"};
    Entry e;
    const int kind = int(id % 4);
    e.text[0] = std::to_string(id);
    e.text[1] = id % 3 == 0 ? "wbjysj" : "tavrel";
    e.text[2] = std::to_string(1 + id % 100000);
    e.text[3] = actions[kind];
    e.text[4] = id % 2 ? "1001" : "1002";
    char time[32];
    // The day stays within 1 to 28, so the date exists in whichever month comes up; the hour runs
    // from 8 to 17.
    std::snprintf(time, sizeof time, "2026-%02lld-%02lldT%02lld:%02lld:%02lld", 1 + id % 12,
                  1 + id % 28, 8 + id % 10, id % 60, (id / 60) % 60);
    e.text[5] = time;
    // By kind, the note is set for 2 and 3, the reason only for 3, and the JSON values only for 0.
    e.null[6] = kind == 0 || kind == 1;
    e.text[6] = kind == 3 ? "修改" : "1001";
    e.null[7] = kind != 3;
    e.text[7] = "数据错误";
    e.null[8] = kind != 0;
    e.text[8] = "{\"l_id\":" + e.text[2]
                + ",\"l_ztbh\":101,\"d_hqrq\":\"2026-12-21T00:00:00\",\"l_zqnm\":"
                  "17,\"vc_zqdm\":\"510017\",\"vc_zqjc\":\"证券十七\",\"en_xnjz\":1.234567891,"
                  "\"en_feye\":1000000.5,\"vc_wbjjzh\":\"WB00001234\",\"vc_wbkhmc\":\"机构客户"
                  "12号\",\"vc_wbjjdm\":\"OF00123\",\"vc_wbjjmc\":\"外部基金123期\"}";
    return e;
}

// The fields are views into e's strings, which must outlive the appendCanonical call. A null
// column keeps its default-constructed field, which keeps it distinct from an empty text.
std::string canonicalOf(const Entry &e)
{
    std::array<LogChain::Field, LogChain::Columns.size()> fields;
    for (std::size_t c = 0; c < fields.size(); ++c) {
        if (!e.null[c])
            fields[c] = std::string_view(e.text[c]);
    }
    std::string out;
    LogChain::appendCanonical(out, fields);
    return out;
}

} // namespace

// NOLINTNEXTLINE(readability-function-size): set-up, the two timed runs and the report in order
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    bool smoke = false;
    for (int i = 1; i < argc; ++i)
        smoke = smoke || std::strcmp(argv[i], "--smoke") == 0;
    const long long entries = smoke ? 2000 : 1000000;
    const int runs = smoke ? 1 : 3;

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("tavrel.db"));
    {
        // The inner scope destroys this service before the timed runs open the same file again.
        SqliteBusinessService service;
        SqliteOpenOptions options;
        options.demoRows = 0;
        options.iniFile = dir.filePath(QStringLiteral("tavrel.ini"));
        if (const Result<void> opened = service.open(path, options); !opened) {
            std::fprintf(stderr, "open: %s\n", qPrintable(opened.error()));
            return 1;
        }
        // The log as the service would have written it, in one transaction (untimed).
        sqlite3 *db = service.nativeHandle();
        // Without an explicit transaction SQLite would commit after each INSERT, making the set-up
        // of a million rows very slow.
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        sqlite3_stmt *insert = nullptr;
        sqlite3_prepare_v2(db,
                           "INSERT INTO oper_log (l_id, vc_kind, l_record, vc_action, vc_user, "
                           "d_time, vc_note, vc_reason, vc_values, vc_hash) VALUES (?1, ?2, ?3, "
                           "?4, ?5, ?6, ?7, ?8, ?9, ?10)",
                           -1, &insert, nullptr);
        LogChain::Hasher hasher;
        LogChain::Digest previous{};
        for (long long id = 1; id <= entries; ++id) {
            const Entry e = makeEntry(id);
            // previous is both input and output: it goes in as the hash of the entry before and
            // comes out as this entry's, ready for the next round.
            if (!hasher.hash(previous, canonicalOf(e), previous))
                return 1;
            // Columns count from 0 and SQL parameters from 1, so text[0] goes to ?1 and text[8] to
            // ?9; ?10 is left for the hash.
            for (int c = 0; c < int(e.text.size()); ++c) {
                // Nulls are bound explicitly because sqlite3_reset keeps the bindings: the reason
                // of undo entry 3 would otherwise be written again with entry 4.
                if (e.null[std::size_t(c)])
                    sqlite3_bind_null(insert, c + 1);
                else
                    sqlite3_bind_text(insert, c + 1, e.text[std::size_t(c)].data(),
                                      int(e.text[std::size_t(c)].size()), SQLITE_TRANSIENT);
            }
            const std::string hex = LogChain::toHex(previous);
            sqlite3_bind_text(insert, 10, hex.data(), int(hex.size()), SQLITE_TRANSIENT);
            if (sqlite3_step(insert) != SQLITE_DONE) {
                std::fprintf(stderr, "insert: %s\n", sqlite3_errmsg(db));
                return 1;
            }
            sqlite3_reset(insert);
        }
        // The statement belongs to the service's connection, so it is finalized before the service
        // goes out of scope.
        sqlite3_finalize(insert);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    }

    // What the command does: open the database, walk the chain.
    double verifyMs = 1e300;
    LogChain::Report report;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer timer;
        timer.start();
        SqliteBusinessService service;
        SqliteOpenOptions options;
        options.createIfMissing = false;
        options.iniFile = dir.filePath(QStringLiteral("tavrel.ini"));
        if (const Result<void> opened = service.open(path, options); !opened)
            return 1;
        const Result<LogChain::Report> walked = LogChain::verifySqlite(service.nativeHandle());
        // Read before the checks and before the service is destroyed, so neither they nor the
        // closing count.
        verifyMs = std::min(verifyMs, double(timer.nsecsElapsed()) / 1e6);
        // The count is compared as well, so that a walk over fewer entries cannot pass as a fast
        // one.
        if (!walked || !walked.value().intact || walked.value().entries != entries) {
            std::fprintf(stderr, "the walk did not find the whole chain\n");
            return 1;
        }
        report = walked.value();
    }
    // Taken before the baseline fills its vectors, since the peak cannot go down again. It does
    // include the untimed set-up.
    const double verifyPeak = peakMegabytes();

    // For the reading's share: stepping the same SELECT and touching every column's text.
    double readMs = 1e300;
    {
        // This connection is opened once, outside the timer, so the figure covers only preparing,
        // stepping and finalizing.
        sqlite3 *db = nullptr;
        sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
        for (int run = 0; run < runs; ++run) {
            QElapsedTimer timer;
            timer.start();
            sqlite3_stmt *stmt = nullptr;
            sqlite3_prepare_v2(db,
                               "SELECT l_id, vc_kind, l_record, vc_action, vc_user, d_time, "
                               "vc_note, vc_reason, vc_values, vc_hash FROM oper_log ORDER BY l_id",
                               -1, &stmt, nullptr);
            long long touched = 0;
            while (sqlite3_step(stmt) == SQLITE_ROW) {
                for (int c = 0; c < 10; ++c) {
                    // The text is asked for first: that converts an integer column to text, and
                    // sqlite3_column_bytes then gives the length of that text.
                    sqlite3_column_text(stmt, c);
                    touched += sqlite3_column_bytes(stmt, c);
                }
            }
            sqlite3_finalize(stmt);
            readMs = std::min(readMs, double(timer.nsecsElapsed()) / 1e6);
            // Also catches a failed open or prepare, where no row is stepped and the time would be
            // meaningless.
            if (touched == 0)
                return 1;
        }
        sqlite3_close(db);
    }

    // Baseline: the same bytes, in memory, through SHA-256 in a bare loop.
    std::vector<std::string> canonical;
    canonical.reserve(std::size_t(entries));
    // The expected digest of entry id is at index id - 1. They are computed before the timer
    // starts, so the loop below only hashes and compares.
    std::vector<LogChain::Digest> stored(static_cast<std::size_t>(entries));
    long long bytes = 0;
    {
        LogChain::Hasher hasher;
        LogChain::Digest previous{};
        for (long long id = 1; id <= entries; ++id) {
            canonical.push_back(canonicalOf(makeEntry(id)));
            // Each hash covers the 32 bytes of the previous digest plus the content; the sum only
            // feeds the printed megabytes.
            bytes += 32 + qint64(canonical.back().size());
            hasher.hash(previous, canonical.back(), previous);
            stored[std::size_t(id - 1)] = previous;
        }
    }
    // Fetched once and reused, so that looking up the algorithm is not part of each round.
    EVP_MD *md = EVP_MD_fetch(nullptr, "SHA256", nullptr);
    EVP_MD_CTX *ctx = EVP_MD_CTX_new();
    double bareMs = 1e300;
    long long matched = 0;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer timer;
        timer.start();
        // Restarted for each run, so the check after the loop sees the last run's count, not a
        // sum.
        matched = 0;
        LogChain::Digest previous{};
        LogChain::Digest out;
        unsigned int size = 0;
        for (std::size_t i = 0; i < canonical.size(); ++i) {
            EVP_DigestInit_ex(ctx, md, nullptr);
            EVP_DigestUpdate(ctx, previous.data(), previous.size());
            EVP_DigestUpdate(ctx, canonical[i].data(), canonical[i].size());
            EVP_DigestFinal_ex(ctx, out.data(), &size);
            matched += out == stored[i];
            // Continues from the stored digest, not from out, so one wrong hash counts as one
            // mismatch instead of spoiling all that follow.
            previous = stored[i];
        }
        bareMs = std::min(bareMs, double(timer.nsecsElapsed()) / 1e6);
    }
    EVP_MD_CTX_free(ctx);
    EVP_MD_free(md);
    // A mismatch means the loop did not hash what the log's chain hashes, and the ratio would
    // compare different work.
    if (matched != entries) {
        std::fprintf(stderr, "the bare loop matched %lld of %lld\n", matched, entries);
        return 1;
    }

    std::printf("bench_logchain (%lld entries, %.1f MB hashed, best of %d)%s\n", entries,
                double(bytes) / 1e6, runs,
                smoke ? " - smoke run: fixed costs dominate, the goal is for 1000000" : "");
    // The ratio divides the fastest verification by the fastest bare loop: 600 ms against 400 ms
    // prints 1.50. The goal is only printed; exceeding it does not change the exit code.
    std::printf("  --verify-log (open + walk): %.1f ms; bare SHA-256 loop over the same bytes: "
                "%.1f ms; ratio %.2f (goal <= 2)\n",
                verifyMs, bareMs, verifyMs / bareMs);
    std::printf("  (stepping the same SELECT alone, every column read: %.1f ms)\n", readMs);
    std::printf("  peak memory: %.1f MB after the walk, %.1f MB with the baseline's bytes in "
                "memory\n",
                verifyPeak, peakMegabytes());
    std::printf("  head hash %s\n", qPrintable(report.headHash));
    return 0;
}
