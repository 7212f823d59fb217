// Lists and single records of both kinds.

#include "recordrules.h"
#include "rowbatches.h"
#include "valuechecks.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <sqlite3.h>

#include <cstring>
#include <optional>

namespace records {

namespace {

// Makes a LIKE pattern that finds the text anywhere, with the wildcards the user typed taken
// literally: a_b becomes %a\_b%. SQLite has no escape character by default, so the backslashes
// work only in a LIKE that names them with ESCAPE. Empty text would give %%, so readListQuery
// skips it before calling.
QString likePattern(const QString &text)
{
    QString escaped;
    escaped.reserve(text.size() + 2);
    escaped.append(u'%');
    for (QChar c : text) {
        if (c == u'\\' || c == u'%' || c == u'_')
            escaped.append(u'\\');
        escaped.append(c);
    }
    escaped.append(u'%');
    return escaped;
}

// Writes the ids as JSON strings, so 7 and 12 give ["7","12"] where jsonIntegers gives [7,12]. The
// maker filter needs this form because makers are kept as text, and SQLite does not find a text
// equal to an integer unless a column affinity converts one of them.
QString jsonTexts(const QList<qint64> &ids)
{
    QJsonArray array;
    for (qint64 id : ids)
        array.append(QString::number(id));
    return QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact));
}

/** Where a kind's answer rows hold what the checks read. */
struct CheckColumns
{
    bool nav = true;
    // Zero-based columns of the answer row, -1 for a name the kind does not have. Only
    // columnNumber tests for -1; the other reads hand the index straight to SQLite, so the columns
    // they use must be among the kind's fields.
    int id = -1, accountSet = -1, date = -1, security = -1, value = -1; // value: NAV or amount
    int type = -1, quantity = -1, applicationDate = -1, fee = -1, shares = -1;

    // A position in sql.fields serves as the column index in the statement. That holds for the
    // list and for the single record because both answers begin with the same fields; putting a
    // column in front of them in either would make the checks read the wrong values.
    explicit CheckColumns(const KindSql &sql)
    {
        nav = sql.kind == "tavrel";
        const auto at = [&sql](const char *name) {
            for (size_t i = 0; i < sql.fields.size(); ++i) {
                if (sql.fields[i].name == QLatin1String(name))
                    return int(i);
            }
            return -1;
        };
        id = at("l_id");
        accountSet = at("l_ztbh");
        date = at(nav ? "d_hqrq" : "d_qrrq");
        security = at("l_zqnm");
        value = at(nav ? "en_xnjz" : "en_je");
        if (!nav) {
            type = at("l_jylx");
            quantity = at("l_sl");
            applicationDate = at("d_sqrq");
            fee = at("en_yjbc");
            shares = at("en_feye");
        }
    }
};

// The view points into memory SQLite owns: it ends when the statement steps, is reset, or the
// column is converted to another type. The text is fetched before its length so that the byte
// count is that of the UTF-8 form. NULL comes back as an empty view.
std::string_view columnText(sqlite3_stmt *stmt, int column)
{
    const auto *data = reinterpret_cast<const char *>(sqlite3_column_text(stmt, column));
    return {data ? data : "", size_t(sqlite3_column_bytes(stmt, column))};
}

// Keeps "no value" apart from 0: a NULL and a column the kind lacks both give nothing, while a
// stored 0 is returned as 0.
std::optional<qint64> columnNumber(sqlite3_stmt *stmt, int column)
{
    if (column < 0 || sqlite3_column_type(stmt, column) == SQLITE_NULL)
        return std::nullopt;
    return sqlite3_column_int64(stmt, column);
}

/** Judges the record the statement stands on: with the facts read for the whole list when
    there are any, else with the record's own queries. Nothing when its account set has the
    checks off or its date is none. */
