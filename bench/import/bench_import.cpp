// The import of records from files, end to end, against the tightest plain form of the same work
// in the same run (100,000 rows of the virtual NAV fields):
//  - reading an .xlsx written by libxlsxwriter, against opening it with libzip and pugixml and
//    only walking the cell texts;
//  - reading a CSV of the same rows, against reading the file and splitting it at every comma
//    and line end, with no quoting rules;
//  - the preview (every row judged), against the reading of the .xlsx;
//  - importing the rows through the embedded service, against a bare INSERT of the same rows in
//    one transaction into a table of the same layout and indexes (sqlite3 API);
//  - importing them through the PostgreSQL service, against COPY of the same rows into a table
//    of the same layout and indexes (libpq); skipped with a line without a server.
// Each line gives the peak memory of the process during that work. --smoke runs a small input
// once, so that ctest keeps the program working; --no-pg leaves the PostgreSQL part out.

#include "bench/core/benchutil.h"
#include "host/backend/sqlitebusinessservice.h"
#ifdef TAVREL_BENCH_PG
#include "host/pgservice/pgbusinessservice.h"
#include "host/pgservice/tests/pgtestserver.h"
#endif
#include "import/core/importfile.h"
#include "import/core/importmapping.h"
#include "import/core/importrows.h"
#include "platform/core/business.h"

#include <QCoreApplication>
#include <QDate>
#include <QFile>
#include <QTemporaryDir>

#ifdef TAVREL_BENCH_PG
#include <libpq-fe.h>
#endif
#include <pugixml.hpp>
#include <sqlite3.h>
#include <xlsxwriter.h>
#include <zip.h>

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace {

/** The process's peak resident memory since the last resetPeak(), in KiB. */
long peakKiB()
{
    // The line reads like "VmHWM:    5120 kB", which gives 5120. The result is -1 when the file
    // cannot be opened or has no such line, and the report then prints that -1 as the peak.
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return -1;
}

/** Starts a new peak at the memory in use now. */
void resetPeak()
{
    // Writing 5 makes the kernel set VmHWM back to the current resident size. Where the file
    // cannot be opened nothing changes, and the next peakKiB() still carries the peak of earlier
    // work.
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

/** One row of the file as the benchmark knows it. */
struct NavRow
{
    // The ids go straight into the bare INSERT and COPY. The files carry only the codes, so the
    // import has to get from code to id through the lookups.
    qint64 accountSet;
    std::string accountCode;
    qint64 security;
    std::string securityCode;
    // Not a column of the files; only the bare INSERT and COPY store it.
    std::string securityName;
    QDate date;
    std::string nav;    // decimal text, 4 decimals
    std::string shares; // decimal text, 2 decimals
    std::string account;
    std::string fund;
};

// An account set or a security: the key the tables refer to, the code written to the files, and a
// name that may be empty.
struct Ref
{
    qint64 id;
    std::string code;
    std::string name;
};

// The query must give id, code and name in that order, and the code must not be NULL, since a
// std::string is built from it directly. A NULL name becomes an empty one. The texts are copied
// into the Ref at once because SQLite's pointers last only until the next step.
std::vector<Ref> refs(sqlite3 *db, const char *sql)
{
    std::vector<Ref> out;
    sqlite3_stmt *stmt = nullptr;
    sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr);
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        const auto *name = reinterpret_cast<const char *>(sqlite3_column_text(stmt, 2));
        out.push_back({sqlite3_column_int64(stmt, 0),
                       reinterpret_cast<const char *>(sqlite3_column_text(stmt, 1)),
                       name ? name : ""});
    }
    sqlite3_finalize(stmt);
    return out;
}

