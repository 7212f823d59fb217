// Lookups the module and its platform ask for: system parameters, securities, users,
// account sets, dictionaries, the database date, the module's information, and the
// default-selection store.

#include "answerfields.h"
#include "backendcontext.h"

#include "platform/core/xmlrecordset.h"

#include <limits>

namespace {

// Answers one parameter value as plain text. The code is upper-cased first, so the caller may send
// it in either case.
int systemParam(Backend &b, CallContext &call)
{
    const auto fund = parseInteger(call.params.text(QStringLiteral("FundID")));
    const QString code = call.params.trimmed(QStringLiteral("Param")).toUpper();
    if (!fund || code.isEmpty())
        return call.fail(QStringLiteral("参数应为 FundID（账套编号）和 Param（参数代码）"));
    // The account set's own value wins over the value for the whole system (account set 0).
    SqliteQuery q = b.db.query("SELECT vc_value FROM sys_params WHERE vc_csdm = ?1 "
                               "AND l_ztbh IN (?2, 0) ORDER BY l_ztbh DESC LIMIT 1");
    q.bind(1, code).bind(2, *fund);
    // A false next() means either no row or a failed query; hasError tells the two apart, so a
    // database fault is not reported as an unknown parameter.
    if (!q.next())
        return b.db.hasError() ? b.dbFail(call)
                               : call.fail(QStringLiteral("系统参数 %1 不存在").arg(code));
    call.result = q.text(0);
    return 0;
}

// DISTINCT works on the pair of code and method: a parameter with the same method in several
// account sets appears once, and one with two different methods appears twice. Rows with method 0
// are left out.
int encipheredParams(Backend &b, CallContext &call)
{
    const std::vector<FieldDef> &fields = answers::cipherParams();
    SqliteQuery q = b.db.query("SELECT DISTINCT vc_csdm, l_jmfs FROM sys_params WHERE l_jmfs <> 0 "
                               "ORDER BY vc_csdm");
    return b.answerRows(call, q, fields);
}

// Picks the row as systemParam does, so the method belongs to the value that call would return.
// With account set 5, the rows of 5 and 0 are sorted descending and the first is taken. Method 0
// is not filtered out here, unlike in encipheredParams.
int paramCipherMethod(Backend &b, CallContext &call)
{
    const auto fund = parseInteger(call.params.text(QStringLiteral("FundID")));
    const QString code = call.params.trimmed(QStringLiteral("Param")).toUpper();
    if (!fund || code.isEmpty())
        return call.fail(QStringLiteral("参数应为 FundID（账套编号）和 Param（参数代码）"));
    const std::vector<FieldDef> &fields = answers::cipherParams();
    SqliteQuery q = b.db.query("SELECT vc_csdm, l_jmfs FROM sys_params WHERE vc_csdm = ?1 "
                               "AND l_ztbh IN (?2, 0) ORDER BY l_ztbh DESC LIMIT 1");
    q.bind(1, code).bind(2, *fund);
    return b.answerRows(call, q, fields);
}

int stockList(Backend &b, CallContext &call)
{
    const QString category = call.params.trimmed(QStringLiteral("ZQLB"));
    const QString marketText = call.params.trimmed(QStringLiteral("SCLB"));
    // Stays unset when SCLB is empty, which differs from a text that is not a number: that one is
    // refused.
    std::optional<qint64> market;
    if (!marketText.isEmpty()) {
        market = parseInteger(marketText);
        if (!market)
            return call.fail(QStringLiteral("参数 SCLB 应为市场编号"));
    }
    const std::vector<FieldDef> &fields = answers::stocks();
    SqliteQuery q = b.db.query("SELECT l_zqnm, l_sclb, l_zqlb, vc_isin, vc_zqdm, vc_zqmc, vc_scbm, "
                               "vc_zqjc FROM securities WHERE (?1 IS NULL OR vc_zqlbdm = ?1) "
                               "AND (?2 IS NULL OR l_sclb = ?2) ORDER BY l_zqnm");
    // Each filter is switched off by a NULL parameter. Without a market ?2 is left unbound, which
    // SQLite reads as NULL, so its condition holds for each row.
    q.bindOptional(1, category);
    if (market)
        q.bind(2, *market);
    return b.answerRows(call, q, fields);
}

int stockInfo(Backend &b, CallContext &call)
{
    const auto id = parseInteger(call.params.text(QStringLiteral("ItemID")));
    if (!id)
        return call.fail(QStringLiteral("参数 ItemID 应为证券内码"));
    const std::vector<FieldDef> &fields = answers::stockInfo();
    SqliteQuery q = b.db.query("SELECT l_zqnm, vc_zqdm, vc_zqmc, vc_zqjc, l_sclb FROM securities "
                               "WHERE l_zqnm = ?1");
    q.bind(1, *id);
    return b.answerRows(call, q, fields);
}

// The query returns the users whose vc_jsdm equals ?1, or the whole table when ?1 is NULL.
int usersOfRole(Backend &b, CallContext &call)
{
    const QString role = call.params.trimmed(QStringLiteral("JSDM"));
    const std::vector<FieldDef> &fields = answers::users();
    SqliteQuery q = b.db.query("SELECT l_id, vc_code, vc_name FROM users "
                               "WHERE ?1 IS NULL OR vc_jsdm = ?1 ORDER BY l_id");
    q.bindOptional(1, role);
    return b.answerRows(call, q, fields);
}

/** Account-set kinds of a book type or dictionary; empty when the name is none of them. */
QList<int> kindsOfBookType(const QString &type)
{
    // The numbers are values of account_sets.l_ztlx. This name covers all three kinds, and the
    // next two split them into 1 and 2 against 3.
    if (type == QStringLiteral("用户账套"))
        return {1, 2, 3};
    if (type == QStringLiteral("基金账套"))
        return {1, 2};
    if (type == QStringLiteral("管理账套"))
        return {3};
    return {};
}

// The user's account sets of some kinds, with rights at least `required`, as a tree: a parent
// the user does not get is replaced by 0, so that the set hangs at the top.
int accountSetRows(Backend &b, CallContext &call, const QList<int> &kinds, int required,
                   const std::vector<FieldDef> &fields, bool withTreeFields)
{
    // The inner join drops account sets for which the user has no grants row. The mask asks for
    // all bits of `required`: with 4 required, a grant of 6 passes and a grant of 3 does not,
    // while 0 lets each granted set through.
    SqliteQuery q = b.db.query(
        "SELECT a.l_id, a.vc_code, a.vc_name, a.l_sjzt, a.l_ztlx, g.l_grant, a.vc_fundcode, "
        "a.d_create, a.d_destory, a.l_cplx, a.vc_accountdate "
        "FROM account_sets a JOIN grants g ON g.l_ztbh = a.l_id AND g.l_user = ?1 "
        "WHERE (g.l_grant & ?2) = ?2 ORDER BY a.vc_code");
    q.bind(1, call.userId).bind(2, required);
    // Rows are collected before anything is written, because the order is by code and a parent may
    // come after its child.
    struct Row
    {
        qint64 id, parent;
        int kind, grant;
        QString code, name, fundCode, created, destroyed, accountDate;
        // Keeps a Null l_cplx apart from a stored 0, so that the field can be left out of the
        // answer.
        bool hasType;
        qint64 productType;
    };
    std::vector<Row> rows;
    while (q.next()) {
        const int kind = int(q.int64(4));
        if (!kinds.contains(kind))
            continue;
        // The values follow the member order of Row, not the column order: column 10 comes before
        // column 9, which is used twice, for the Null test and for the number.
        rows.push_back({q.int64(0), q.int64(3), kind, int(q.int64(5)), q.text(1), q.text(2),
                        q.text(6), q.text(7), q.text(8), q.text(10), !q.isNull(9), q.int64(9)});
    }
    // The loop ends in the same way at the last row and on a failure, so this check comes before
    // the tree is built from an incomplete list.
    if (b.db.hasError())
        return b.dbFail(call);
    // Holds the ids that passed both the rights and the kind filter; a parent dropped by either
    // counts as absent.
    QSet<qint64> listed;
    for (const Row &r : rows)
        listed.insert(r.id);

    RowsetXmlWriter writer(fields);
    for (const Row &r : rows) {
        writer.beginRow();
        writer.setInt(0, r.id);
        writer.setText(1, r.code);
        writer.setText(2, r.name);
        // A set with parent 7 keeps 7 when set 7 is in the answer and gets 0 otherwise. For kinds
        // 1 and 2, a parent of kind 3 is thus replaced by 0.
        writer.setInt(3, listed.contains(r.parent) ? r.parent : 0);
        writer.setText(4, QString::number(r.kind));
        writer.setInt(5, r.grant);
        // Fields 6 to 10 are touched in this branch alone, so a caller passing true must supply a
        // field list that has them. Empty texts and a Null type are left unwritten; the creation
        // date is written in each row.
        if (withTreeFields) {
            if (!r.fundCode.isEmpty())
                writer.setText(6, r.fundCode);
            writer.setDateTimeText(7, r.created.toStdString());
            if (!r.destroyed.isEmpty())
                writer.setDateTimeText(8, r.destroyed.toStdString());
            if (r.hasType)
                writer.setInt(9, r.productType);
            if (!r.accountDate.isEmpty())
                writer.setText(10, r.accountDate);
        }
        writer.endRow();
    }
    call.result = writer.finish();
    return 0;
}

// An empty BookType stands for the list with all three kinds. EntryID chooses between viewing,
// which needs no particular right, and editing.
int bookList(Backend &b, CallContext &call)
{
    const QString type = call.params.trimmed(QStringLiteral("BookType"));
    const QList<int> kinds = kindsOfBookType(type.isEmpty() ? QStringLiteral("用户账套") : type);
    if (kinds.isEmpty())
        return call.fail(QStringLiteral("未知的账套类型：%1").arg(type));
    const QString entryText = call.params.trimmed(QStringLiteral("EntryID"));
    // A missing EntryID counts as 0, while an unparsable one leaves the optional empty and is
    // refused with the out-of-range values.
    const auto entry = entryText.isEmpty() ? std::optional<qint64>(0) : parseInteger(entryText);
    if (!entry || *entry < 0 || *entry > 1)
        return call.fail(QStringLiteral("参数 EntryID 应为 0（查看）或 1（编辑）"));
    // Edit dialogs offer only the account sets the user may change.
    return accountSetRows(b, call, kinds, *entry == 1 ? AccountSetRight::Edit : 0, answers::books(),
                          false);
}

// Passes 0 as the required right, so a grants row is enough for a set to be listed, whatever
// rights it holds.
int accountListValuate(Backend &b, CallContext &call)
{
    const std::vector<FieldDef> &fields = answers::valuatedBooks();
    return accountSetRows(b, call, {1, 2, 3}, 0, fields, true);
}

// The name selects the source: the user list comes straight from users, and the account-set names
// go through kindsOfBookType with the caller's grants applied.
int dictionaryItems(Backend &b, CallContext &call)
{
    const QString name = call.params.trimmed(QStringLiteral("Name"));
    const std::vector<FieldDef> &fields = answers::dictionary();
    if (name == QStringLiteral("用户列表")) {
        // The id is cast to text so that it has the same form as the account-set ids written
        // further down.
        SqliteQuery q = b.db.query("SELECT CAST(l_id AS TEXT), vc_name FROM users ORDER BY l_id");
        return b.answerRows(call, q, fields);
    }
    const QList<int> kinds = kindsOfBookType(name);
    if (kinds.isEmpty())
        return call.fail(QStringLiteral("未知的字典：%1").arg(name));
    RowsetXmlWriter writer(fields);
    SqliteQuery q
        = b.db.query("SELECT a.l_id, a.vc_name, a.l_ztlx FROM account_sets a "
                     "JOIN grants g ON g.l_ztbh = a.l_id AND g.l_user = ?1 ORDER BY a.vc_code");
    q.bind(1, call.userId);
    while (q.next()) {
        // The kind is tested here rather than in the SQL, as in accountSetRows, so one statement
        // serves each list of kinds.
        if (!kinds.contains(int(q.int64(2))))
            continue;
        writer.beginRow();
        writer.setText(0, QString::number(q.int64(0)));
        writer.setTextUtf8(1, q.utf8(1));
        writer.endRow();
    }
    // Checked before the result is set, so a read that broke off does not pass for a shorter
    // dictionary.
    if (b.db.hasError())
        return b.dbFail(call);
    call.result = writer.finish();
    return 0;
}

int databaseDate(Backend &b, CallContext &call)
{
    // SQL_NOW is pasted into the statement as a string literal. A SELECT without a table yields
    // one row, so a missing row can be treated as a database failure.
    SqliteQuery q = b.db.query("SELECT " SQL_NOW);
    if (!q.next())
        return b.dbFail(call);
    call.result = q.text(0);
    return 0;
}

int moduleInfo(Backend &, CallContext &call)
{
    const std::vector<FieldDef> &fields = answers::moduleInfo();
    RowsetXmlWriter writer(fields);
    writer.beginRow();
    writer.setText(0, QStringLiteral("pzTavrel"));
    writer.setText(1, QStringLiteral("虚拟净值及外部交易数据维护"));
    call.result = writer.finish();
    return 0;
}

// --- the default-selection store, per user and module ---

int requireStoreKey(CallContext &call, QString &module, QString *key)
{
    // Module and key are taken untrimmed, so spaces are part of the name; reading and writing
    // agree because both come through here.
    module = call.params.text(QStringLiteral("module"));
    if (module.isEmpty())
        return call.fail(QStringLiteral("参数 module 缺失"));
    // A null `key` means that the caller works on the whole module, as userDefaultDel does, and no
    // key parameter is asked for.
    if (key) {
        *key = call.params.text(QStringLiteral("key"));
        if (key->isEmpty())
            return call.fail(QStringLiteral("参数 key 缺失"));
    }
    return 0;
}

// Returns the records of one key in the order of their numbers, so a value stored in pieces comes
// back in sequence. The user comes from the call, not from a parameter, which confines the lookup
// to the caller's own records.
int userDefaultGet(Backend &b, CallContext &call)
{
    QString module, key;
    if (requireStoreKey(call, module, &key) < 0)
        return -1;
    const std::vector<FieldDef> &fields = answers::userDefaults();
    SqliteQuery q
        = b.db.query("SELECT vc_key, l_id, vc_value FROM user_defaults "
                     "WHERE l_user = ?1 AND vc_module = ?2 AND vc_key = ?3 ORDER BY l_id");
    q.bind(1, call.userId).bind(2, module).bind(3, key);
    return b.answerRows(call, q, fields);
}

// Stores one record of a key. With `piece` set the number is mandatory and the record is marked
// l_ex = 1; without it the number may be omitted, and the value then becomes the key's single
// record.
int userDefaultSet(Backend &b, CallContext &call, bool piece)
{
    QString module, key;
    if (requireStoreKey(call, module, &key) < 0)
        return -1;
    // Tests for presence, not content: an empty value is accepted and stored.
    if (!call.params.has(QStringLiteral("value")))
        return call.fail(QStringLiteral("参数 value 缺失"));
    const QString value = call.params.text(QStringLiteral("value"));
    const QString idText = call.params.trimmed(QStringLiteral("id"));
    std::optional<qint64> id;
    if (!idText.isEmpty()) {
        id = parseInteger(idText);
        // The number is read back as a 32-bit integer: a larger one would make the key
        // unreadable.
        if (!id || *id < 1 || *id > std::numeric_limits<qint32>::max())
            return call.fail(QStringLiteral("参数 id 应为 1 到 2147483647 之间的整数"));
    } else if (piece) {
        return call.fail(QStringLiteral("参数 id 缺失"));
    }
    // Without a number the value replaces every record of the key.
    if (!id) {
        // Clears higher-numbered records of an earlier value. If records 1 to 3 existed and this
        // step were missing, userDefaultGet would return the new record 1 followed by the old 2
        // and 3.
        if (!b.db.query("DELETE FROM user_defaults WHERE l_user = ?1 AND vc_module = ?2 "
                        "AND vc_key = ?3")
                 .bind(1, call.userId)
                 .bind(2, module)
                 .bind(3, key)
                 .exec())
            return b.dbFail(call);
        id = 1;
    }
    // Writing a number that already exists replaces its value and its l_ex mark, so a repeated
    // call leaves one record instead of failing on a duplicate.
    if (!b.db.query("INSERT INTO user_defaults (l_user, vc_module, vc_key, l_id, vc_value, l_ex) "
                    "VALUES (?1, ?2, ?3, ?4, ?5, ?6) ON CONFLICT (l_user, vc_module, vc_key, l_id) "
                    "DO UPDATE SET vc_value = excluded.vc_value, l_ex = excluded.l_ex")
             .bind(1, call.userId)
             .bind(2, module)
             .bind(3, key)
             .bind(4, *id)
             .bind(5, value)
             .bind(6, piece ? 1 : 0)
             .exec())
        return b.dbFail(call);
    return 0;
}

// Removes the records marked l_ex = 1 under all keys of the module. Those written through
// UserDefaultSetPub carry 0 and stay.
int userDefaultDel(Backend &b, CallContext &call)
{
    QString module;
    if (requireStoreKey(call, module, nullptr) < 0)
        return -1;
    if (!b.db.query("DELETE FROM user_defaults WHERE l_user = ?1 AND vc_module = ?2 AND l_ex = 1")
             .bind(1, call.userId)
             .bind(2, module)
             .exec())
        return b.dbFail(call);
    return 0;
}

// Maps the method names to their handlers. The flag is true for the three methods that write to
// the store and false for the lookups. The two lambdas fix the `piece` argument, giving one
// function two names.
const std::vector<MethodEntry> entries = {
    {"Get_SysParam", systemParam, false},
    {"Get_SysParam_Encrypt", encipheredParams, false},
    {"Get_SysParam_Encrypt_ByParam", paramCipherMethod, false},
    {"Stock_List", stockList, false},
    {"Stock_Info_Item", stockInfo, false},
    {"SysMngUserList_AJS", usersOfRole, false},
    {"Book_List", bookList, false},
    {"Account_List_Valuate", accountListValuate, false},
    {"Dict_Items", dictionaryItems, false},
    {"Get_DatabaseDate", databaseDate, false},
    {"Module_Info", moduleInfo, false},
    {"UserDefaultGet", userDefaultGet, false},
    {"UserDefaultSetPub", [](Backend &b, CallContext &c) { return userDefaultSet(b, c, false); },
     true},
    {"UserDefaultSetEx", [](Backend &b, CallContext &c) { return userDefaultSet(b, c, true); },
     true},
    {"UserDefaultDel", userDefaultDel, true},
};

} // namespace

// Returns a reference to a table built during static initialisation, so it must not be called from
// the initialiser of a global in another source file.
const std::vector<MethodEntry> &lookupMethods()
{
    return entries;
}