std::optional<checks::Verdict> judgeRow(Backend &b, sqlite3_stmt *stmt, const CheckColumns &c,
                                        const checks::ParamTable &params,
                                        const checks::ListFacts *facts)
{
    const qint64 accountSet = sqlite3_column_int64(stmt, c.accountSet);
    // The parameters are chosen by the account set of the row itself, so one answer can mix judged
    // rows with rows that have no verdict.
    const checks::Params p = params.of(accountSet);
    if (!p.on)
        return std::nullopt;
    const std::string_view date = columnText(stmt, c.date);
    const auto day = checks::dayNumber(date);
    if (!day)
        return std::nullopt;
    const std::optional<qint64> security = columnNumber(stmt, c.security);
    const qint64 value = sqlite3_column_int64(stmt, c.value);
    if (c.nav) {
        std::optional<checks::NavFacts> f;
        // The facts come by one of three ways: from the list's preloaded facts, empty when there
        // is a list but the row names no security to look up, or from a query for this record
        // alone. Empty facts still go to judgeNav, so such a row is judged rather than skipped.
        if (facts && security)
            f = facts->navFacts(accountSet, *security, *day, value);
        else if (facts)
            f = checks::NavFacts{};
        else
            f = checks::navFactsOf(b.db, accountSet, security,
                                   QString::fromUtf8(date.data(), qsizetype(date.size())), value,
                                   sqlite3_column_int64(stmt, c.id), p);
        // Without facts there is no verdict, and the caller cannot see why from the result.
        // recordVerdict therefore asks the database for an error afterwards.
        if (!f)
            return std::nullopt;
        return checks::judgeNav(value, *day, *f, p);
    }
    checks::TradeFacts t;
    t.type = int(sqlite3_column_int64(stmt, c.type));
    t.amount = value;
    t.quantity = sqlite3_column_int64(stmt, c.quantity);
    t.fee = columnNumber(stmt, c.fee);
    t.shares = columnNumber(stmt, c.shares);
    t.day = *day;
    // Copies exactly t.date.size() bytes without looking at the length of the text, and adds no
    // terminator. The date text must be at least that long by the time it gets here.
    std::memcpy(t.date.data(), date.data(), t.date.size());
    if (sqlite3_column_type(stmt, c.applicationDate) != SQLITE_NULL)
        t.applicationDay = checks::dayNumber(columnText(stmt, c.applicationDate));
    // In a list, a trade without a security keeps the nav that TradeFacts starts with and is still
    // judged. Only outside a list does a lookup run for the single trade, and its failure ends the
    // judgement.
    if (facts && security) {
        t.nav = facts->tradeNav(accountSet, *security, *day);
    } else if (!facts
               && !checks::tradeNavOf(b.db, accountSet, security,
                                      QString::fromUtf8(date.data(), qsizetype(date.size())),
                                      t.nav)) {
        return std::nullopt;
    }
    return checks::judgeTrade(t, p);
}

// The scale of the earlier value a verdict shows. The field definitions and the written decimals
// must both take it from here, or the decimal point would move.
int previousScale(const KindSql &sql)
{
    return sql.kind == "tavrel" ? Scale::Nav : Scale::Amount;
}

/** The answer's fields with the checks' after the kind's own, each row judged by `judge`. */
ComputedFields checkedFields(const KindSql &sql, const std::vector<FieldDef> &base,
                             std::function<std::optional<checks::Verdict>(sqlite3_stmt *)> judge)
{
    // The size of base is taken before the check fields are added. It marks where the columns read
    // from the statement end and the computed ones begin, so the check fields must come after it.
    ComputedFields computed{base, base.size(), {}};
    for (FieldDef &f : checks::verdictFields(previousScale(sql)))
        computed.fields.push_back(std::move(f));
    computed.append = [judge = std::move(judge)](sqlite3_stmt *stmt, RowBatch &batch) {
        checks::appendVerdict(batch, judge(stmt));
    };
    return computed;
}

/** The query panel's filters as the list SQL binds them. */
struct ListQuery
{
    QList<qint64> accountSets;
    // The defaults span every four-digit year, so a missing date needs no other SQL. ISO dates
    // with zero padding sort as text in date order, which lets the bounds be compared as strings.
    QString begin = QStringLiteral("0000-01-01"), end = QStringLiteral("9999-12-31");
    qint64 state = 0; // 0 all states
    QString patterns[std::size(searchFields)];
    // Nothing means no maker filter at all. A value of [] is different: the filter is on but names
    // no user, which is what a request for only the records without a maker produces.
    std::optional<QString> makers;
    bool withoutMaker = false;
    bool queue = false; // l_dwfh 1: the records waiting for this user's verification