// Makes the same rows on every run from the index alone. Both lists must hold something, as their
// sizes are divisors; main checks that before the call.
std::vector<NavRow> makeRows(int n, const std::vector<Ref> &sets,
                             const std::vector<Ref> &securities)
{
    std::vector<NavRow> rows;
    rows.reserve(size_t(n));
    const QDate first(2020, 1, 1);
    // The account set changes with each row, the security after a round of all sets, the date
    // after a round of all pairs, so no set, security and date come together twice. With 3 sets
    // and 4 securities there are 12 pairs: row 13 gets set 1, security 0 (13 / 3 = 4, 4 % 4 = 0)
    // and 2020-01-02.
    const size_t pairs = sets.size() * securities.size();
    for (int i = 0; i < n; ++i) {
        const Ref &set = sets[size_t(i) % sets.size()];
        const Ref &security = securities[(size_t(i) / sets.size()) % securities.size()];
        char nav[32], shares[32];
        // Row 5 gets the NAV "3.0185" (1 + 5 % 3, 5 * 37 padded to four digits) and, below, the
        // shares "100005.05". Both stay text so that units() can scale them without going through
        // a double.
        std::snprintf(nav, sizeof nav, "%d.%04d", 1 + i % 3, (i * 37) % 10000);
        std::snprintf(shares, sizeof shares, "%d.%02d", 100000 + i, i % 100);
        rows.push_back({set.id, set.code, security.id, security.code, security.name,
                        first.addDays(qint64(size_t(i) / pairs)), nav, shares,
                        "WB" + std::to_string(100000 + i % 5000),
                        "OF" + std::to_string(200000 + i % 700)});
    }
    return rows;
}

// Both writers put the cells of a row in this order and loop over 7 headers, so a column added
// here needs a cell in writeXlsx and writeCsv and a new count in both loops.
const char *const Headers[]
    = {"账套", "证券代码", "行情日期", "虚拟净值", "份额余额", "外部基金账号", "外部基金代码"};

// Strings go to the workbook's shared string table and the only sheet becomes sheet1.xml, the two
// parts bareXlsx walks. A change to how the workbook is written has to keep those two in place.
bool writeXlsx(const QString &path, const std::vector<NavRow> &rows)
{
    const QByteArray name = path.toUtf8();
    lxw_workbook *wb = workbook_new(name.constData());
    lxw_worksheet *ws = workbook_add_worksheet(wb, "净值");
    lxw_format *date = workbook_add_format(wb);
    format_set_num_format(date, "yyyy-mm-dd");
    for (int c = 0; c < 7; ++c)
        worksheet_write_string(ws, 0, lxw_col_t(c), Headers[c], nullptr);
    for (size_t i = 0; i < rows.size(); ++i) {
        const NavRow &r = rows[i];
        const auto row = lxw_row_t(i + 1);
        worksheet_write_string(ws, row, 0, r.accountCode.c_str(), nullptr);
        worksheet_write_string(ws, row, 1, r.securityCode.c_str(), nullptr);
        lxw_datetime dt{r.date.year(), r.date.month(), r.date.day(), 0, 0, 0};
        // A date cell is stored as a plain day number; only the number format made above marks it
        // as a date to whoever reads the file.
        worksheet_write_datetime(ws, row, 2, &dt, date);
        worksheet_write_number(ws, row, 3, std::stod(r.nav), nullptr);
        worksheet_write_number(ws, row, 4, std::stod(r.shares), nullptr);
        worksheet_write_string(ws, row, 5, r.account.c_str(), nullptr);
        worksheet_write_string(ws, row, 6, r.fund.c_str(), nullptr);
    }
    // The file is written here, not by the calls above, so this is where a full disk or a bad path
    // shows. It also frees the workbook with its sheet and format.
    return workbook_close(wb) == LXW_NO_ERROR;
}

// Nothing is quoted, so a split at every comma finds 7 fields a line only as long as no code holds
// a comma, a quote or a line break.
bool writeCsv(const QString &path, const std::vector<NavRow> &rows)
{
    std::string text;
    for (int c = 0; c < 7; ++c)
        text += std::string(c ? "," : "") + Headers[c];
    text += "\r\n";
    for (const NavRow &r : rows)
        text += r.accountCode + ',' + r.securityCode + ','
                + r.date.toString(u"yyyy-MM-dd").toStdString() + ',' + r.nav + ',' + r.shares + ','
                + r.account + ',' + r.fund + "\r\n";
    QFile f(path);
    // The size written is compared with the size of the text, so a short write counts as a failure
    // too.
    return f.open(QIODevice::WriteOnly)
           && f.write(text.data(), qint64(text.size())) == qint64(text.size());
}

// A file that cannot be opened gives the same empty array as an empty file.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

/** One part of a zip, inflated. */
std::string inflate(zip_t *z, const char *name)
{
    zip_stat_t st;
    if (zip_stat(z, name, 0, &st) != 0)
        return {};
    // The entry's size is the inflated one, so the string is allocated once and filled by a single
    // read.
    std::string out(size_t(st.size), '\0');
    zip_file_t *f = zip_fopen(z, name, 0);
    if (!f)
        return {};
    zip_fread(f, out.data(), st.size);
    zip_fclose(f);
    return out;
}

