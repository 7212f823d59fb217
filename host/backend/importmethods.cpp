// Import of records from the files outside parties send ("Tavrel_Import", "Wbjysj_Import"),
// the column mappings users save per sender ("Sys_ImportMappingList", "Sys_ImportMappingSave")
// and the resolution of external fund accounts and codes to account sets and securities
// ("Sys_FundMapList", "Sys_FundMapSave").

#include "backendcontext.h"
#include "recordrules.h"

#include "platform/core/accountsetright.h"
#include "platform/core/xmlescape.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include <sqlite3.h>

namespace {

using records::Bound;

/** One field an imported row carries, as the service checks and stores it. */
struct ImportColumn
{
    // The type decides how readRow parses the text and what it stores: Integer and Amount become
    // whole numbers, Day a yyyy-MM-dd string, and Text stays as it is after trimming.
    enum Type { Integer, Day, Amount, Text };
    const char *name;
    Type type;
    // Integer and Day columns pass 0 here because readRow looks at the value just for Amount and
    // Text.
    int scaleOrLength; // decimals of an amount, longest text
    // A required column never yields a NULL: readRow refuses the row instead. importRows and
    // checkRow depend on this when they take a qint64 straight out of the values.
    bool required;
    const char *label;
};

/** The fields of each kind's imported rows, in the order the insert names them; the account
    set, the date and the security come first. */
struct ImportKind
{
    // Used as the key in import_rows and in the operation log, and compared with "tavrel" to
    // choose the SQL that reads a new record back.
    const char *kind;
    // The order is a contract. importRows takes value 0 as the account set and value 2 as the
    // security, and checkRow looks at column 3, so new columns belong after the first four.
    std::vector<ImportColumn> columns;
    std::string insert;
};

// The four external texts go at the end, so the positions that importRows and checkRow read by
// number stay as the caller listed them.
std::vector<ImportColumn> withExternalTexts(std::vector<ImportColumn> columns)
{
    // All four are optional, hold at most 200 characters and serve as their own label, so a
    // refusal shows the column name.
    for (const char *name : {"vc_wbjjzh", "vc_wbkhmc", "vc_wbjjdm", "vc_wbjjmc"})
        columns.push_back({name, ImportColumn::Text, 200, false, name});
    return columns;
}

/** The insert of a new record: the row's fields, then the security's code and short name,
    the file, the mail, the state, the maker and the time. */
std::string insertOf(const char *table, const std::vector<ImportColumn> &columns)
{
    // Names and placeholders grow side by side and must stay in step. For tavrel, 5 own columns
    // and 4 external ones take ?1 to ?9, so the values bound after them are ?10 to ?15.
    std::string names, values;
    int n = 0;
    for (const ImportColumn &c : columns) {
        names += std::string(c.name) + ", ";
        values += "?" + std::to_string(++n) + ", ";
    }
    // After the row's fields: code, short name, file, mail, the flag, the maker.
    for (int i = 1; i <= 6; ++i) {
        // With n = 9 this writes ?10 to ?13 for code, short name, file and mail, then the literal
        // 1 for l_qrzt, then ?14 for l_xgbz and ?15 for vc_maker.
        values += "?" + std::to_string(n + i) + ", ";
        if (i == 4)
            values += "1, "; // l_qrzt: unconfirmed
    }
    // The maker's placeholder is used a second time, for vc_maker0, so a new record starts with
    // the same name in both columns and the caller binds it once. The time comes from SQL and
    // needs no parameter.
    values += "?" + std::to_string(n + 6) + ", " SQL_NOW;
    names += "vc_zqdm, vc_zqjc, vc_wjmc, vc_glyjbh, l_qrzt, l_xgbz, vc_maker, vc_maker0, d_modify";
    return "INSERT INTO " + std::string(table) + " (" + names + ") VALUES (" + values + ")";
}

// Built on the first call and kept for the life of the program, so the insert text is put together
// once and references to it stay valid.
const ImportKind &tavrelImport()
{
    static const ImportKind kind = [] {
        ImportKind k{"tavrel",
                     withExternalTexts({
                         {"l_ztbh", ImportColumn::Integer, 0, true, "账套"},
                         {"d_hqrq", ImportColumn::Day, 0, true, "行情日期"},
                         {"l_zqnm", ImportColumn::Integer, 0, true, "证券"},
                         {"en_xnjz", ImportColumn::Amount, Scale::Nav, true, "虚拟净值"},
                         {"en_feye", ImportColumn::Amount, Scale::NavShares, false, "份额余额"},
                     }),
                     {}};
        // Must run after the columns are complete, external texts included, because the
        // placeholders are numbered from that list.
        k.insert = insertOf("tavrel", k.columns);
        return k;
    }();
    return kind;
}

// Works like tavrelImport, with 9 own columns and 4 external ones: the row's fields take ?1 to ?13
// and the values bound after them ?14 to ?19.
const ImportKind &wbjysjImport()
{
    static const ImportKind kind = [] {
        ImportKind k{"wbjysj",
                     withExternalTexts({
                         {"l_ztbh", ImportColumn::Integer, 0, true, "账套"},
                         {"d_qrrq", ImportColumn::Day, 0, true, "确认日期"},
                         {"l_zqnm", ImportColumn::Integer, 0, true, "证券"},
                         {"l_jylx", ImportColumn::Integer, 0, true, "交易类型"},
                         {"en_je", ImportColumn::Amount, Scale::Amount, true, "金额"},
                         {"l_sl", ImportColumn::Amount, Scale::Quantity, true, "数量"},
                         {"d_sqrq", ImportColumn::Day, 0, false, "申请日期"},
                         {"en_yjbc", ImportColumn::Amount, Scale::Fee, false, "业绩报酬"},
                         {"en_feye", ImportColumn::Amount, Scale::TradeShares, false, "份额余额"},
                     }),
                     {}};
        k.insert = insertOf("wbjysj", k.columns);
        return k;
    }();
    return kind;
}

/** A JSON value as the text a parameter would carry; numbers in their shortest form. */
QString textOf(const QJsonValue &v)
{
    if (v.isString())
        return v.toString();
    if (v.isDouble()) {
        const double d = v.toDouble();
        // A whole number is printed without fraction or exponent, so a JSON 12 or 12.0 gives "12",
        // which can be parsed as an integer. The limit lies just under 2^53, about 9.007e15,
        // beyond which a double can no longer hold every integer.
        if (d == double(qint64(d)) && std::abs(d) < 9e15)
            return QString::number(qint64(d));
        return QString::number(d, 'g', 17);
    }
    // Booleans, arrays, objects, null and missing fields all end as an empty text. A caller that
    // must tell them apart has to look at the JSON type first, as readRow does.
    return {};
}

/** Where a refusal points: the row's line and sheet in the file. */
QString rowName(const QJsonObject &row)
{
    // The values are taken raw, before any check, so that a row refused for its own line number or
    // sheet name can still be pointed at.
    const QString sheet = textOf(row.value(QStringLiteral("vc_sheet")));
    const QString line = textOf(row.value(QStringLiteral("l_line")));
    return sheet.isEmpty() ? QStringLiteral("第 %1 行").arg(line)
                           : QStringLiteral("工作表“%1”第 %2 行").arg(sheet, line);
}

/** The values of one row in the order of the kind's columns; a refusal names the field. */
int readRow(CallContext &call, const ImportKind &kind, const QJsonObject &row,
            std::vector<Bound> &values)
{
    // Exactly one value is appended per column, so after a return of 0 the index in values equals
    // the index in kind.columns. The caller clears the vector between rows; after a refusal it is
    // only partly filled.
    const QString where = rowName(row);
    for (const ImportColumn &c : kind.columns) {
        const QJsonValue v = row.value(QString::fromLatin1(c.name));
        // A missing field and a JSON null pass here and count as empty below. A boolean, array or
        // object is refused, since textOf would turn it into an empty text and an optional field
        // would silently lose it.
        if (!v.isUndefined() && !v.isNull() && !v.isString() && !v.isDouble())
            return call.fail(
                QStringLiteral("%1：%2 应为文字或数字").arg(where, QString::fromUtf8(c.label)));
        const QString text = textOf(v).trimmed();
        const QString label = QString::fromUtf8(c.label);
        if (text.isEmpty()) {
            if (c.required)
                return call.fail(QStringLiteral("%1：%2不能为空").arg(where, label));
            // The empty alternative keeps the place of an optional field, so later values do not
            // shift; bindValue turns it into an SQL NULL.
            values.emplace_back(std::monostate{});
            continue;
        }
        if (firstNonXmlChar(text) >= 0)
            return call.fail(
                QStringLiteral("%1：%2含有不能保存的控制字符（只允许制表符、换行和回车）")
                    .arg(where, label));
        switch (c.type) {
        case ImportColumn::Integer: {
            const auto n = parseInteger(text);
            if (!n)
                return call.fail(QStringLiteral("%1：%2“%3”不是整数").arg(where, label, text));
            values.emplace_back(*n);
            break;
        }
        case ImportColumn::Day: {
            const auto d = parseDate(text);
            // The length check admits ten-character dates alone, whatever other forms parseDate
            // may accept.
            if (!d || text.size() != 10)
                return call.fail(QStringLiteral("%1：%2“%3”不是日期").arg(where, label, text));
            values.emplace_back(d->toString(QStringLiteral("yyyy-MM-dd")));
            break;
        }
        case ImportColumn::Amount: {
            // The amount is kept as a whole number of units at the column's scale, not as a
            // floating-point value, which is why checkRow can compare it as a qint64.
            const auto units = parseScaledDecimal(text, c.scaleOrLength);
            if (!units)
                return call.fail(QStringLiteral("%1：%2“%3”不是数值").arg(where, label, text));
            values.emplace_back(*units);
            break;
        }
        case ImportColumn::Text:
            if (text.size() > c.scaleOrLength)
                return call.fail(
                    QStringLiteral("%1：%2超过 %3 个字").arg(where, label).arg(c.scaleOrLength));
            values.emplace_back(text);
            break;
        }
    }
    return 0;
}

/** The checks of a row's values that the kind's rules add: a NAV above zero, a trade type
    of the three. */
int checkRow(CallContext &call, const ImportKind &kind, const QJsonObject &row,
             const std::vector<Bound> &values)
{
    // The rule is chosen by the name of the fourth column, not by the kind. Moving en_xnjz or
    // l_jylx to another position would switch its check off without an error. Both columns are
    // required, so value 3 always holds a number here.
    if (kind.columns[3].name == std::string_view("en_xnjz") && std::get<qint64>(values[3]) <= 0)
        return call.fail(QStringLiteral("%1：虚拟净值应大于零").arg(rowName(row)));
    if (kind.columns[3].name == std::string_view("l_jylx")) {
        const qint64 type = std::get<qint64>(values[3]);
        if (type < 1 || type > 3)
            return call.fail(
                QStringLiteral("%1：交易类型应为 1 申购、2 赎回或 3 分红").arg(rowName(row)));
    }
    return 0;
}

// Parameter numbers start at 1, as SQLite counts them. Whatever is neither a number nor a text is
// bound as NULL.
void bindValue(SqliteQuery &q, int index, const Bound &v)
{
    if (const auto *n = std::get_if<qint64>(&v))
        q.bind(index, *n);
    else if (const auto *s = std::get_if<QString>(&v))
        q.bind(index, *s);
    else
        q.bindNull(index);
}

/** The source every row of the call shares. */
struct ImportSource
{
    // Required, at most 200 characters. It is stored with each record but takes no part in
    // recognising a file, so a renamed copy still counts as the same file.
    QString fileName;
    // Optional, at most 100 characters; the closing log note mentions the mail only when this is
    // filled.
    QString mailId;
    // Lower-case hex, 64 digits. Together with the kind, sheet and line it identifies an imported
    // row.
    QString sha256;
};

int readSource(CallContext &call, ImportSource &source)
{
    source.fileName = call.params.trimmed(QStringLiteral("vc_wjmc"));
    source.mailId = call.params.trimmed(QStringLiteral("vc_glyjbh"));
    // Lower-casing comes before the digit check and before storing, so the same hash sent in
    // capitals finds the rows stored earlier.
    source.sha256 = call.params.trimmed(QStringLiteral("vc_sha256")).toLower();
    if (source.fileName.isEmpty())
        return call.fail(QStringLiteral("参数 vc_wjmc（文件名）不能为空"));
    if (source.fileName.size() > 200 || source.mailId.size() > 100)
        return call.fail(QStringLiteral("文件名超过 200 个字或邮件编号超过 100 个字"));
    const bool hex = source.sha256.size() == 64
                     && std::all_of(source.sha256.begin(), source.sha256.end(), [](QChar c) {
                            return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f');
                        });
    if (!hex)
        return call.fail(QStringLiteral("参数 vc_sha256 应为文件的 SHA-256（64 位十六进制）"));
    return 0;
}

// NOLINTNEXTLINE(readability-function-size): one transaction: rights, duplicates, rows, log
int importRows(Backend &b, CallContext &call, const ImportKind &kind)
{
    ImportSource source;
    if (readSource(call, source) < 0)
        return -1;
    QJsonParseError parseError;
    const QJsonDocument doc
        = QJsonDocument::fromJson(call.params.text(QStringLiteral("rows")).toUtf8(), &parseError);
    if (parseError.error != QJsonParseError::NoError || !doc.isArray())
        return call.fail(QStringLiteral("参数 rows 应为行的 JSON 数组"));
    const QJsonArray rows = doc.array();
    if (rows.isEmpty())
        return call.fail(QStringLiteral("没有要导入的行"));
    // Read once for the whole call, so all rows of a file get the same l_xgbz. An empty optional
    // means the setting could not be read, which is different from false.
    const std::optional<bool> verification = b.verificationRequired();
    if (!verification)
        return b.dbFail(call);

    int added = 0, skipped = 0;
    std::vector<Bound> values;
    // What every row asks of the same few account sets and securities is asked once; a file
    // none of whose rows came in before is not looked up row by row.
    QSet<qint64> editable;
    // Code and short name by security id. Only securities that were found are entered; an unknown
    // one ends the import at once.
    QHash<qint64, std::pair<QString, QString>> securities;
    // One probe for the whole file. For a new file of 500 rows it saves 500 lookups in the loop
    // below.
    SqliteQuery anySeen
        = b.db.query("SELECT 1 FROM import_rows WHERE vc_kind = ?1 AND vc_sha256 = ?2 LIMIT 1");
    anySeen.bindUtf8(1, kind.kind).bind(2, source.sha256);
    const bool seenBefore = anySeen.next();
    // next() returns false both for no row and for a failed query, so the error state has to be
    // asked separately. The same pattern returns at the other lookups.
    if (b.db.hasError())
        return b.dbFail(call);
    // Rows are checked and written one by one: a refusal at row 5 comes after rows 1 to 4 were
    // inserted, and this loop undoes nothing itself.
    for (const QJsonValue &item : rows) {
        if (!item.isObject())
            return call.fail(QStringLiteral("参数 rows 的每一项应为一行的对象"));
        const QJsonObject row = item.toObject();
        const QString sheet = textOf(row.value(QStringLiteral("vc_sheet")));
        const auto line = parseInteger(textOf(row.value(QStringLiteral("l_line"))));
        // Sheet and line become part of the key that recognises the row later, so they are checked
        // before anything else. Lines count from 1, and the sheet name may be empty.
        if (!line || *line < 1 || sheet.size() > 100 || firstNonXmlChar(sheet) >= 0)
            return call.fail(QStringLiteral("%1：行号或工作表名无效").arg(rowName(row)));
        values.clear();
        // Fields, right and security are checked before the lookup for earlier imports, so a row
        // that would be skipped can still cause a refusal.
        if (readRow(call, kind, row, values) < 0 || checkRow(call, kind, row, values) < 0)
            return -1;
        const qint64 accountSet = std::get<qint64>(values[0]);
        // Only granted sets are remembered. A refused one ends the call, so there is no need to
        // cache a refusal.
        if (!editable.contains(accountSet)) {
            if (records::requireRight(b, call, accountSet, AccountSetRight::Edit) < 0) {
                // requireRight does not know about rows, so the place in the file is put in front
                // of its message.
                call.message = rowName(row) + QStringLiteral("：") + call.message;
                return -1;
            }
            editable.insert(accountSet);
        }
        const qint64 securityId = std::get<qint64>(values[2]);
        auto known = securities.constFind(securityId);
        if (known == securities.cend()) {
            SqliteQuery security
                = b.db.query("SELECT vc_zqdm, vc_zqjc FROM securities WHERE l_zqnm = ?1");
            security.bind(1, securityId);
            if (!security.next()) {
                if (b.db.hasError())
                    return b.dbFail(call);
                return call.fail(
                    QStringLiteral("%1：证券 %2 不存在").arg(rowName(row)).arg(securityId));
            }
            known = securities.insert(securityId, {security.text(0), security.text(1)});
        }
        // These refer into the hash, and a later insert may move its entries, so they must not be
        // kept beyond this row.
        const auto &[code, shortName] = *known;

        // A row of this file that came in before is not added again.
        if (seenBefore) {
            SqliteQuery seen
                = b.db.query("SELECT 1 FROM import_rows WHERE vc_kind = ?1 AND vc_sha256 = ?2 "
                             "AND vc_sheet = ?3 AND l_line = ?4");
            seen.bindUtf8(1, kind.kind).bind(2, source.sha256).bind(3, sheet).bind(4, *line);
            if (seen.next()) {
                ++skipped;
                continue;
            }
            if (b.db.hasError())
                return b.dbFail(call);
        }

        SqliteQuery insert = b.db.query(kind.insert.c_str());
        // After the loop the row's fields fill ?1 to ?n, in the column order that insertOf used
        // for the placeholders.
        int at = 0;
        for (const Bound &v : values)
            bindValue(insert, ++at, v);
        const int n = int(values.size());
        // The offsets n + 1 to n + 6 mirror the tail written by insertOf: code, short name, file,
        // mail, l_xgbz, maker. A change to one side needs the same change to the other.
        insert.bind(n + 1, code).bind(n + 2, shortName).bind(n + 3, source.fileName);
        insert.bindOptional(n + 4, source.mailId).bind(n + 5, *verification ? 1 : 0);
        insert.bind(n + 6, call.userText);
        if (!insert.exec())
            return b.dbFail(call);
        // Must be read before the next insert on this connection: the writes to import_rows and to
        // the log would replace it with their own row id.
        const qint64 id = sqlite3_last_insert_rowid(b.db.handle());
        // This entry makes a repeated import skip the row. It is written for each record added and
        // ties the file's line to the new record's id.
        SqliteQuery mark = b.db.query(
            "INSERT INTO import_rows (vc_kind, vc_sha256, vc_sheet, l_line, l_record, vc_wjmc, "
            "vc_glyjbh, vc_user, d_time) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, " SQL_NOW ")");
        mark.bindUtf8(1, kind.kind)
            .bind(2, source.sha256)
            .bind(3, sheet)
            .bind(4, *line)
            .bind(5, id);
        mark.bind(6, source.fileName).bindOptional(7, source.mailId).bind(8, call.userText);
        if (!mark.exec())
            return b.dbFail(call);
        // Each record's history starts with its import: the file, sheet and line it came
        // from, and the values it arrived with.
        const records::KindSql &sql
            = qstrcmp(kind.kind, "tavrel") == 0 ? records::tavrelSql() : records::wbjysjSql();
        // Fetched by the new id once the row is stored. An empty result is handled like a failed
        // log write, so no record is added without its history entry.
        const std::optional<QString> arrived = records::recordValues(b, sql, id, false);
        if (!arrived
            || !b.log(kind.kind, id, "import", call.userText,
                      QStringLiteral("文件 %1，工作表“%2”第 %3 行")
                          .arg(source.fileName, sheet)
                          .arg(*line),
                      {}, *arrived))
            return b.dbFail(call);
        ++added;
    }
    const QString note
        = QStringLiteral("文件 %1（SHA-256 %2%3）：新增 %4 条，跳过已导入的 %5 条")
              .arg(source.fileName, source.sha256,
                   source.mailId.isEmpty() ? QString() : QStringLiteral("，邮件 ") + source.mailId)
              .arg(added)
              .arg(skipped);
    // Record 0 stands for the file as a whole. This entry is written even when every row was
    // skipped.
    if (!b.log(kind.kind, 0, "import", call.userText, note))
        return b.dbFail(call);
    // Added first, then skipped: 15 rows of which 3 came in before give "12,3".
    call.result = QStringLiteral("%1,%2").arg(added).arg(skipped);
    return 0;
}

// The kind is a template argument because a method entry takes a plain function with these two
// parameters. Each instance calls its accessor when it runs, so the kind is built on first use.
template <const ImportKind &(*kind)()>
int importMethod(Backend &b, CallContext &call)
{
    return importRows(b, call, kind());
}

// Accepts either case and hands back the lower-case form, the spelling stored in the tables. On a
// refusal kind holds the rejected text and must not be used.
int requireKind(CallContext &call, QString &kind)
{
    kind = call.params.trimmed(QStringLiteral("vc_kind")).toLower();
    if (kind != u"tavrel" && kind != u"wbjysj")
        return call.fail(QStringLiteral("参数 vc_kind 应为 tavrel 或 wbjysj"));
    return 0;
}

// The order must follow the SELECT in mappingList, whose columns are answered through this list.
const std::vector<FieldDef> &mappingFields()
{
    static const std::vector<FieldDef> fields
        = {textField("vc_source", 100), textField("vc_header", 4000), textField("vc_mapping", 4000),
           dateTimeField("d_time")};
    return fields;
}

// Mappings are private: only those saved under the calling user's id are listed.
int mappingList(Backend &b, CallContext &call)
{
    QString kind;
    if (requireKind(call, kind) < 0)
        return -1;
    SqliteQuery q
        = b.db.query("SELECT vc_source, vc_header, vc_mapping, d_time FROM import_mappings "
                     "WHERE l_user = ?1 AND vc_kind = ?2 ORDER BY vc_source");
    q.bind(1, call.userId).bind(2, kind);
    return b.answerRows(call, q, mappingFields());
}

// Saves one mapping per user, kind and source name, or removes it when the mapping text is blank.
int mappingSave(Backend &b, CallContext &call)
{
    QString kind;
    if (requireKind(call, kind) < 0)
        return -1;
    const QString source = call.params.trimmed(QStringLiteral("vc_source"));
    const QString header = call.params.text(QStringLiteral("vc_header"));
    const QString mapping = call.params.text(QStringLiteral("vc_mapping"));
    if (source.isEmpty() || source.size() > 100)
        return call.fail(QStringLiteral("来源名称不能为空，也不能超过 100 个字"));
    if (header.size() > 4000 || mapping.size() > 4000)
        return call.fail(QStringLiteral("表头或映射超过 4000 个字"));
    // A mapping of spaces alone also counts as blank. Deleting a source that was never saved
    // succeeds, since a DELETE that matches no row is no error.
    if (mapping.trimmed().isEmpty()) {
        SqliteQuery del = b.db.query(
            "DELETE FROM import_mappings WHERE l_user = ?1 AND vc_kind = ?2 AND vc_source = ?3");
        del.bind(1, call.userId).bind(2, kind).bind(3, source);
        return del.exec() ? 0 : b.dbFail(call);
    }
    // Saving again under the same source name replaces header, mapping and time in place;
    // "excluded" is SQLite's name for the row that could not be inserted.
    SqliteQuery q = b.db.query(
        "INSERT INTO import_mappings (l_user, vc_kind, vc_source, vc_header, vc_mapping, d_time) "
        "VALUES (?1, ?2, ?3, ?4, ?5, " SQL_NOW
        ") ON CONFLICT (l_user, vc_kind, vc_source) DO UPDATE "
        "SET vc_header = excluded.vc_header, vc_mapping = excluded.vc_mapping, d_time = "
        "excluded.d_time");
    q.bind(1, call.userId).bind(2, kind).bind(3, source).bind(4, header).bind(5, mapping);
    return q.exec() ? 0 : b.dbFail(call);
}

// Same order as the SELECT in importedLines: sheet, then line.
const std::vector<FieldDef> &importedLineFields()
{
    static const std::vector<FieldDef> fields = {textField("vc_sheet", 100), intField("l_line")};
    return fields;
}

/** The sheets and lines of a file (by its SHA-256) that came in before, as the import skips
    them: every line stored for the file, whoever imported it. */
int importedLines(Backend &b, CallContext &call)
{
    QString kind;
    if (requireKind(call, kind) < 0)
        return -1;
    // Lower-cased as in readSource, because the stored hashes are compared as text.
    const QString sha256 = call.params.trimmed(QStringLiteral("vc_sha256")).toLower();
    if (sha256.isEmpty() || sha256.size() > 64)
        return call.fail(QStringLiteral("参数 vc_sha256 应为文件的 SHA-256（64 位十六进制）"));
    SqliteQuery q = b.db.query("SELECT vc_sheet, l_line FROM import_rows WHERE vc_kind = ?1 "
                               "AND vc_sha256 = ?2 ORDER BY vc_sheet, l_line");
    q.bind(1, kind).bind(2, sha256);
    return b.answerRows(call, q, importedLineFields());
}

// The first four come from fund_maps, the last two from the securities table; the order matches
// the SELECT in fundMapList.
const std::vector<FieldDef> &fundMapFields()
{
    static const std::vector<FieldDef> fields
        = {textField("vc_wbjjzh", 200), textField("vc_wbjjdm", 200), intField("l_ztbh"),
           intField("l_zqnm"),          textField("vc_zqdm", 40),    textField("vc_zqjc", 100)};
    return fields;
}

int fundMapList(Backend &b, CallContext &call)
{
    // Every user's resolutions, of the account sets this user may see.
    SqliteQuery q
        = b.db.query("SELECT f.vc_wbjjzh, f.vc_wbjjdm, f.l_ztbh, f.l_zqnm, s.vc_zqdm, s.vc_zqjc "
                     "FROM fund_maps f "
                     "JOIN grants g ON g.l_ztbh = f.l_ztbh AND g.l_user = ?1 "
                     "JOIN securities s ON s.l_zqnm = f.l_zqnm ORDER BY f.vc_wbjjzh, f.vc_wbjjdm");
    q.bind(1, call.userId);
    return b.answerRows(call, q, fundMapFields());
}

// Resolutions are shared by all users: the external account and code together are the key, and
// saving the same pair again replaces the account set, the security, the user and the time.
int fundMapSave(Backend &b, CallContext &call)
{
    const QString account = call.params.trimmed(QStringLiteral("vc_wbjjzh"));
    const QString code = call.params.trimmed(QStringLiteral("vc_wbjjdm"));
    // One of the two may be empty, as some senders may name just an account or just a code. The
    // empty one is still part of the key.
    if ((account.isEmpty() && code.isEmpty()) || account.size() > 200 || code.size() > 200)
        return call.fail(
            QStringLiteral("外部基金账号和外部基金代码不能都为空，也不能超过 200 个字"));
    const auto accountSet = parseInteger(call.params.text(QStringLiteral("l_ztbh")));
    const auto security = parseInteger(call.params.text(QStringLiteral("l_zqnm")));
    if (!accountSet || !security)
        return call.fail(QStringLiteral("参数 l_ztbh 和 l_zqnm 应为整数"));
    // The right is checked before the security is looked up, so a user without it learns nothing
    // about which securities exist.
    if (records::requireRight(b, call, *accountSet, AccountSetRight::Edit) < 0)
        return -1;
    SqliteQuery s = b.db.query("SELECT 1 FROM securities WHERE l_zqnm = ?1");
    s.bind(1, *security);
    // No row means either a failed query or an unknown security, and the error state decides which
    // answer is given.
    if (!s.next())
        return b.db.hasError() ? b.dbFail(call)
                               : call.fail(QStringLiteral("证券 %1 不存在").arg(*security));
    SqliteQuery q = b.db.query(
        "INSERT INTO fund_maps (vc_wbjjzh, vc_wbjjdm, l_ztbh, l_zqnm, vc_user, d_time) "
        "VALUES (?1, ?2, ?3, ?4, ?5, " SQL_NOW ") ON CONFLICT (vc_wbjjzh, vc_wbjjdm) DO UPDATE "
        "SET l_ztbh = excluded.l_ztbh, l_zqnm = excluded.l_zqnm, vc_user = excluded.vc_user, "
        "d_time = excluded.d_time");
    q.bind(1, account).bind(2, code).bind(3, *accountSet).bind(4, *security).bind(5, call.userText);
    return q.exec() ? 0 : b.dbFail(call);
}

// The last value is true for the methods that write to the database and false for those that only
// read. A new method needs its entry here to be handed out by importMethods.
const std::vector<MethodEntry> entries = {
    {"Tavrel_Import", importMethod<tavrelImport>, true},
    {"Wbjysj_Import", importMethod<wbjysjImport>, true},
    {"Sys_ImportMappingList", mappingList, false},
    {"Sys_ImportMappingSave", mappingSave, true},
    {"Sys_FundMapList", fundMapList, false},
    {"Sys_ImportedLines", importedLines, false},
    {"Sys_FundMapSave", fundMapSave, true},
};

} // namespace

// Returns a reference to a list that lives as long as the program, so callers may keep it. The
// list is filled during static initialisation and should not be read from another file's static
// initialiser.
const std::vector<MethodEntry> &importMethods()
{
    return entries;
}

namespace answers {

// Makes the list reachable from other files, which cannot see into the unnamed namespace. It is
// the same object that mappingList answers with, so the two cannot drift apart.
const std::vector<FieldDef> &importMappings()
{
    return mappingFields();
}

const std::vector<FieldDef> &fundMaps()
{
    return fundMapFields();
}

const std::vector<FieldDef> &importedLines()
{
    return importedLineFields();
}

} // namespace answers