    // A filter that is not set is left unbound, and SQLite reads an unbound parameter as NULL. The
    // six search fields take ?5 to ?10, so index 2 binds ?7, and the makers follow at ?11; a
    // seventh search field would collide with them. Parameters 13 and 14 are bound only for the
    // queue.
    void bind(SqliteQuery &q, const CallContext &call) const
    {
        q.bind(1, jsonIntegers(accountSets)).bind(2, begin).bind(3, end);
        if (state != 0)
            q.bind(4, state);
        for (size_t i = 0; i < std::size(searchFields); ++i) {
            if (!patterns[i].isEmpty())
                q.bind(FirstSearchParameter + int(i), patterns[i]);
        }
        if (makers)
            q.bind(11, *makers);
        q.bind(12, withoutMaker ? 1 : 0);
        if (queue)
            q.bind(13, call.userId).bind(14, call.userText);
    }
};

// NOLINTNEXTLINE(readability-function-size): each filter of the query panel is one bound condition
int readListQuery(Backend &b, CallContext &call, ListQuery &query)
{
    const ServiceParams &p = call.params;
    const auto chosen = parseIntegerList(p.text(QStringLiteral("FundID")));
    if (!chosen)
        return call.fail(QStringLiteral("参数 FundID 不是以逗号分隔的账套编号"));
    const QList<qint64> visible = b.visibleAccountSets(call.userId);
    QList<qint64> &accountSets = query.accountSets;
    // Keeps the requested account sets the user may see, in the order asked for and without
    // duplicates. With 3,5,3 requested and 5 not visible, the result is 3 alone. A hidden set is
    // dropped without an error, so the answer does not reveal that it exists.
    for (qint64 id : *chosen) {
        if (visible.contains(id) && !accountSets.contains(id))
            accountSets.append(id);
    }

    for (auto [name, bound] : {std::pair{QStringLiteral("begindate"), &query.begin},
                               std::pair{QStringLiteral("enddate"), &query.end}}) {
        const QString text = p.trimmed(name);
        if (text.isEmpty())
            continue;
        // The date is parsed and written again in ISO form, because the SQL compares text and any
        // other spelling the parser accepts would sort wrongly.
        const auto d = parseDate(text);
        if (!d)
            return call.fail(QStringLiteral("参数 %1 不是日期：%2").arg(name, text));
        *bound = d->toString(Qt::ISODate);
    }

    qint64 &state = query.state;
    const QString stateText = p.trimmed(QStringLiteral("l_qrzt"));
    if (!stateText.isEmpty()) {
        const auto v = parseInteger(stateText);
        if (!v || *v < 0 || *v > 3)
            return call.fail(QStringLiteral("参数 l_qrzt 应为 0、1、2 或 3"));
        state = *v;
    }

    // The search fields: a field name from the request only chooses which bound parameter
    // is set; it never reaches the SQL text.
    QString(&patterns)[std::size(searchFields)] = query.patterns;
    for (const char *fieldParam : {"cbbwb", "cbbzq"}) {
        const char *textParam = nullptr;
        const QString field = p.trimmed(QString::fromLatin1(fieldParam)).toUpper();
        int index = -1;
        // Runs through all the entries without stopping at a match, since textParam has to be
        // known even when the field is missing or unknown. The index stays -1 unless both the
        // parameter name and the column agree.
        for (size_t i = 0; i < std::size(searchFields); ++i) {
            if (qstrcmp(searchFields[i].fieldParam, fieldParam) != 0)
                continue;
            textParam = searchFields[i].textParam;
            if (field == QLatin1String(searchFields[i].column))
                index = int(i);
        }
        // An unknown field is refused even when its text is empty. A known field with empty text
        // is no filter, and text without a field is an error further down.
        if (!field.isEmpty() && index < 0) {
            return call.fail(QStringLiteral("参数 %1 不是可查询的字段：%2")
                                 .arg(QString::fromLatin1(fieldParam), field));
        }
        const QString text = p.trimmed(QString::fromLatin1(textParam));
        if (text.isEmpty())
            continue;
        if (index < 0)
            return call.fail(QStringLiteral("参数 %1 缺失：未指定查询字段")
                                 .arg(QString::fromLatin1(fieldParam)));
        patterns[index] = likePattern(text);
        // The database refuses a longer pattern with an error of its own; the limit is told
        // here, before anything is read.
        const qsizetype bytes = patterns[index].toUtf8().size();
        // A new limit of -1 asks SQLite for the current one without changing it.
        const int limit = sqlite3_limit(b.db.handle(), SQLITE_LIMIT_LIKE_PATTERN_LENGTH, -1);
        // The message leaves out the two enclosing percent signs, which the user did not type: a
        // limit of 50000 is told as 49998 bytes.
        if (bytes > limit) {
            return call.fail(QStringLiteral("参数 %1 的查询文本过长：最多 %2 字节（UTF-8，"
                                            "其中 %、_ 和 \\ 各算两个字节），现为 %3 字节")
                                 .arg(QString::fromLatin1(textParam))
                                 .arg(limit - 2)
                                 .arg(bytes - 2));
        }
    }

    // Makers: "-999" or nothing means no filter, "-99" the records without a maker.
    std::optional<QString> &makers = query.makers;
    bool &withoutMaker = query.withoutMaker;
    const QString makerText = p.trimmed(QStringLiteral("VC_MAKER"));
    if (!makerText.isEmpty() && makerText != QLatin1String("-999")) {
        const auto ids = parseIntegerList(makerText);
        if (!ids)
            return call.fail(QStringLiteral("参数 VC_MAKER 不是以逗号分隔的用户编号"));
        QList<qint64> users;
        // The two special numbers may also stand inside a list: -99 turns on the records without a
        // maker next to the named users, and -999 is skipped. So "-99,7" gives withoutMaker and
        // ["7"].
        for (qint64 id : *ids) {
            if (id == -99)
                withoutMaker = true;
            else if (id != -999)
                users.append(id);
        }
        makers = jsonTexts(users);
    }

    const QString queueText = p.trimmed(QStringLiteral("l_dwfh"));
    if (!queueText.isEmpty() && queueText != QLatin1String("0") && queueText != QLatin1String("1"))
        return call.fail(QStringLiteral("参数 l_dwfh 应为 0 或 1（待我复核）"));
    query.queue = queueText == QLatin1String("1");
    return 0;
}

} // namespace