/** The bare loop: the file read, the shared strings and the sheet inflated and parsed, every
    cell's text walked. The count of cells, with the bytes of their texts folded in. */
long long bareXlsx(const QString &path, long long &cells)
{
    const QByteArray bytes = readAll(path);
    zip_error_t error;
    zip_error_init(&error);
    // The 0 leaves the buffer with the caller: libzip neither copies nor frees it, so `bytes` has
    // to live until the archive is discarded below.
    zip_source_t *source
        = zip_source_buffer_create(bytes.constData(), zip_uint64_t(bytes.size()), 0, &error);
    zip_t *z = zip_open_from_source(source, ZIP_RDONLY, &error);
    long long textBytes = 0;
    cells = 0;
    for (const char *part : {"xl/sharedStrings.xml", "xl/worksheets/sheet1.xml"}) {
        std::string xml = inflate(z, part);
        pugi::xml_document doc;
        // pugixml parses inside the string and its nodes point into it. `xml` is declared before
        // `doc` so that it is destroyed after it.
        doc.load_buffer_inplace(xml.data(), xml.size());
        // The fourth character tells the parts apart: 's' in "xl/sharedStrings.xml", 'w' in
        // "xl/worksheets/sheet1.xml".
        if (part[3] == 's') {
            for (pugi::xml_node si : doc.child("sst").children("si"))
                textBytes += qlonglong(std::strlen(si.child("t").child_value()));
            continue;
        }
        for (pugi::xml_node row : doc.child("worksheet").child("sheetData").children("row"))
            for (pugi::xml_node c : row.children("c")) {
                // For a string cell, v holds the index into the shared strings, so its digits are
                // counted here and the text itself once in the part before. A missing node gives
                // an empty string, not null, so strlen can take it.
                textBytes += qlonglong(std::strlen(c.child("v").child_value()));
                ++cells;
            }
    }
    // Closes the archive without writing anything back and frees the source with it.
    zip_discard(z);
    zip_error_fini(&error);
    // main adds this to the checksum it prints, which keeps the compiler from dropping the walk.
    // The cell count goes out through `cells`, header row included: 2,000 rows of 7 columns give
    // 14,007.
    return textBytes;
}

/** The bare split: the file read, each line cut at every comma, the fields kept as views. */
long long bareCsv(const QString &path, long long &fields)
{
    const QByteArray bytes = readAll(path);
    std::vector<std::string_view> row;
    std::vector<std::vector<std::string_view>> rows;
    const char *p = bytes.constData(), *end = p + bytes.size();
    long long textBytes = 0;
    fields = 0;
    while (p < end) {
        const char *eol = static_cast<const char *>(std::memchr(p, '\n', size_t(end - p)));
        if (!eol)
            eol = end;
        // Drops the '\r' of a CRLF line end, so that it does not count as a byte of the last
        // field.
        const char *lineEnd = eol > p && eol[-1] == '\r' ? eol - 1 : eol;
        row.clear();
        // Ends at the field that has no comma after it, so there is one field more than commas:
        // "a,,b" gives "a", "" and "b", a trailing comma gives an empty last field, and an empty
        // line gives one empty field.
        for (const char *f = p;;) {
            const char *comma = static_cast<const char *>(std::memchr(f, ',', size_t(lineEnd - f)));
            const char *fieldEnd = comma ? comma : lineEnd;
            row.emplace_back(f, size_t(fieldEnd - f));
            textBytes += fieldEnd - f;
            if (!comma)
                break;
            f = comma + 1;
        }
        fields += qlonglong(row.size());
        // Copies the views and leaves `row` its capacity for the next line. The views point into
        // `bytes`, which is declared earlier and so outlives them.
        rows.push_back(row);
        p = eol + 1;
    }
    return textBytes + qlonglong(rows.size());
}

// Makes <Params> with one child element per pair, in the order given. A name has to be a valid
// element name; the values may hold any markup characters, as pugixml escapes them when it saves.
QString paramsDoc(const QList<std::pair<QString, QString>> &values)
{
    pugi::xml_document doc;
    pugi::xml_node root = doc.append_child("Params");
    for (const auto &[name, value] : values)
        root.append_child(name.toUtf8().constData()).text().set(value.toUtf8().constData());
    struct Writer : pugi::xml_writer
    {
        QByteArray out;
        void write(const void *data, size_t size) override
        {
            // pugixml may hand over the document in several pieces, so each is appended.
            out.append(static_cast<const char *>(data), qsizetype(size));
        }
    } writer;
    doc.save(writer, "", pugi::format_raw | pugi::format_no_declaration);
    return QString::fromUtf8(writer.out);
}

