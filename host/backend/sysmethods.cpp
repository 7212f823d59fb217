// System maintenance: the reference data administrators keep (users, account sets, securities,
// rights, missing-quote reminder settings, system parameters: "Sys_<Kind>List" and
// "Sys_<Kind>Save"), the valuation prices ("Sys_PriceList", "Sys_PriceCorrect" with a reason),
// and a whole reference workbook at once ("Sys_ReferenceLoad", all or nothing). Only active
// users of the administrators' role may call them; every change is logged.

#include "answerfields.h"
#include "backendcontext.h"
#include "recordrules.h"
#include "referencekinds.h"

#include "platform/core/xmlescape.h"

#include <QRegularExpression>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

namespace {

using records::Bound;
using refdata::Column;
using refdata::Kind;

const QString &notAdministrator()
{
    static const QString text = QStringLiteral("只有系统管理员可以维护系统数据");
    return text;
}

// Three answers: true for an active user of the administrators' role, false for another or unknown
// user, nothing when the database failed. hasError() has to be asked because next() returns false
// both at the end and on an error.
std::optional<bool> isAdministrator(Backend &b, int userId)
{
    SqliteQuery q
        = b.db.query("SELECT 1 FROM users WHERE l_id = ?1 AND vc_jsdm = ?2 AND l_active = 1");
    q.bind(1, userId).bindUtf8(2, refdata::AdministratorRole);
    const bool found = q.next();
    if (b.db.hasError())
        return std::nullopt;
    return found;
}

// 0 lets the caller go on; after a negative result the refusal or database error is already in the
// call, so the caller returns at once. Sys_IsAdministrator does not use it, since a user without
// the role must get an answer there too.
int requireAdministrator(Backend &b, CallContext &call)
{
    const std::optional<bool> admin = isAdministrator(b, call.userId);
    if (!admin)
        return b.dbFail(call);
    return *admin ? 0 : call.fail(notAdministrator());
}

// Null and text both read as 0. The checks count on this: a missing number fails a test for being
// above zero, and a missing parent account set means the top level.
qint64 number(const Bound &v)
{
    const qint64 *n = std::get_if<qint64>(&v);
    return n ? *n : 0;
}

QString textIn(const Bound &v)
{
    const QString *s = std::get_if<QString>(&v);
    return s ? *s : QString();
}

/** A JSON value as the text a parameter would carry; whole numbers without a fraction. */
QString textOf(const QJsonValue &v)
{
    if (v.isString())
        return v.toString();
    if (v.isDouble()) {
        const double d = v.toDouble();
        if (d == double(qint64(d)) && std::abs(d) < 9e15)
            return QString::number(qint64(d));
        // 17 significant digits bring back the same double, so 0.1 becomes 0.10000000000000001 and
        // not a rounded text.
        return QString::number(d, 'g', 17);
    }
    return {};
}

/** Where a refusal points, with the separator after it: the sheet and line a workbook's row
    came from; nothing for a row the window sent. */
QString placeOf(const QJsonObject &row)
{
    const QString sheet = textOf(row.value(QStringLiteral("vc_sheet")));
    const QString line = textOf(row.value(QStringLiteral("l_line")));
    if (sheet.isEmpty() && line.isEmpty())
        return {};
    // Both texts go in with one arg() call, so a %2 inside a sheet name is not taken for a
    // placeholder.
    return QStringLiteral("工作表“%1”第 %2 行：").arg(sheet, line);
}

/** The values of a row in the order of the kind's columns; a refusal names the field. */
int readRow(CallContext &call, const Kind &kind, const QJsonObject &row, const QString &where,
            std::vector<Bound> &values)
{
    // Each column adds exactly one value or ends the row, so values[i] belongs to kind.columns[i].
    // The row checks rely on this when they read v[0] or v[4], and sqlOf numbers its parameters by
    // the same positions; a change to a kind's column order must be followed in its check.
    for (const Column &c : kind.columns) {
        const QJsonValue v = row.value(QLatin1String(c.name));
        const QString label = QString::fromUtf8(c.caption);
        // textOf has no text for other JSON types; without this test a boolean would read as empty
        // and could be stored as the default or Null.
        if (!v.isUndefined() && !v.isNull() && !v.isString() && !v.isDouble())
            return call.fail(QStringLiteral("%1%2应为文字或数字").arg(where, label));
        QString text = textOf(v).trimmed();
        // The default is put in before the tests below, so it passes the same type checks as a
        // value that was sent.
        if (text.isEmpty() && c.defaultValue)
            text = QString::fromUtf8(c.defaultValue);
        if (text.isEmpty()) {
            if (c.required)
                return call.fail(QStringLiteral("%1%2不能为空").arg(where, label));
            // A column with a default gets here only when that default is itself empty; such a
            // text column stores empty text, the others Null.
            values.emplace_back(c.type == Column::Text && c.defaultValue ? Bound(QString())
                                                                         : Bound());
            continue;
        }
        if (firstNonXmlChar(text) >= 0)
            return call.fail(QStringLiteral("%1%2含有不能保存的控制字符").arg(where, label));
        switch (c.type) {
        case Column::Integer: {
            const auto n = parseInteger(text);
            if (!n)
                return call.fail(QStringLiteral("%1%2“%3”不是整数").arg(where, label, text));
            values.emplace_back(*n);
            break;
        }
        case Column::Day: {
            const auto d = parseDate(text);
            // The length test holds the input to ten characters, as in 2024-01-05; 2024-1-5 has
            // eight and is refused whatever parseDate makes of it.
            if (!d || text.size() != 10)
                return call.fail(QStringLiteral("%1%2“%3”不是日期").arg(where, label, text));
            // One written form for all days lets them be compared as text, as checkAccountSet
            // does.
            values.emplace_back(d->toString(QStringLiteral("yyyy-MM-dd")));
            break;
        }
        case Column::Text:
            // size() counts UTF-16 units, so a character outside the basic plane counts as two.
            if (text.size() > c.maxLength)
                return call.fail(
                    QStringLiteral("%1%2超过 %3 个字").arg(where, label).arg(c.maxLength));
            values.emplace_back(text);
            break;
        }
    }
    return 0;
}

// A Bound with neither a number nor a text is bound as Null, the form readRow gives an empty
// optional field.
SqliteQuery &bindValue(SqliteQuery &q, int index, const Bound &v)
{
    if (const qint64 *n = std::get_if<qint64>(&v))
        return q.bind(index, *n);
    if (const QString *s = std::get_if<QString>(&v))
        return q.bind(index, *s);
    return q.bindNull(index);
}

/** Whether a row of the table has this number in the column; nothing when the database could
    not tell. */
std::optional<bool> exists(Backend &b, const char *sql, qint64 id)
{
    // The statement cache goes by address, so sql must be a constant of the program, not a buffer
    // built for the call.
    SqliteQuery q = b.db.query(sql);
    q.bind(1, id);
    const bool found = q.next();
    if (b.db.hasError())
        return std::nullopt;
    return found;
}

/** Fails the call unless the row exists: with the database's error, or the text. */
int requireExisting(Backend &b, CallContext &call, const char *sql, qint64 id, const QString &why)
{
    const std::optional<bool> found = exists(b, sql, id);
    if (!found)
        return b.dbFail(call);
    return *found ? 0 : call.fail(why);
}

// One array shared by three checks, so that they use one cached statement; each lookup ends inside
// exists(), which frees it for the next.
constexpr char AccountSetExists[] = "SELECT 1 FROM account_sets WHERE l_id = ?1";

int checkUser(Backend &b, CallContext &call, const QString &where, std::vector<Bound> &v)
{
    if (number(v[0]) <= 0)
        return call.fail(QStringLiteral("%1用户编号应大于零").arg(where));
    if (number(v[4]) != 0 && number(v[4]) != 1)
        return call.fail(QStringLiteral("%1启用应为 1（启用）或 0（停用）").arg(where));
    // The user's own number is left out of the search, so user 1001 can be saved again under an
    // unchanged login name.
    SqliteQuery q = b.db.query("SELECT l_id FROM users WHERE vc_code = ?1 AND l_id <> ?2");
    q.bind(1, textIn(v[1])).bind(2, number(v[0]));
    if (q.next())
        return call.fail(
            QStringLiteral("%1登录名 %2 已是用户 %3 的").arg(where, textIn(v[1])).arg(q.int64(0)));
    // No row may also mean a failed lookup; without this test a database error would pass for a
    // free login name.
    return b.db.hasError() ? b.dbFail(call) : 0;
}

/** Whether an account set of `childKind` may hang under one of `parentKind` (0: at the top):
    a sub-account set under an account set, an account set at the top or in a container. */
bool fitsUnder(qint64 childKind, qint64 parentKind)
{
    // Kind 2 fits under 1 but not at the top; kind 1 fits at the top (0) or under 3; kind 3 takes
    // the default branch and fits at the top alone. The deepest tree is therefore 3, 1, 2.
    switch (childKind) {
    case 1:
        return parentKind == 0 || parentKind == 3;
    case 2:
        return parentKind == 1;
    default:
        return parentKind == 0;
    }
}

// Checks the set both ways in the tree: against the stored kind of its parent and against the
// children already stored under it. A parent must be in the database before its child is saved,
// which is why rowsInOrder sorts a load.
int checkAccountSet(Backend &b, CallContext &call, const QString &where, std::vector<Bound> &v)
{
    const qint64 id = number(v[0]);
    const qint64 kind = number(v[3]);
    const qint64 parent = number(v[4]);
    if (id <= 0)
        return call.fail(QStringLiteral("%1账套编号应大于零").arg(where));
    if (kind < 1 || kind > 3)
        return call.fail(QStringLiteral("%1账套类型应为 1 账套、2 子账套或 3 管理账套").arg(where));
    {
        SqliteQuery q
            = b.db.query("SELECT l_id FROM account_sets WHERE vc_code = ?1 AND l_id <> ?2");
        q.bind(1, textIn(v[1])).bind(2, id);
        if (q.next())
            return call.fail(QStringLiteral("%1账套代码 %2 已是账套 %3 的")
                                 .arg(where, textIn(v[1]))
                                 .arg(q.int64(0)));
    }
    qint64 parentKind = 0;
    if (parent != 0) {
        // The kind test below would not catch each such case, because it reads the stored kind: a
        // container (3) being changed to kind 1 under itself would find parent kind 3 and pass.
        if (parent == id)
            return call.fail(QStringLiteral("%1账套不能是自己的上级").arg(where));
        SqliteQuery q = b.db.query("SELECT l_ztlx FROM account_sets WHERE l_id = ?1");
        q.bind(1, parent);
        if (!q.next())
            return b.db.hasError()
                       ? b.dbFail(call)
                       : call.fail(QStringLiteral("%1上级账套 %2 不存在").arg(where).arg(parent));
        parentKind = q.int64(0);
    }
    if (!fitsUnder(kind, parentKind))
        return call.fail(QStringLiteral("%1类型 %2 的账套不能挂在%3下（子账套在账套下，账套在顶层"
                                        "或管理账套下，管理账套在顶层）")
                             .arg(where)
                             .arg(kind)
                             .arg(parent == 0 ? QStringLiteral("顶层")
                                              : QStringLiteral("类型 %1 的账套").arg(parentKind)));
    // A change of kind can break the children. A container (3) holding a set of kind 1 cannot
    // become kind 1 itself, since fitsUnder(1, 1) is false. A new set normally has no children and
    // passes.
    SqliteQuery children = b.db.query("SELECT l_id, l_ztlx FROM account_sets WHERE l_sjzt = ?1");
    children.bind(1, id);
    while (children.next()) {
        if (!fitsUnder(children.int64(1), kind))
            return call.fail(QStringLiteral("%1账套 %2 的下级账套 %3 不能挂在类型 %4 的账套下")
                                 .arg(where)
                                 .arg(id)
                                 .arg(children.int64(0))
                                 .arg(kind));
    }
    // Day values come from readRow as yyyy-MM-dd, so text order is date order. An empty closing
    // date skips the test, and an empty opening date sorts before any other, so neither is refused
    // here.
    if (!textIn(v[7]).isEmpty() && textIn(v[7]) < textIn(v[6]))
        return call.fail(QStringLiteral("%1销户日期不能早于建账日期").arg(where));
    // The loop above also ends on a database error, which must not pass for children that all fit.
    return b.db.hasError() ? b.dbFail(call) : 0;
}

// Ranges alone decide, without a lookup. A Null market or class reads as 0 through number() and so
// fails its range too.
int checkSecurity(Backend &, CallContext &call, const QString &where, std::vector<Bound> &v)
{
    if (number(v[0]) <= 0)
        return call.fail(QStringLiteral("%1证券内码应大于零").arg(where));
    if (number(v[4]) < 1 || number(v[4]) > 3)
        return call.fail(QStringLiteral("%1市场应为 1 上海、2 深圳或 3 银行间").arg(where));
    if (number(v[5]) < 1 || number(v[5]) > 3)
        return call.fail(QStringLiteral("%1证券类别应为 1 基金、2 债券或 3 股票").arg(where));
    return 0;
}

// requireExisting has already put its message into the call, so a plain -1 is enough here. The
// second lookup runs only after the first has found its row.
int checkGrant(Backend &b, CallContext &call, const QString &where, std::vector<Bound> &v)
{
    if (requireExisting(b, call, "SELECT 1 FROM users WHERE l_id = ?1", number(v[0]),
                        QStringLiteral("%1用户 %2 不存在").arg(where).arg(number(v[0])))
            < 0
        || requireExisting(b, call, AccountSetExists, number(v[1]),
                           QStringLiteral("%1账套 %2 不存在").arg(where).arg(number(v[1])))
               < 0)
        return -1;
    // The rights are bits that add up: 5 is edit (1) plus verify (4), 15 is all four, 0 is none.
    if (number(v[2]) < 0 || number(v[2]) > 15)
        return call.fail(
            QStringLiteral("%1权限应为 0 到 15（1 修改、2 删除、4 复核、8 确认之和）").arg(where));
    return 0;
}

// The account set and the security must be stored already. In a load, rows applied earlier in the
// same transaction count as stored.
int checkReminder(Backend &b, CallContext &call, const QString &where, std::vector<Bound> &v)
{
    if (requireExisting(b, call, AccountSetExists, number(v[0]),
                        QStringLiteral("%1账套 %2 不存在").arg(where).arg(number(v[0])))
            < 0
        || requireExisting(b, call, "SELECT 1 FROM securities WHERE l_zqnm = ?1", number(v[1]),
                           QStringLiteral("%1证券 %2 不存在").arg(where).arg(number(v[1])))
               < 0)
        return -1;
    if (number(v[2]) < 1 || number(v[2]) > 9)
        return call.fail(QStringLiteral("%1净值类型应为 1 到 9（2 虚拟净值）").arg(where));
    return 0;
}

int checkParam(Backend &b, CallContext &call, const QString &where, std::vector<Bound> &v)
{
    const QString code = textIn(v[1]).toUpper();
    // The capitals are written back into the row, so navLimit is checked, looked up and stored as
    // NAVLIMIT. This is why the checks take the values by a reference they may change.
    v[1] = code;
    // The first character must be a letter: A1_B passes, 1A and A-B do not.
    static const QRegularExpression pattern(QStringLiteral("^[A-Z][A-Z0-9_]*$"));
    if (!pattern.match(code).hasMatch())
        return call.fail(
            QStringLiteral("%1参数代码 %2 应由字母、数字和下划线组成").arg(where, code));
    // Account set 0 is accepted without a lookup, so parameters can be stored under it although no
    // such set need exist.
    if (number(v[0]) != 0
        && requireExisting(b, call, AccountSetExists, number(v[0]),
                           QStringLiteral("%1账套 %2 不存在").arg(where).arg(number(v[0])))
               < 0)
        return -1;
    SqliteQuery q = b.db.query("SELECT l_jmfs FROM sys_params WHERE l_ztbh = ?1 AND vc_csdm = ?2");
    q.bind(1, number(v[0])).bind(2, code);
    // No row means a new parameter, which passes. A stored one passes only while its l_jmfs is 0,
    // so an enciphered value is not overwritten from here.
    if (q.next() && q.int64(0) != 0)
        return call.fail(QStringLiteral("%1参数 %2 是加密保存的，不能在这里修改").arg(where, code));
    return b.db.hasError() ? b.dbFail(call) : 0;
}

using RowCheck = int (*)(Backend &, CallContext &, const QString &, std::vector<Bound> &);

// A name that matches none of the five tests gets checkParam. A new kind needs its own branch, or
// its values would be read as those of a parameter.
RowCheck checkOf(const Kind &kind)
{
    const std::string_view name = kind.name;
    if (name == "users")
        return checkUser;
    if (name == "account_sets")
        return checkAccountSet;
    if (name == "securities")
        return checkSecurity;
    if (name == "grants")
        return checkGrant;
    if (name == "quote_reminders")
        return checkReminder;
    return checkParam;
}

/** The statements of a kind, made from its description (no text a caller sends names a
    column or a table). */
struct KindSql
{
    // find and remove use the parameters of the key columns alone, upsert those of all columns.
    std::string find, upsert, remove;
};

const KindSql &sqlOf(const Kind &kind)
{
    // Made once per kind and kept. Elements of this map do not move when others are added, so the
    // c_str() addresses that the statement cache goes by stay good. The key is the address of the
    // Kind, so callers pass elements of refdata::kinds(), not copies.
    static std::unordered_map<const Kind *, KindSql> made;
    auto it = made.find(&kind);
    if (it != made.end())
        return it->second;
    std::string keys, where, names, values, updates;
    int n = 0;
    for (const Column &c : kind.columns) {
        const std::string name = c.name;
        // The number counts all columns, key or not. With keys in columns 1 and 3 the condition
        // uses ?1 and ?3, and one index serves all three statements.
        const std::string param = "?" + std::to_string(++n);
        names += (names.empty() ? "" : ", ") + name;
        values += (values.empty() ? "" : ", ") + param;
        if (c.key) {
            keys += (keys.empty() ? "" : ", ") + name;
            where += (where.empty() ? "" : " AND ") + name + " = " + param;
        } else {
            updates += (updates.empty() ? "" : ", ") + name + " = excluded." + name;
        }
    }
    const std::string table = kind.name;
    KindSql sql;
    sql.find = "SELECT 1 FROM " + table + " WHERE " + where;
    // For a table t with key a and column b this gives INSERT INTO t (a, b) VALUES (?1, ?2) ON
    // CONFLICT (a) DO UPDATE SET b = excluded.b. SQLite accepts it only if the keys match a unique
    // constraint. On an update, table columns the kind does not describe keep their values.
    sql.upsert = "INSERT INTO " + table + " (" + names + ") VALUES (" + values + ") ON CONFLICT ("
                 + keys + ") DO "
                 + (updates.empty() ? std::string("NOTHING") : "UPDATE SET " + updates);
    sql.remove = "DELETE FROM " + table + " WHERE " + where;
    return made.emplace(&kind, std::move(sql)).first->second;
}

/** The row's stored values as a JSON object, for the log. */
QString valuesJson(const Kind &kind, const std::vector<Bound> &values)
{
    QJsonObject o;
    for (size_t i = 0; i < kind.columns.size(); ++i) {
        const Bound &v = values[i];
        const QLatin1String name(kind.columns[i].name);
        // JSON numbers are doubles here, exact for whole numbers up to 2^53.
        if (const qint64 *n = std::get_if<qint64>(&v))
            o.insert(name, double(*n));
        else if (const QString *s = std::get_if<QString>(&v))
            o.insert(name, *s);
        else
            o.insert(name, QJsonValue::Null);
    }
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

/** The key of a row as the log's note names it. */
QString keyText(const Kind &kind, const std::vector<Bound> &values)
{
    QStringList parts;
    for (size_t i = 0; i < kind.columns.size(); ++i) {
        if (!kind.columns[i].key)
            continue;
        const Bound &v = values[i];
        // Two keys 1001 and 7 give 1001/7.
        parts << (std::holds_alternative<qint64>(v) ? QString::number(number(v)) : textIn(v));
    }
    return parts.join(u'/');
}

// What saveRow did with the row. It is set after the write but before the administrator test and
// the log, so it counts only when saveRow returned 0.
enum class Saved { Added, Changed, Removed };

/** Checks and stores one row of a kind (or removes it); fails naming the row's place and the
    field. */
int saveRow(Backend &b, CallContext &call, const Kind &kind, const QJsonObject &row, bool remove,
            Saved &saved)
{
    // Some refusals below come after the row is written. saveRow undoes nothing itself, so after a
    // negative result the call's transaction must not be committed.
    const QString where = placeOf(row);
    std::vector<Bound> v;
    // A removal is read in the same way, so its required columns without a default must be filled
    // too, not just its keys.
    if (readRow(call, kind, row, where, v) < 0)
        return -1;
    if (remove && !kind.deletable)
        return call.fail(QStringLiteral("%1%2不能删除").arg(where, kind.captionText()));
    if (!remove && checkOf(kind)(b, call, where, v) < 0)
        return -1;
    // Removal skips checkParam, which otherwise puts the code in capitals; without this a code
    // sent in small letters would not match the stored key.
    if (remove && std::string_view(kind.name) == "sys_params")
        v[1] = textIn(v[1]).toUpper();
    const KindSql &sql = sqlOf(kind);
    // Binds the keys at their column positions, the numbering sqlOf gave them; v is as long as
    // kind.columns once readRow has succeeded.
    auto bindKeys = [&](SqliteQuery &q) {
        for (size_t i = 0; i < kind.columns.size(); ++i) {
            if (kind.columns[i].key)
                bindValue(q, int(i) + 1, v[i]);
        }
    };
    bool existed = false;
    {
        SqliteQuery q = b.db.query(sql.find.c_str());
        bindKeys(q);
        // Looked up before the write, because the upsert does not tell an insert from an update.
        existed = q.next();
    }
    // A failed step leaves existed false as well, and would otherwise pass for a new row.
    if (b.db.hasError())
        return b.dbFail(call);
    const QString key = keyText(kind, v);
    if (remove) {
        if (!existed)
            return call.fail(
                QStringLiteral("%1要删除的%2 %3 不存在").arg(where, kind.captionText(), key));
        SqliteQuery q = b.db.query(sql.remove.c_str());
        bindKeys(q);
        if (!q.exec())
            return b.dbFail(call);
    } else {
        SqliteQuery q = b.db.query(sql.upsert.c_str());
        for (size_t i = 0; i < v.size(); ++i)
            bindValue(q, int(i) + 1, v[i]);
        if (!q.exec())
            return b.dbFail(call);
    }
    saved = remove ? Saved::Removed : existed ? Saved::Changed : Saved::Added;
    if (std::string_view(kind.name) == "users") {
        // Counted after the write, so the count includes this change, be it a role, the active
        // flag or a removal. It runs for each row: in a load, the row of a new administrator must
        // come before the one that switches off the last old one.
        SqliteQuery q
            = b.db.query("SELECT count(*) FROM users WHERE vc_jsdm = ?1 AND l_active = 1");
        q.bindUtf8(1, refdata::AdministratorRole);
        if (!q.next())
            return b.dbFail(call);
        if (q.int64(0) == 0)
            return call.fail(QStringLiteral("%1至少要保留一位启用的系统管理员").arg(where));
    }
    const char *action = remove ? "delete" : existed ? "change" : "add";
    const QString note = QStringLiteral("%1%2 %3").arg(remove    ? QStringLiteral("删除")
                                                       : existed ? QStringLiteral("修改")
                                                                 : QStringLiteral("新增"),
                                                       kind.captionText(), key);
    // The entry belongs to the same call as the change, so a change that cannot be logged fails. A
    // removal has no new values to record; its note carries the key.
    if (!b.log(kind.name, number(v[0]), action, call.userText, note, {},
               remove ? QString() : valuesJson(kind, v)))
        return b.dbFail(call);
    return 0;
}

const Kind &kindNamed(std::string_view name)
{
    for (const Kind &k : refdata::kinds()) {
        if (name == k.name)
            return k;
    }
    // A name that is not found yields the first kind and no error, so the name constants further
    // down must match the names in refdata::kinds().
    return refdata::kinds().front();
}

template <const char *KindName>
int saveMethod(Backend &b, CallContext &call)
{
    if (requireAdministrator(b, call) < 0)
        return -1;
    const Kind &kind = kindNamed(KindName);
    QJsonObject row;
    // Only parameters that were sent are copied. A field left out does not keep its stored value:
    // readRow gives it the default or Null, and the upsert writes that over the old one.
    for (const Column &c : kind.columns) {
        const QString name = QLatin1String(c.name);
        if (call.params.has(name))
            row.insert(name, call.params.text(name));
    }
    const QString remove = call.params.trimmed(QStringLiteral("l_delete"));
    // Other values are refused and not read as no, so a mistyped flag cannot turn a removal into a
    // save.
    if (!remove.isEmpty() && remove != u"0" && remove != u"1")
        return call.fail(QStringLiteral("参数 l_delete 应为 0 或 1"));
    Saved saved{};
    return saveRow(b, call, kind, row, remove == u"1", saved);
}

/** Every row of the kind by its key; with the first key's parameter given, only those of that
    value (the rights of one user, the parameters of one account set). */
template <const char *KindName>
int listMethod(Backend &b, CallContext &call)
{
    if (requireAdministrator(b, call) < 0)
        return -1;
    const Kind &kind = kindNamed(KindName);
    // Each instance of the template has its own static text, built at its first call for its one
    // kind, so the address stays the same for the statement cache.
    static const std::string sql = [&kind] {
        std::string names, keys;
        for (const Column &c : kind.columns) {
            names += (names.empty() ? "" : ", ") + std::string(c.name);
            if (c.key)
                keys += (keys.empty() ? "" : ", ") + std::string(c.name);
        }
        // With ?1 Null the first condition holds for each row and the whole table is listed; with
        // 1001 only rows whose first column is 1001 remain.
        return "SELECT " + names + " FROM " + kind.name + " WHERE ?1 IS NULL OR "
               + kind.columns.front().name + " = ?1 ORDER BY " + keys;
    }();
    SqliteQuery q = b.db.query(sql.c_str());
    const QString first = call.params.trimmed(QLatin1String(kind.columns.front().name));
    if (first.isEmpty()) {
        q.bindNull(1);
    } else if (const auto n = parseInteger(first)) {
        q.bind(1, *n);
    } else {
        return call.fail(
            QStringLiteral("参数 %1 应为整数").arg(QLatin1String(kind.columns.front().name)));
    }
    return b.answerRows(call, q, answers::referenceList(KindName));
}

int isAdministratorMethod(Backend &b, CallContext &call)
{
    const std::optional<bool> admin = isAdministrator(b, call.userId);
    if (!admin)
        return b.dbFail(call);
    call.result = *admin ? QStringLiteral("1") : QStringLiteral("0");
    return 0;
}

/** The valuation prices of an account set (or every one), a security and a range of days,
    each optional. */
int priceList(Backend &b, CallContext &call)
{
    if (requireAdministrator(b, call) < 0)
        return -1;
    // A Null parameter switches its condition off. The outer join keeps prices whose security has
    // no row, with Null code and name. Rows past the limit of 100000 are left out of the answer.
    SqliteQuery q = b.db.query(
        "SELECT p.l_ztbh, p.l_zqnm, s.vc_zqdm, s.vc_zqjc, p.d_hqrq, p.en_spj, p.l_tavrel, "
        "p.vc_user, p.d_time FROM valuation_prices p LEFT JOIN securities s ON s.l_zqnm = p.l_zqnm "
        "WHERE (?1 IS NULL OR p.l_ztbh = ?1) AND (?2 IS NULL OR p.l_zqnm = ?2) "
        "AND (?3 IS NULL OR p.d_hqrq >= ?3) AND (?4 IS NULL OR p.d_hqrq <= ?4) "
        "ORDER BY p.l_ztbh, p.d_hqrq DESC, p.l_zqnm LIMIT 100000");
    // The index runs on through both loops as ?1 to ?4, so the names must stay in the order of the
    // query's conditions.
    int index = 0;
    for (const char *name : {"l_ztbh", "l_zqnm"}) {
        ++index;
        const QString text = call.params.trimmed(QLatin1String(name));
        const auto n = parseInteger(text);
        // Empty text means no filter, but text that does not parse must fail: bound as Null it
        // would widen the list to all account sets or securities.
        if (!text.isEmpty() && !n)
            return call.fail(QStringLiteral("参数 %1 应为整数").arg(QLatin1String(name)));
        n ? q.bind(index, *n) : q.bindNull(index);
    }
    for (const char *name : {"begindate", "enddate"}) {
        ++index;
        const QString text = call.params.trimmed(QLatin1String(name));
        const auto d = parseDate(text);
        if (!text.isEmpty() && !d)
            return call.fail(QStringLiteral("参数 %1 应为日期").arg(QLatin1String(name)));
        d ? q.bind(index, d->toString(QStringLiteral("yyyy-MM-dd"))) : q.bindNull(index);
    }
    return b.answerRows(call, q, answers::valuationPrices());
}

/** A valuation price corrected by hand: the new price, who and when, and the reason in the
    log. */
int priceCorrect(Backend &b, CallContext &call)
{
    if (requireAdministrator(b, call) < 0)
        return -1;
    const auto accountSet = parseInteger(call.params.text(QStringLiteral("l_ztbh")));
    const auto security = parseInteger(call.params.text(QStringLiteral("l_zqnm")));
    const auto day = parseDate(call.params.trimmed(QStringLiteral("d_hqrq")));
    if (!accountSet || !security || !day)
        return call.fail(QStringLiteral("参数 l_ztbh、l_zqnm 应为整数，d_hqrq 应为日期"));
    const QString priceText = call.params.trimmed(QStringLiteral("en_spj"));
    // The price is held as a whole number of scaled units, the form stored in en_spj, so the test
    // for zero and the update involve no rounding of doubles.
    const auto price = parseScaledDecimal(priceText, Scale::Nav);
    if (!price || *price <= 0)
        return call.fail(QStringLiteral("估值价格“%1”应为大于零的数值").arg(priceText));
    const QString reason = call.params.trimmed(QStringLiteral("vc_reason"));
    if (reason.isEmpty())
        return call.fail(QStringLiteral("更正估值价格须填写原因"));
    if (reason.size() > 500 || firstNonXmlChar(reason) >= 0)
        return call.fail(QStringLiteral("原因不能超过 500 个字，也不能含有控制字符"));
    const QString dayText = day->toString(QStringLiteral("yyyy-MM-dd"));
    qint64 old = 0;
    {
        // Only a price that is already stored can be corrected, so no row is a refusal. The old
        // value is read before the update because the log's note shows both.
        SqliteQuery q = b.db.query("SELECT en_spj FROM valuation_prices WHERE l_ztbh = ?1 "
                                   "AND l_zqnm = ?2 AND d_hqrq = ?3");
        q.bind(1, *accountSet).bind(2, *security).bind(3, dayText);
        if (!q.next())
            return b.db.hasError() ? b.dbFail(call)
                                   : call.fail(QStringLiteral("账套 %1 证券 %2 在 %3 没有估值价格")
                                                   .arg(*accountSet)
                                                   .arg(*security)
                                                   .arg(dayText));
        old = q.int64(0);
    }
    // The new values take ?4 and ?5, so ?1 to ?3 mean the same as in the query above. SQL_NOW is
    // joined in at compile time, which keeps the text one constant for the statement cache.
    SqliteQuery q
        = b.db.query("UPDATE valuation_prices SET en_spj = ?4, vc_user = ?5, d_time = " SQL_NOW
                     " WHERE l_ztbh = ?1 AND l_zqnm = ?2 AND d_hqrq = ?3");
    q.bind(1, *accountSet)
        .bind(2, *security)
        .bind(3, dayText)
        .bind(4, *price)
        .bind(5, call.userText);
    if (!q.exec())
        return b.dbFail(call);
    // For the note only: 1234500000 units are shown as 1.2345, padded or rounded to Scale::Nav
    // decimals.
    auto shown = [](qint64 units) { return QString::number(double(units) / 1e9, 'f', Scale::Nav); };
    QJsonObject values{{QStringLiteral("l_ztbh"), double(*accountSet)},
                       {QStringLiteral("l_zqnm"), double(*security)},
                       {QStringLiteral("d_hqrq"), dayText},
                       {QStringLiteral("en_spj"), double(*price)}};
    // The note shows the prices as decimals, while the JSON values carry en_spj in the stored
    // units.
    if (!b.log("valuation_prices", *accountSet, "correct", call.userText,
               QStringLiteral("更正估值价格：证券 %1，%2，%3 → %4")
                   .arg(*security)
                   .arg(dayText, shown(old), shown(*price)),
               reason, QString::fromUtf8(QJsonDocument(values).toJson(QJsonDocument::Compact))))
        return b.dbFail(call);
    return 0;
}

/** The rows of one kind in the order a load applies them: account sets by the level of their
    kind (containers, account sets, sub-account sets), so that parents come first. */
std::vector<QJsonObject> rowsInOrder(const Kind &kind, const QJsonArray &rows)
{
    std::vector<QJsonObject> list;
    for (const QJsonValue &v : rows)
        list.push_back(v.toObject());
    if (std::string_view(kind.name) == "account_sets") {
        auto level = [](const QJsonObject &row) {
            const QString kindText = textOf(row.value(QStringLiteral("l_ztlx"))).trimmed();
            // Kinds 2, 1, 3 in the sheet are applied as 3, 1, 2. A missing or invalid kind goes
            // last and is left for the row checks to refuse.
            return kindText == u"3" ? 0 : kindText == u"1" ? 1 : 2;
        };
        // A stable sort keeps the workbook's order within a level, so refusals are listed in that
        // order there.
        std::stable_sort(list.begin(), list.end(), [&](const QJsonObject &a, const QJsonObject &c) {
            return level(a) < level(c);
        });
    }
    return list;
}

// Bounds the length of the message: of 130 refusals the first 100 are listed and the last line
// counts the other 30.
constexpr int MaxReportedErrors = 100;

/** A reference workbook's rows of every kind in one transaction: every row is checked, and
    one refusal refuses the whole load with every refusal listed; with l_check 1 nothing is
    kept either way. The answer counts the rows added and changed per kind. */
// NOLINTNEXTLINE(readability-function-size): reads the batch, then one loop per kind and row
int referenceLoad(Backend &b, CallContext &call)
{
    if (requireAdministrator(b, call) < 0)
        return -1;
    QJsonParseError parseError{};
    const QJsonDocument doc
        = QJsonDocument::fromJson(call.params.text(QStringLiteral("rows")).toUtf8(), &parseError);
    if (parseError.error != QJsonParseError::NoError || !doc.isObject())
        return call.fail(QStringLiteral("参数 rows 应为各类参考数据的 JSON 对象"));
    const QJsonObject batch = doc.object();
    // The shape of the whole batch is tested before the first row is stored, since toArray() and
    // toObject() further down would quietly turn anything else into an empty value.
    for (auto it = batch.begin(); it != batch.end(); ++it) {
        const Kind *kind = refdata::kindOf(it.key());
        // The key must be spelled exactly as the kind's name, because the loop below fetches the
        // rows by that name and would pass over any other spelling in silence.
        if (!kind || it.key() != QLatin1String(kind->name) || !it.value().isArray())
            return call.fail(QStringLiteral("参数 rows 中的“%1”不是参考数据的种类").arg(it.key()));
        for (const QJsonValue &row : it.value().toArray()) {
            if (!row.isObject())
                return call.fail(QStringLiteral("参数 rows 的每一行应为对象"));
        }
    }
    const bool checkOnly = call.params.trimmed(QStringLiteral("l_check")) == u"1";
    // A check stores the rows for real, so that later rows can find earlier ones, and then goes
    // back to this savepoint, which removes the log entries as well.
    if (checkOnly && !b.db.execScript("SAVEPOINT reference_check"))
        return b.dbFail(call);
    QStringList errors, report;
    int rowCount = 0;
    // Kinds are applied in the order of refdata::kinds(), not that of the JSON. A right for a user
    // in the same batch is accepted only if the users come earlier in that list.
    for (const Kind &kind : refdata::kinds()) {
        const QJsonArray rows = batch.value(QLatin1String(kind.name)).toArray();
        if (rows.isEmpty())
            continue;
        int added = 0, changed = 0;
        for (const QJsonObject &row : rowsInOrder(kind, rows)) {
            ++rowCount;
            Saved saved{};
            if (saveRow(b, call, kind, row, false, saved) < 0) {
                // A database error ends the load at once with its message already in the call; a
                // refused row is collected and the next one tried.
                if (b.db.hasError())
                    return -1;
                // One mistake can bring others: when a new account set is refused, its sub-account
                // sets in the batch are refused too, for want of a parent.
                errors << call.message;
                call.message.clear();
                continue;
            }
            // Two rows with the same new key count as one added and one changed, since the second
            // finds the first already stored.
            ++(saved == Saved::Added ? added : changed);
        }
        report << QStringLiteral("%1：新增 %2 条，修改 %3 条")
                      .arg(kind.captionText())
                      .arg(added)
                      .arg(changed);
    }
    // ROLLBACK TO undoes the rows but leaves the savepoint open; RELEASE then removes it, and the
    // call's own transaction goes on.
    if (checkOnly && !b.db.execScript("ROLLBACK TO reference_check; RELEASE reference_check"))
        return b.dbFail(call);
    // A batch of empty arrays, such as {"users": []}, passes the tests above and is refused here.
    if (rowCount == 0)
        return call.fail(QStringLiteral("没有要导入的参考数据"));
    if (!errors.isEmpty()) {
        QString text
            = QStringLiteral("参考数据有 %1 处错误，没有保存任何数据：").arg(errors.size());
        for (qsizetype i = 0; i < std::min<qsizetype>(errors.size(), MaxReportedErrors); ++i)
            text += u'\n' + errors.at(i);
        if (errors.size() > MaxReportedErrors)
            text += QStringLiteral("\n……另有 %1 处").arg(errors.size() - MaxReportedErrors);
        return call.fail(text);
    }
    call.result = report.join(u'\n');
    return 0;
}

// Named arrays, because a string literal cannot be a template argument. Each must equal the name
// of a kind, which kindNamed looks up.
constexpr char Users[] = "users";
constexpr char AccountSets[] = "account_sets";
constexpr char Securities[] = "securities";
constexpr char Grants[] = "grants";
constexpr char Reminders[] = "quote_reminders";
constexpr char Params[] = "sys_params";

// The last value is true for the methods that write. Sys_ReferenceLoad has it even for a check,
// which writes its rows before it takes them back.
const std::vector<MethodEntry> entries = {
    {"Sys_IsAdministrator", isAdministratorMethod, false},
    {"Sys_UserList", listMethod<Users>, false},
    {"Sys_UserSave", saveMethod<Users>, true},
    {"Sys_AccountSetList", listMethod<AccountSets>, false},
    {"Sys_AccountSetSave", saveMethod<AccountSets>, true},
    {"Sys_SecurityList", listMethod<Securities>, false},
    {"Sys_SecuritySave", saveMethod<Securities>, true},
    {"Sys_GrantList", listMethod<Grants>, false},
    {"Sys_GrantSave", saveMethod<Grants>, true},
    {"Sys_QuoteReminderList", listMethod<Reminders>, false},
    {"Sys_QuoteReminderSave", saveMethod<Reminders>, true},
    {"Sys_ParamList", listMethod<Params>, false},
    {"Sys_ParamSave", saveMethod<Params>, true},
    {"Sys_PriceList", priceList, false},
    {"Sys_PriceCorrect", priceCorrect, true},
    {"Sys_ReferenceLoad", referenceLoad, true},
};

} // namespace

const std::vector<MethodEntry> &systemMethods()
{
    return entries;
}