int listRecords(Backend &b, CallContext &call, const KindSql &sql)
{
    ListQuery query;
    if (readListQuery(b, call, query) < 0)
        return -1;
    const QList<qint64> &accountSets = query.accountSets;
    const QString &begin = query.begin, &end = query.end;
    // Both statements take the same parameters from query.bind, so the choice made here must rest
    // on the same flag that decides whether ?13 and ?14 are bound.
    SqliteQuery q = b.db.query(query.queue ? sql.queue.c_str() : sql.list.c_str());
    query.bind(q, call);

    // With the checks on for an account set listed, every record carries their fields (Null
    // for those of account sets with the checks off); otherwise the answer is as it always was.
    checks::ParamTable params;
    if (!params.load(b.db))
        return b.dbFail(call);
    // Only these account sets have facts loaded. If there are none, the plain answer goes out
    // without the check columns, so the set of fields depends on the account sets chosen.
    QList<qint64> checked;
    for (qint64 set : accountSets) {
        if (params.of(set).on)
            checked.append(set);
    }
    if (checked.isEmpty())
        return b.answerRows(call, q, sql.listFields);
    // The facts are read once for the whole list, so that judging a row needs no query of its own.
    checks::ListFacts facts;
    const CheckColumns columns(sql);
    const bool loaded = columns.nav ? facts.loadNav(b.db, jsonIntegers(checked), begin, end)
                                    : facts.loadTradeNavs(b.db, jsonIntegers(checked), begin, end);
    if (!loaded)
        return b.dbFail(call);
    // The lambda holds columns, params and facts by reference. They are locals of this function,
    // so the rows have to be written before it returns.
    return b.answerRows(call, q, checkedFields(sql, sql.listFields, [&](sqlite3_stmt *stmt) {
                            return judgeRow(b, stmt, columns, params, &facts);
                        }));
}