/** The rows as the service's import takes them, for a file of this hash. */
QString importParams(const QList<TImportRow> &rows, int run)
{
    // The run number padded with zeros to 64 digits: run 7 gives 63 zeros and a 7. With the file
    // name below it makes each run a different file to the service. The document is built inside
    // the timed work, so turning the rows into JSON counts as part of the import.
    const QString hash = QStringLiteral("%1").arg(run, 64, 10, QLatin1Char('0'));
    return paramsDoc({{QStringLiteral("vc_wjmc"), QStringLiteral("净值%1.xlsx").arg(run)},
                      {QStringLiteral("vc_glyjbh"), QStringLiteral("bench@ta.example.com")},
                      {QStringLiteral("vc_sha256"), hash},
                      {QStringLiteral("rows"), importRowsJson(rows)}});
}

// Runs one or more statements separated by semicolons and stops at the first that fails. The
// message printed names the first 80 bytes of the SQL, and its text belongs to SQLite, hence
// sqlite3_free.
bool exec(sqlite3 *db, const std::string &sql)
{
    char *error = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
        std::fprintf(stderr, "%s: %s\n", sql.substr(0, 80).c_str(), error);
        sqlite3_free(error);
        return false;
    }
    return true;
}

/** A twin of the records table, of the same definition and indexes, for the bare insert. */
bool createTwin(sqlite3 *db)
{
    sqlite3_stmt *stmt = nullptr;
    // Sorting on type = 'index' puts the table (0) before its indexes (1), which need it to exist.
    // Indexes that SQLite makes itself for a constraint have no SQL; they come back with the
    // twin's table definition.
    sqlite3_prepare_v2(db,
                       "SELECT sql, type FROM sqlite_schema WHERE tbl_name = 'tavrel' AND type IN "
                       "('table', 'index') "
                       "AND sql IS NOT NULL ORDER BY type = 'index'",
                       -1, &stmt, nullptr);
    std::vector<std::string> statements;
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        QByteArray sql(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0)));
        // The names are changed in the stored text: "CREATE INDEX x ON tavrel (a)" becomes "CREATE
        // INDEX copy_x ON copy_tavrel (a)". This relies on that exact spelling, so a UNIQUE index
        // or a quoted table name in the schema would need a replacement of its own.
        sql.replace("CREATE TABLE tavrel", "CREATE TABLE copy_tavrel");
        sql.replace("CREATE INDEX ", "CREATE INDEX copy_");
        sql.replace(" ON tavrel", " ON copy_tavrel");
        statements.push_back(sql.toStdString());
    }
    sqlite3_finalize(stmt);
    // Run only after the query on the schema is finalized, so that the schema does not change
    // while it is being read.
    for (const std::string &sql : statements)
        if (!exec(db, sql))
            return false;
    return true;
}

// Turns decimal text into an integer of 10^-scale units without rounding through a double:
// "2.0037" at scale 9 becomes "2" + "003700000", that is 2003700000. Text without a point gets
// only zeros; digits beyond the scale are cut off, not rounded. std::stoll throws if the result
// does not fit 64 bits.
qint64 units(const std::string &decimal, int scale)
{
    const size_t dot = decimal.find('.');
    std::string digits = decimal.substr(0, dot);
    std::string fraction = dot == std::string::npos ? "" : decimal.substr(dot + 1);
    fraction.resize(size_t(scale), '0');
    return std::stoll(digits + fraction);
}

// The column list is kept in step with the COPY statement and with copyText(), so that both bare
// forms store the same 16 values. ?12 fills two columns, which is why there are 13 parameters.
constexpr char BareInsert[]
    = "INSERT INTO copy_tavrel (l_ztbh, d_hqrq, l_zqnm, en_xnjz, en_feye, vc_wbjjzh, vc_wbjjdm, "
      "vc_zqdm, vc_zqjc, vc_wjmc, vc_glyjbh, l_qrzt, l_xgbz, vc_maker, vc_maker0, d_modify) "
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, 1, 0, ?12, ?12, ?13)";

// Adds the rows in one transaction with one prepared statement. True only if each row went in and
// the COMMIT succeeded; otherwise the twin is left as it was.
bool bareInsert(sqlite3 *db, const std::vector<NavRow> &rows)
{
    if (!exec(db, "BEGIN IMMEDIATE"))
        return false;
    sqlite3_stmt *stmt = nullptr;
    sqlite3_prepare_v2(db, BareInsert, -1, &stmt, nullptr);
    bool ok = true;
    for (const NavRow &r : rows) {
        const std::string date = r.date.toString(u"yyyy-MM-dd").toStdString();
        sqlite3_bind_int64(stmt, 1, r.accountSet);
        // `date` ends with this pass of the loop while a binding outlasts sqlite3_reset, so SQLite
        // takes a copy. The texts bound as static belong to `rows` or are literals and outlive the
        // statement.
        sqlite3_bind_text(stmt, 2, date.c_str(), int(date.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int64(stmt, 3, r.security);
        // The scales, 9 for the NAV and 8 for the shares, must be the same as in copyText().
        sqlite3_bind_int64(stmt, 4, units(r.nav, 9));
        sqlite3_bind_int64(stmt, 5, units(r.shares, 8));
        sqlite3_bind_text(stmt, 6, r.account.c_str(), int(r.account.size()), SQLITE_STATIC);
        sqlite3_bind_text(stmt, 7, r.fund.c_str(), int(r.fund.size()), SQLITE_STATIC);
        sqlite3_bind_text(stmt, 8, r.securityCode.c_str(), int(r.securityCode.size()),
                          SQLITE_STATIC);
        sqlite3_bind_text(stmt, 9, r.securityName.c_str(), int(r.securityName.size()),
                          SQLITE_STATIC);
        sqlite3_bind_text(stmt, 10, "净值.xlsx", -1, SQLITE_STATIC);
        sqlite3_bind_text(stmt, 11, "bench@ta.example.com", -1, SQLITE_STATIC);
        sqlite3_bind_text(stmt, 12, "1002", -1, SQLITE_STATIC);
        sqlite3_bind_text(stmt, 13, "2027-01-04T12:00:00", -1, SQLITE_STATIC);
        // After the first failure `ok` stays false and no further row is stepped, so the
        // transaction ends in the ROLLBACK below.
        ok = ok && sqlite3_step(stmt) == SQLITE_DONE;
        sqlite3_reset(stmt);
    }
    sqlite3_finalize(stmt);
    return exec(db, ok ? "COMMIT" : "ROLLBACK") && ok;
}

/** The rows in COPY's text format, with the same columns as the bare insert. */
std::string copyText(const std::vector<NavRow> &rows)
{
    // A tab between columns and a newline after each row, with nothing escaped: the codes and
    // names must hold no tab, newline or backslash, which COPY would read as part of the format.
    std::string out;
    for (const NavRow &r : rows) {
        out += std::to_string(r.accountSet) + '\t' + r.date.toString(u"yyyy-MM-dd").toStdString()
               + '\t' + std::to_string(r.security) + '\t' + std::to_string(units(r.nav, 9)) + '\t'
               + std::to_string(units(r.shares, 8)) + '\t' + r.account + '\t' + r.fund + '\t'
               + r.securityCode + '\t' + r.securityName
               + "\t净值.xlsx\tbench@ta.example.com\t1\t0\t1002\t1002\t2027-01-04T12:00:00\n";
    }
    return out;
}

#ifdef TAVREL_BENCH_PG
// Takes over the result and clears it either way, so a call can be wrapped directly and its result
// must not be used afterwards. COPY_IN counts as success because it is the answer to a COPY that
// now waits for data.
bool pgOk(PGresult *res, const char *what)
{
    const ExecStatusType s = PQresultStatus(res);
    const bool ok = s == PGRES_COMMAND_OK || s == PGRES_TUPLES_OK || s == PGRES_COPY_IN;
    if (!ok)
        std::fprintf(stderr, "%s: %s\n", what, PQresultErrorMessage(res));
    PQclear(res);
    return ok;
}

/** COPY of the rows into the twin in one transaction; the rows made into COPY's text inside
    the timing, as a program would. */
bool bareCopy(PGconn *conn, const std::vector<NavRow> &rows)
{
    if (!pgOk(PQexec(conn, "BEGIN"), "begin")
        || !pgOk(PQexec(conn, "COPY bench.copy_tavrel (l_ztbh, d_hqrq, l_zqnm, en_xnjz, en_feye, "
                              "vc_wbjjzh, vc_wbjjdm, vc_zqdm, vc_zqjc, vc_wjmc, vc_glyjbh, l_qrzt, "
                              "l_xgbz, vc_maker, vc_maker0, d_modify) FROM STDIN"),
                 "copy"))
        return false;
    const std::string text = copyText(rows);
    // Takes the whole text in one call, whose length is an int. The null in PQputCopyEnd ends the
    // COPY normally; a message there would make it fail.
    if (PQputCopyData(conn, text.data(), int(text.size())) != 1 || PQputCopyEnd(conn, nullptr) != 1)
        return false;
    // Sending the data proves nothing yet: the server reports a bad row or a broken constraint
    // only in this result.
    if (!pgOk(PQgetResult(conn), "copy end"))
        return false;
    return pgOk(PQexec(conn, "COMMIT"), "commit");
}

#endif

// The time of the fastest run and the peak in KiB; -1 stands for a value that was not measured.
struct Measured
{
    double seconds = -1;
    long peak = -1;
};

// The peak is reset once, before the first run, so it covers all runs with their setup and not the
// fastest alone. It is the whole process's: what main still holds from earlier parts, such as the
// rows and the workbook read, is in it as well.
Measured measure(int runs, const std::function<void()> &work,
                 const std::function<void()> &setup = {})
{
    Measured m;
    resetPeak();
    m.seconds = bench::best(runs, work, setup);
    m.peak = peakKiB();
    return m;
}

// The ratio is the product's time over the bare form's, so 30 ms against 20 ms gives 1.50, and
// lower is better. The peaks are printed beside it but not held to the goal.
void line(const char *what, const Measured &product, const Measured &bare, double goal,
          const char *bareName)
{
    char name[160];
    std::snprintf(name, sizeof name, "%s", what);
    bench::report(name, product.seconds / bare.seconds, goal, true);
    std::printf("    %.1f ms (peak %ld KiB); %s %.1f ms (peak %ld KiB)\n", product.seconds * 1e3,
                product.peak, bareName, bare.seconds * 1e3, bare.peak);
}

// The tables the preview judges against, filled from the same lists makeRows() drew on, so each
// code in the files can be found.
TImportLookups lookupsOf(const std::vector<Ref> &sets, const std::vector<Ref> &securities)
{
    TImportLookups l;
    for (const Ref &s : sets) {
        l.accountSets.insert(QString::fromStdString(s.code), s.id);
        // An account set can be looked up by its id in decimal as well as by its code; the files
        // written here use the code.
        l.accountSets.insert(QString::number(s.id), s.id);
        l.editable.insert(s.id);
    }
    for (const Ref &s : securities)
        l.securities.insert(QString::fromStdString(s.code), s.id);
    return l;
}

#ifdef TAVREL_BENCH_PG
/** The PostgreSQL half: the same rows through the service and by COPY. */
void pgImport(const std::vector<NavRow> &rows, const QList<TImportRow> &judged, int runs,
              bool smoke)
{
    const PgTestServer &server = PgTestServer::instance();
    if (!server.available()) {
        std::printf("import through PostgreSQL: no server (postgresql-15 and the tests' cluster, "
                    "or TAVREL_PG_STATE); skipped\n");
        return;
    }
    const QString db = PgTestServer::newDatabaseName("benchimport");
    PgInitOptions options;
    options.demoRows = 200;
    if (!server.createDatabase(db, options))
        return;
    // INCLUDING ALL brings the indexes, defaults and checks, but LIKE copies no foreign keys or
    // triggers, so COPY does not pay for those.
    server.adminOn(db, QStringLiteral("CREATE SCHEMA bench; CREATE TABLE bench.copy_tavrel "
                                      "(LIKE tavrel.tavrel INCLUDING ALL)"));
    PgBusinessService service;
    // The service connects with the role of a desktop user, while the bare COPY below uses the
    // test server's own connection.
    if (const Result<void> opened = service.open(server.conninfoFor(db, pgDesktopRole(1002)));
        !opened) {
        const QString why = opened.error();
        std::fprintf(stderr, "%s\n", qPrintable(why));
        return;
    }
    PGconn *bare = PQconnectdb(server.conninfoFor(db).toUtf8().constData());
    // The first file here is number 1001, apart from the few numbers main used for the embedded
    // service.
    int run = 1000;
    const Measured product = measure(
        runs,
        [&] {
            QVariant result;
            QString message;
            if (service.Call(QStringLiteral("Tavrel_Import"), importParams(judged, ++run), result,
                             message)
                != 0)
                std::fprintf(stderr, "Tavrel_Import: %s\n", qPrintable(message));
        },
        [&] {
            // Takes out what an earlier run imported, known by the address importParams() sends,
            // so that each run starts with the same table.
            server.adminOn(
                db, QStringLiteral("DELETE FROM tavrel.import_rows; DELETE FROM "
                                   "tavrel.tavrel WHERE vc_glyjbh = 'bench@ta.example.com'"));
        });
    const Measured copy = measure(
        runs, [&] { bareCopy(bare, rows); },
        [&] { pgOk(PQexec(bare, "TRUNCATE bench.copy_tavrel"), "truncate"); });
    // A failed import or COPY only prints its message and is timed all the same. Comparing the
    // rows left by the last run shows when the two did not do the same work.
    const QString imported
        = server.valueOn(db, QStringLiteral("SELECT count(*) FROM tavrel.tavrel WHERE vc_glyjbh = "
                                            "'bench@ta.example.com'"));
    const QString copied
        = server.valueOn(db, QStringLiteral("SELECT count(*) FROM bench.copy_tavrel"));
    if (imported != copied)
        std::fprintf(stderr, "rows differ: imported %s, copied %s\n", qPrintable(imported),
                     qPrintable(copied));
    line(smoke ? "import through PostgreSQL / COPY (smoke)" : "import through PostgreSQL / COPY",
         product, copy, 3, "COPY");
    // Both connections have to be closed first: PostgreSQL refuses to drop a database that is
    // still in use.
    service.close();
    PQfinish(bare);
    server.dropDatabase(db);
}
#endif

} // namespace

// NOLINTNEXTLINE(readability-function-size): one benchmark after the other, in the order printed
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const bool smoke = bench::smoke(argc, argv);
    const int n = smoke ? 2000 : 100000;
    const int runs = smoke ? 1 : 3;

    // Declared before the service so that it is destroyed after it: the directory and the database
    // in it are removed once the service is gone.
    QTemporaryDir dir;
    SqliteOpenOptions options;
    options.demoRows = 200;
    options.iniFile = dir.filePath(QStringLiteral("host.ini"));
    SqliteBusinessService service;
    if (const Result<void> opened = service.open(dir.filePath(QStringLiteral("demo.db")), options);
        !opened) {
        const QString why = opened.error();
        std::fprintf(stderr, "open: %s\n", qPrintable(why));
        return 1;
    }
    // The bare INSERT runs on the service's own connection, so both work under the same database
    // settings.
    sqlite3 *db = service.nativeHandle();
    const std::vector<Ref> sets = refs(
        db, "SELECT a.l_id, a.vc_code, a.vc_name FROM account_sets a JOIN grants g ON g.l_ztbh = "
            "a.l_id AND g.l_user = 1002 AND (g.l_grant & 1) = 1 ORDER BY a.l_id");
    const std::vector<Ref> securities
        = refs(db, "SELECT l_zqnm, vc_zqdm, vc_zqjc FROM securities ORDER BY l_zqnm");
    // makeRows() divides by both sizes, so neither list may be empty.
    if (sets.empty() || securities.empty()) {
        std::fprintf(stderr, "the demo database has no account sets or securities\n");
        return 1;
    }
    const std::vector<NavRow> rows = makeRows(n, sets, securities);
    const QString xlsx = dir.filePath(QStringLiteral("nav.xlsx"));
    const QString csv = dir.filePath(QStringLiteral("nav.csv"));
    if (!writeXlsx(xlsx, rows) || !writeCsv(csv, rows)) {
        std::fprintf(stderr, "could not write the files\n");
        return 1;
    }
    std::printf("bench_import (%d rows, best of %d)%s\n", n, runs,
                smoke ? " - smoke run: fixed costs dominate, the goals are for 100000" : "");

    // Reading the workbook.
    Result<TImportFile> book = Result<TImportFile>::failure(QString());
    long long cells = 0, checksum = 0;
    // The new result is built before the assignment frees the old one, so from the second run on
    // the peak can hold two workbooks at once.
    const Measured readBook = measure(runs, [&] { book = readImportPath(xlsx); });
    const Measured bareBook = measure(runs, [&] { checksum += bareXlsx(xlsx, cells); });
    if (!book || book.value().sources.empty() || book.value().sources[0].sheets.empty()) {
        std::fprintf(stderr, "xlsx: %s\n", qPrintable(book ? QString() : book.error()));
        return 1;
    }
    // Refers into `book`, and the preview still uses it, so the workbook must not be read anew
    // after this point.
    const TImportSheet &sheet = book.value().sources[0].sheets[0];
    line(".xlsx read / libzip+pugixml walk of the cell texts", readBook, bareBook, 2, "bare walk");
    std::printf("    %d rows read, %lld cells walked\n", sheet.rowCount(), cells);

    // Reading the CSV.
    Result<TImportFile> text = Result<TImportFile>::failure(QString());
    long long fields = 0;
    const Measured readText = measure(runs, [&] { text = readImportPath(csv); });
    const Measured bareText = measure(runs, [&] { checksum += bareCsv(csv, fields); });
    if (!text) {
        std::fprintf(stderr, "csv: %s\n", qPrintable(text.error()));
        return 1;
    }
    line(".csv read / read and split at commas", readText, bareText, 2, "bare split");
    std::printf("    %d rows read, %lld fields split\n",
                text.value().sources[0].sheets[0].rowCount(), fields);

    // The preview: every row of the workbook judged.
    const TImportLookups lookups = lookupsOf(sets, securities);
    QList<TImportRow> judged;
    // Finding the header row and proposing the mapping are timed along with the judging. The
    // measure is the product's own reading of the .xlsx, not a bare form.
    const Measured preview = measure(runs, [&] {
        const int header = detectHeaderRow(sheet, TImportKind::Tavrel);
        judged = buildImportRows(sheet, proposeMapping(sheet, header, TImportKind::Tavrel),
                                 TImportKind::Tavrel, lookups);
    });
    qsizetype ready = 0;
    for (const TImportRow &r : judged)
        ready += r.state == TImportRowState::Ready ? 1 : 0;
    line("preview (every row judged) / .xlsx read", preview, readBook, 1.5, ".xlsx read");
    std::printf("    %lld rows judged, %lld ready\n", qlonglong(judged.size()), qlonglong(ready));
    // The import is compared with an INSERT of all n rows, so one row not ready would make the two
    // sides do different work.
    if (ready != n) {
        std::fprintf(stderr, "not every row is ready: %s\n",
                     judged.isEmpty() ? "" : qPrintable(judged.first().reason));
        return 1;
    }

    // Importing through the embedded service, as the checker (who may edit every account set).
    SetCurrentUserID(SqliteDemo::CheckerUserId);
    // Made before either import is timed, from the schema the service has opened, and filled only
    // by the bare INSERT.
    if (!createTwin(db))
        return 1;
    int run = 0;
    const Measured imported = measure(
        runs,
        [&] {
            QVariant result;
            QString message;
            if (service.Call(QStringLiteral("Tavrel_Import"), importParams(judged, ++run), result,
                             message)
                != 0)
                std::fprintf(stderr, "Tavrel_Import: %s\n", qPrintable(message));
        },
        [&] {
            // The same cleaning as in the PostgreSQL part: without it, later runs would meet the
            // rows of earlier ones and import into a larger table.
            exec(db, "DELETE FROM import_rows; DELETE FROM tavrel WHERE vc_glyjbh = "
                     "'bench@ta.example.com'");
        });
    const Measured inserted = measure(
        runs, [&] { bareInsert(db, rows); }, [&] { exec(db, "DELETE FROM copy_tavrel"); });
    line("import through the embedded service / bare INSERT", imported, inserted, 2, "bare INSERT");

#ifdef TAVREL_BENCH_PG
    if (app.arguments().contains(QStringLiteral("--no-pg")))
        std::printf("import through PostgreSQL: left out (--no-pg)\n");
    else
        pgImport(rows, judged, runs, smoke);
#else
    std::printf("import through PostgreSQL: built without the PostgreSQL service; skipped\n");
#endif
    // Printed so that the results of the bare loops are used; the sum grows with the number of
    // runs and is no measure of anything.
    std::printf("(checksum %lld)\n", checksum);
    service.close();
    return 0;
}