int queueCount(Backend &b, CallContext &call, const KindSql &sql)
{
    ListQuery query;
    if (readListQuery(b, call, query) < 0)
        return -1;
    // The count is of the queue whatever l_dwfh says. The flag is set before binding because it
    // also makes bind supply the user for ?13 and ?14.
    query.queue = true;
    SqliteQuery q = b.db.query(sql.queueCount.c_str());
    query.bind(q, call);
    if (!q.next())
        return b.dbFail(call);
    call.result = QString::number(q.int64(0));
    return 0;
}

int itemRecord(Backend &b, CallContext &call, const KindSql &sql)
{
    qint64 id = 0;
    if (requireId(call, id) < 0)
        return -1;
    const QString action = call.params.trimmed(QStringLiteral("Action"));
    if (!action.isEmpty() && action.compare(QLatin1String("View"), Qt::CaseInsensitive) != 0
        && action.compare(QLatin1String("Edit"), Qt::CaseInsensitive) != 0)
        return call.fail(QStringLiteral("参数 Action 应为 View 或 Edit"));
    const bool bothVersions = call.params.trimmed(QStringLiteral("Verify")) == QLatin1String("1");
    RecordState state;
    // Must come before any data is read for the answer: it refuses a record whose account set,
    // present or pending, the user may not see.
    if (loadRecord(b, call, sql, id, state) < 0)
        return -1;
    checks::ParamTable params;
    if (!params.load(b.db))
        return b.dbFail(call);
    // A pending modification can belong to another account set with its own check settings. Both
    // sets are asked, so the check columns appear when either has checks on; judgeRow then decides
    // for each row by its own set.
    QList<qint64> sets = {state.accountSet};
    if (state.modification == 2) {
        SqliteQuery p = b.db.query(sql.pendingAccount.c_str());
        p.bind(1, id);
        if (p.next())
            sets.append(p.int64(0));
    }
    SqliteQuery q = b.db.query(sql.item.c_str());
    q.bind(1, id).bind(2, bothVersions ? 1 : 0);
    if (!params.anyOn(sets))
        return b.answerRows(call, q, sql.itemFields);
    const CheckColumns columns(sql);
    return b.answerRows(call, q, checkedFields(sql, sql.itemFields, [&](sqlite3_stmt *stmt) {
                            return judgeRow(b, stmt, columns, params, nullptr);
                        }));
}

int historyRecord(Backend &b, CallContext &call, const KindSql &sql)
{
    qint64 id = 0;
    if (requireId(call, id) < 0)
        return -1;
    RecordState state;
    // Tells a stored record from a deleted one before loadRecord, which would refuse the deleted
    // one although its log can still be read. The inner scope ends this query before the same SQL
    // runs again.
    bool stored = false;
    {
        SqliteQuery exists = b.db.query(sql.state.c_str());
        exists.bind(1, id);
        stored = exists.next();
    }
    if (stored) {
        if (loadRecord(b, call, sql, id, state) < 0)
            return -1;
    } else {
        // No row can mean either no record or a failed query, so the error is ruled out before the
        // record is taken as deleted.
        if (b.db.hasError())
            return b.dbFail(call);
        // A record no longer stored: its account set is the one its log last names.
        SqliteQuery last = b.db.query(
            "SELECT json_extract(vc_values, '$.l_ztbh') FROM oper_log WHERE vc_kind = ?1 AND "
            "l_record = ?2 AND json_extract(vc_values, '$.l_ztbh') IS NOT NULL "
            "ORDER BY l_id DESC LIMIT 1");
        last.bindUtf8(1, sql.kind.c_str()).bind(2, id);
        const bool known = last.next();
        if (b.db.hasError())
            return b.dbFail(call);
        // A record the log does not know gets -1, the same as an account set without a grant. Both
        // end in the same "does not exist" message, so the user cannot tell a hidden record from
        // one that never was.
        const std::optional<int> grant = known ? b.grantOf(call.userId, last.int64(0)) : -1;
        if (!grant)
            return b.dbFail(call);
        if (*grant < 0)
            return call.fail(QStringLiteral("记录 %1 不存在").arg(id));
    }
    SqliteQuery q = b.db.query(sql.history.c_str());
    q.bind(1, id);
    return b.answerRows(call, q, historyFields());
}

// An empty verdict may mean that the checks are off, that there is no usable date or row, or that
// a query failed. Callers must look at ok before they take it as "nothing to report".
std::optional<checks::Verdict> recordVerdict(Backend &b, const KindSql &sql, qint64 id,
                                             const checks::ParamTable &params, bool &ok)
{
    // The version a confirmation or verification puts in force: the pending modification's
    // when there is one (the item's first row with both versions asked for), else the record.
    SqliteQuery q = b.db.query(sql.item.c_str());
    q.bind(1, id).bind(2, 1);
    std::optional<checks::Verdict> verdict;
    if (q.next())
        verdict = judgeRow(b, q.handle(), CheckColumns(sql), params, nullptr);
    // Read last, because the queries inside judgeRow can fail too and show it only as a missing
    // verdict.
    ok = !b.db.hasError();
    return verdict;
}

} // namespace records

namespace records {

namespace {

/** A number of the call, at the scale; `required` refuses an absent one. */
int readUnits(CallContext &call, const char *name, const char *label, int scale, bool required,
              std::optional<qint64> &units)
{
    const QString text = call.params.trimmed(QString::fromLatin1(name));
    // Cleared first, so that an absent optional number leaves nothing rather than what the
    // variable held before.
    units.reset();
    if (text.isEmpty()) {
        if (required)
            return call.fail(QStringLiteral("%1（%2）缺失")
                                 .arg(QString::fromUtf8(label), QString::fromLatin1(name)));
        return 0;
    }
    // The result is a whole number of units at the scale: at scale 2, 12.5 is 1250. This keeps
    // amounts out of floating point.
    units = parseScaledDecimal(text, scale);
    if (!units) {
        return call.fail(QStringLiteral("%1（%2）不是有效的数值或超出范围：%3")
                             .arg(QString::fromUtf8(label), QString::fromLatin1(name), text));
    }
    return 0;
}

} // namespace

// NOLINTNEXTLINE(readability-function-size): the values of either kind, then one answer row
int checkValue(Backend &b, CallContext &call, const KindSql &sql)
{
    const bool nav = sql.kind == "tavrel";
    const ServiceParams &p = call.params;
    const auto set = parseInteger(p.text(QStringLiteral("l_ztbh")));
    if (!set)
        return call.fail(QStringLiteral("请选择账套"));
    // Seeing the account set is enough here, as nothing is written; no edit right is asked for.
    const std::optional<int> grant = b.grantOf(call.userId, *set);
    if (!grant)
        return b.dbFail(call);
    if (*grant < 0)
        return call.fail(QStringLiteral("账套 %1 不存在").arg(*set));
    const char *dateName = nav ? "d_hqrq" : "d_qrrq";
    const auto date = parseDate(p.text(QString::fromLatin1(dateName)));
    if (!date)
        return call.fail(QStringLiteral("%1无效").arg(nav ? QStringLiteral("行情日期")
                                                          : QStringLiteral("确认日期")));
    const QString dateText = date->toString(Qt::ISODate);
    std::optional<qint64> security;
    if (!p.trimmed(QStringLiteral("l_zqnm")).isEmpty()) {
        security = parseInteger(p.text(QStringLiteral("l_zqnm")));
        if (!security)
            return call.fail(QStringLiteral("参数 l_zqnm 不是整数"));
    }
    // Set only when the values belong to a stored record. loadRecord has then confirmed that it
    // exists and that the user may see it, so the later lookups can use the id directly.
    std::optional<qint64> id;
    if (!p.trimmed(QStringLiteral("l_id")).isEmpty()) {
        qint64 recordId = 0;
        RecordState state;
        if (requireId(call, recordId) < 0 || loadRecord(b, call, sql, recordId, state) < 0)
            return -1;
        id = recordId;
    }

    checks::ParamTable table;
    if (!table.load(b.db))
        return b.dbFail(call);
    const checks::Params params = table.of(*set);
    const std::vector<FieldDef> fields = checks::checkValueFields(previousScale(sql));
    RowsetXmlWriter writer(fields);
    // With the checks off the answer has its fields but no row, which differs from a row whose
    // verdict has nothing to say.
    if (!params.on) {
        call.result = writer.finishUtf8();
        return 0;
    }
    // Days since 1970-01-01, so 2024-01-01 is 19723.
    const int day = int(date->toJulianDay() - QDate(1970, 1, 1).toJulianDay());
    checks::Verdict verdict;
    if (nav) {
        std::optional<qint64> value;
        if (readUnits(call, "en_xnjz", "虚拟净值", Scale::Nav, true, value) < 0)
            return -1;
        const auto facts = checks::navFactsOf(b.db, *set, security, dateText, *value, id, params);
        if (!facts)
            return b.dbFail(call);
        verdict = checks::judgeNav(*value, day, *facts, params);
    } else {
        checks::TradeFacts t;
        const auto type = parseInteger(p.text(QStringLiteral("l_jylx")));
        if (!type || *type < 1 || *type > 3)
            return call.fail(QStringLiteral("交易类型应为 1 申购、2 赎回或 3 分红"));
        t.type = int(*type);
        std::optional<qint64> amount, quantity;
        // Evaluation stops at the first bad number, so the error sent is that field's. Amount and
        // quantity are required, which is why they can be dereferenced below; shares and fee may
        // stay empty.
        if (readUnits(call, "en_je", "金额", Scale::Amount, true, amount) < 0
            || readUnits(call, "l_sl", "数量", Scale::Quantity, true, quantity) < 0
            || readUnits(call, "en_feye", "份额余额", Scale::TradeShares, false, t.shares) < 0
            || readUnits(call, "en_yjbc", "业绩报酬", Scale::Fee, false, t.fee) < 0)
            return -1;
        t.amount = *amount;
        t.quantity = *quantity;
        t.day = day;
        // The temporary byte array lives until the end of this statement, long enough for the
        // copy. An ISO date is plain ASCII, so Latin-1 loses nothing.
        std::memcpy(t.date.data(), dateText.toLatin1().constData(), t.date.size());
        QString application = p.trimmed(QStringLiteral("d_sqrq"));
        // The dialog edits neither the application date nor the fee: a stored record's count.
        if (id && (application.isEmpty() || !t.fee)) {
            // Fills only what the request left out: a date or fee sent with the call wins over the
            // stored one. The table can be named directly because this branch serves the trades
            // alone.
            SqliteQuery q = b.db.query("SELECT d_sqrq, en_yjbc FROM wbjysj WHERE l_id = ?1");
            q.bind(1, *id);
            if (q.next()) {
                if (application.isEmpty())
                    application = q.text(0);
                if (!t.fee && !q.isNull(1))
                    t.fee = q.int64(1);
            }
        }
        if (!application.isEmpty()) {
            const auto applicationDate = parseDate(application);
            if (!applicationDate)
                return call.fail(QStringLiteral("申请日期无效"));
            // Counted from the same day as t.day, so the two can be compared or subtracted.
            t.applicationDay
                = int(applicationDate->toJulianDay() - QDate(1970, 1, 1).toJulianDay());
        }
        if (!checks::tradeNavOf(b.db, *set, security, dateText, t.nav))
            return b.dbFail(call);
        verdict = checks::judgeTrade(t, params);
    }
    // Catches a failure of the stored record's query above, where a missing row alone is passed
    // over.
    if (b.db.hasError())
        return b.dbFail(call);
    // The column numbers follow the order of checkValueFields and must change with it. Previous
    // value, its date and the change are written only when the verdict has them.
    writer.beginRow();
    if (verdict.previous) {
        writer.setDecimal(0, Decimal{*verdict.previous, previousScale(sql)});
        writer.setDateTimeText(1, std::string_view(verdict.previousDate.data(), 10));
    }
    if (verdict.change)
        writer.setDecimal(2, Decimal{*verdict.change, 2});
    writer.setText(3, verdict.text);
    writer.setInt(4, verdict.level);
    // This column carries a different limit for each kind, the warning for a NAV and the tolerance
    // for a trade, both in hundredths: 500 is shown as 5.00.
    writer.setDecimal(5, Decimal{nav ? params.warning : params.tolerance, 2});
    writer.setDecimal(6, Decimal{params.excess, 2});
    writer.endRow();
    call.result = writer.finishUtf8();
    return 0;
}

} // namespace records
