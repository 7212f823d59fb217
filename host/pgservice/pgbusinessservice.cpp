#include "pgbusinessservice.h"

#include "host/backend/answerfields.h"
#include "host/backend/backendcontext.h"
#include "host/backend/recordkinds.h"
#include "host/backend/referencekinds.h"
#include "host/backend/servicelog.h"
#include "host/backend/serviceparams.h"
#include "host/backend/valuechecks.h"
#include "platform/core/result.h"
#include "platform/core/xmlrecordset.h"

#include <QByteArray>
#include <QHash>
#include <QLoggingCategory>
#include <QSet>

#include <libpq-fe.h>

#include <charconv>
#include <cstring>
#include <vector>

#include <poll.h>

namespace {

enum class Answer {
    None,    // result 0, nothing in the result
    Text,    // result 0, the function's text
    Rows,    // result 0, record-set XML of the function's rows
    RowsOne, // result 1, record-set XML (the checks: callers take only a result above 0)
};

/** A kind's answer that carries the plausibility checks' fields when they are on. */
enum class Checked { No, List, Item };

struct PgMethod
{
    const char *name;
    std::vector<const char *> params; // parameter names, in the function's argument order
    Answer answer;
    const std::vector<FieldDef> *fields = nullptr; // the embedded service's, for one answer
    Checked checked = Checked::No;
};

/** Whether an answer's fields are a virtual NAV list's or single record's. */
bool navFields(const std::vector<FieldDef> *fields)
{
    return fields == &records::tavrelSql().listFields || fields == &records::tavrelSql().itemFields;
}

/** An answer's fields (a list's or a single record's) followed by the checks' (the embedded
    service's, for the same answer). */
const std::vector<FieldDef> &checkedFields(const std::vector<FieldDef> *fields)
{
    static const auto with = [](const std::vector<FieldDef> &base, int scale) {
        std::vector<FieldDef> f = base;
        for (FieldDef &c : checks::verdictFields(scale))
            f.push_back(std::move(c));
        return f;
    };
    static const std::vector<FieldDef> navList = with(records::tavrelSql().listFields, 9);
    static const std::vector<FieldDef> navItem = with(records::tavrelSql().itemFields, 9);
    static const std::vector<FieldDef> tradeList = with(records::wbjysjSql().listFields, 8);
    static const std::vector<FieldDef> tradeItem = with(records::wbjysjSql().itemFields, 8);
    if (fields == &records::tavrelSql().listFields)
        return navList;
    if (fields == &records::tavrelSql().itemFields)
        return navItem;
    return fields == &records::wbjysjSql().listFields ? tradeList : tradeItem;
}

const std::vector<FieldDef> &navCheckValueFields()
{
    static const std::vector<FieldDef> f = checks::checkValueFields(9);
    return f;
}

const std::vector<FieldDef> &tradeCheckValueFields()
{
    static const std::vector<FieldDef> f = checks::checkValueFields(8);
    return f;
}

const std::vector<const char *> QueueParams
    = {"FundID", "begindate", "enddate", "l_qrzt", "cbbwb", "edtwb", "cbbzq", "edtzq", "VC_MAKER"};
const std::vector<const char *> ListParams = [] {
    std::vector<const char *> p = QueueParams;
    p.push_back("l_dwfh");
    return p;
}();

/** The reference data's list and save methods: they take the columns of their kind, in order
    (the saves then l_delete); a list is filtered by its first column. */
bool addReferenceMethods(std::vector<PgMethod> &list)
{
    for (const refdata::Kind &kind : refdata::kinds()) {
        std::vector<const char *> columns;
        for (const refdata::Column &c : kind.columns)
            columns.push_back(c.name);
        list.push_back({kind.listMethod,
                        {kind.columns.front().name},
                        Answer::Rows,
                        &answers::referenceList(kind.name)});
        columns.push_back("l_delete");
        list.push_back({kind.saveMethod, columns, Answer::None});
    }
    return true;
}

// NOLINTNEXTLINE(readability-function-size): one table row per method
const std::vector<PgMethod> &methods()
{
    static std::vector<PgMethod> list = {
        {"Tavrel_list", ListParams, Answer::Rows, &records::tavrelSql().listFields, Checked::List},
        {"Tavrel_QueueCount", QueueParams, Answer::Text},
        {"Tavrel_History", {"l_id"}, Answer::Rows, &records::historyFields()},
        {"Tavrel_Item",
         {"l_id", "Verify", "Action"},
         Answer::Rows,
         &records::tavrelSql().itemFields,
         Checked::Item},
        {"Tavrel_Edit",
         {"l_id", "l_ztbh", "l_zqnm", "d_hqrq", "en_xnjz", "en_feye", "l_version"},
         Answer::None},
        {"Tavrel_Del", {"l_id"}, Answer::None},
        {"Tavrel_Verify", {"l_id", "l_qrbfg", "l_version", "vc_reason"}, Answer::None},
        {"Tavrel_Undo", {"l_id", "l_version", "vc_reason"}, Answer::None},
        {"Tavrel_fgqr", {"l_id", "vc_reason"}, Answer::None},
        {"Tavrel_qyqr", {"l_id", "vc_reason"}, Answer::None},
        {"Tavrel_CheckValue",
         {"l_ztbh", "l_zqnm", "d_hqrq", "en_xnjz", "l_id"},
         Answer::Rows,
         &navCheckValueFields()},
        {"Tavrel_CheckHqtx", {"vc_id"}, Answer::RowsOne, &answers::quoteChecks()},
        {"Tavrel_CheckHqcz", {"vc_id"}, Answer::RowsOne, &answers::quoteChecks()},
        {"Tavrel_CheckHqtxFH", {"vc_id"}, Answer::RowsOne, &answers::quoteChecks()},
        {"Tavrel_CheckHqczFH", {"vc_id"}, Answer::RowsOne, &answers::quoteChecks()},
        {"Wbjysj_list", ListParams, Answer::Rows, &records::wbjysjSql().listFields, Checked::List},
        {"Wbjysj_QueueCount", QueueParams, Answer::Text},
        {"Wbjysj_History", {"l_id"}, Answer::Rows, &records::historyFields()},
        {"Wbjysj_Item",
         {"l_id", "Verify", "Action"},
         Answer::Rows,
         &records::wbjysjSql().itemFields,
         Checked::Item},
        {"Wbjysj_Edit",
         {"l_id", "l_ztbh", "l_zqnm", "d_qrrq", "l_jylx", "en_je", "l_sl", "en_feye", "l_version"},
         Answer::None},
        {"Wbjysj_Del", {"l_id"}, Answer::None},
        {"Wbjysj_Verify", {"l_id", "l_version", "vc_reason"}, Answer::None},
        {"Wbjysj_Undo", {"l_id", "l_version", "vc_reason"}, Answer::None},
        {"Wbjysj_lsqr", {"l_id", "vc_reason"}, Answer::None},
        {"Wbjysj_CheckValue",
         {"l_ztbh", "l_zqnm", "d_qrrq", "l_jylx", "en_je", "l_sl", "en_feye", "en_yjbc", "d_sqrq",
          "l_id"},
         Answer::Rows,
         &tradeCheckValueFields()},
        {"Get_SysParam", {"FundID", "Param"}, Answer::Text},
        {"Get_SysParam_Encrypt", {}, Answer::Rows, &answers::cipherParams()},
        {"Get_SysParam_Encrypt_ByParam",
         {"FundID", "Param"},
         Answer::Rows,
         &answers::cipherParams()},
        {"Stock_List", {"ZQLB", "SCLB"}, Answer::Rows, &answers::stocks()},
        {"Stock_Info_Item", {"ItemID"}, Answer::Rows, &answers::stockInfo()},
        {"SysMngUserList_AJS", {"JSDM"}, Answer::Rows, &answers::users()},
        {"Book_List", {"BookType", "EntryID"}, Answer::Rows, &answers::books()},
        {"Account_List_Valuate", {}, Answer::Rows, &answers::valuatedBooks()},
        {"Dict_Items", {"Name"}, Answer::Rows, &answers::dictionary()},
        {"Get_DatabaseDate", {}, Answer::Text},
        {"Module_Info", {}, Answer::Rows, &answers::moduleInfo()},
        {"UserDefaultGet", {"module", "key"}, Answer::Rows, &answers::userDefaults()},
        {"UserDefaultSetPub", {"module", "key", "value", "id"}, Answer::None},
        {"UserDefaultSetEx", {"module", "key", "value", "id"}, Answer::None},
        {"UserDefaultDel", {"module"}, Answer::None},
        {"Tavrel_Import", {"vc_wjmc", "vc_glyjbh", "vc_sha256", "rows"}, Answer::Text},
        {"Wbjysj_Import", {"vc_wjmc", "vc_glyjbh", "vc_sha256", "rows"}, Answer::Text},
        {"Sys_ImportMappingList", {"vc_kind"}, Answer::Rows, &answers::importMappings()},
        {"Sys_ImportMappingSave",
         {"vc_kind", "vc_source", "vc_header", "vc_mapping"},
         Answer::None},
        {"Sys_FundMapList", {}, Answer::Rows, &answers::fundMaps()},
        {"Sys_ImportedLines", {"vc_kind", "vc_sha256"}, Answer::Rows, &answers::importedLines()},
        {"Sys_FundMapSave", {"vc_wbjjzh", "vc_wbjjdm", "l_ztbh", "l_zqnm"}, Answer::None},
        {"Sys_SodReport", {"begindate", "enddate", "FundID"}, Answer::Rows, &answers::sodReport()},
        {"Sys_IsAdministrator", {}, Answer::Text},
        {"Sys_PriceList",
         {"l_ztbh", "l_zqnm", "begindate", "enddate"},
         Answer::Rows,
         &answers::valuationPrices()},
        {"Sys_PriceCorrect", {"l_ztbh", "l_zqnm", "d_hqrq", "en_spj", "vc_reason"}, Answer::None},
        {"Sys_ReferenceLoad", {"rows", "l_check"}, Answer::Text},
    };
    static const bool withReference = addReferenceMethods(list);
    (void)withReference;
    return list;
}

/** The SQL of a kind's list or item: the kind's answer, each row joined to its verdict while
    the checks are on for the answer, then whether they are (the last column). An empty answer
    is one row of Nulls but that. */
QByteArray checkedSql(const PgMethod &m, const QByteArray &call)
{
    const bool nav = navFields(m.fields);
    const QByteArray kind = nav ? "tavrel" : "wbjysj";
    QByteArray columns;
    for (const FieldDef &f : *m.fields)
        columns += "x." + f.name.toLatin1() + ", ";
    const QByteArray input
        = nav ? "x.ordinality, x.l_id, x.l_ztbh, x.l_zqnm, x.d_hqrq, x.en_xnjz, NULL, NULL, NULL, "
                "NULL, NULL"
              : "x.ordinality, x.l_id, x.l_ztbh, x.l_zqnm, x.d_qrrq, x.en_je, x.l_jylx, x.l_sl, "
                "x.d_sqrq, x.en_yjbc, x.en_feye";
    const QByteArray on = m.checked == Checked::List
                              ? "tavrel.checks_answer_on('" + kind + "', $1, NULL)"
                              : "tavrel.checks_answer_on('" + kind + "', NULL, $1)";
    return "WITH o AS (SELECT " + on + " AS checks_on), x AS MATERIALIZED (" + call
           + " WITH ORDINALITY AS x), v AS (SELECT * FROM tavrel.record_verdicts('" + kind
           + "', CASE WHEN (SELECT checks_on FROM o) THEN ARRAY(SELECT ROW(" + input
           + ")::tavrel.check_input FROM x) END)) SELECT " + columns
           + "v.en_sqz, v.d_sqzrq, v.en_bdl, v.vc_jcjg, v.l_jcjb, o.checks_on FROM o LEFT JOIN x "
             "ON true LEFT JOIN v ON v.ord = x.ordinality ORDER BY x.ordinality";
}

/** The SQL that calls a method's function: its name is the method's, quoted. */
QByteArray callSql(const PgMethod &m)
{
    QByteArray sql = m.answer == Answer::Text || m.answer == Answer::None
                         ? "SELECT tavrel.\""
                         : "SELECT * FROM tavrel.\"";
    sql += m.name;
    sql += "\"(";
    for (size_t i = 0; i < m.params.size(); ++i) {
        if (i > 0)
            sql += ", ";
        sql += '$' + QByteArray::number(qsizetype(i) + 1);
    }
    sql += ')';
    return m.checked == Checked::No ? sql : checkedSql(m, sql);
}

// SQLSTATEs the service tells apart.
constexpr char Refusal[] = "TV001"; // a rule refused the call
constexpr char SerializationFailure[] = "40001";
constexpr char DeadlockDetected[] = "40P01";
constexpr char LockNotAvailable[] = "55P03"; // lock_timeout ran out
constexpr char QueryCanceled[] = "57014";    // statement_timeout ran out
constexpr int Attempts = 3;                  // for the two above that a retry resolves
constexpr char CallTimeout[] = "60s";        // what a call may hold a server process
constexpr char LongCallTimeout[] = "10min";  // the same for an import of a whole file

const QString BusyMessage = QStringLiteral("数据库正忙（其他用户正在保存），请稍后重试");

/** libpq's last error on one line (with several hosts it tells about each in turn). */
QString lastError(PGconn *conn)
{
    return QString::fromUtf8(PQerrorMessage(conn)).simplified();
}

/** The message of a call that met no server: nothing was sent. */
QString connectionLost(const QString &why)
{
    return QStringLiteral("与数据库服务器的连接已断开，请稍后重试：%1").arg(why);
}

/** The message of a change whose connection broke while the server had it: it may have been
    committed just before, so it is never sent again by itself. */
QString changeInterrupted(const QString &why)
{
    return QStringLiteral("与数据库服务器的连接已断开，本次操作可能已经完成，也可能没有完成，"
                          "请刷新后核对：%1")
        .arg(why);
}

/** Why a connection broke: the first line of libpq's error, which is the server's last word
    when it sent one (the lines after it repeat the statement it was running). */
QString lossReason(PGconn *conn)
{
    const QString text = QString::fromUtf8(PQerrorMessage(conn)).trimmed();
    return text.section(u'\n', 0, 0).simplified();
}

/** Whether the server closed the connection while it was idle. Reads what waits on the socket
    without blocking: a server that ends a session (stopped, or replaced by its standby) sends
    its last message and closes. */
bool lostWhileIdle(PGconn *conn)
{
    for (int read = 0; read < 4 && PQstatus(conn) == CONNECTION_OK; ++read) {
        pollfd waiting{PQsocket(conn), POLLIN, 0};
        if (poll(&waiting, 1, 0) <= 0 || PQconsumeInput(conn) == 0)
            break;
    }
    return PQstatus(conn) != CONNECTION_OK;
}

/** The server a connection is on, as its connection string names it. */
QString serverName(PGconn *conn)
{
    return QStringLiteral("%1:%2").arg(QString::fromUtf8(PQhost(conn)),
                                       QString::fromUtf8(PQport(conn)));
}

/** The business user the session's login role is mapped to. */
Result<int> sessionUser(PGconn *conn)
{
    PGresult *res = PQexec(conn, "SELECT tavrel.session_user_id()");
    if (PQresultStatus(res) != PGRES_TUPLES_OK || PQntuples(res) != 1) {
        const char *primary = PQresultErrorField(res, PG_DIAG_MESSAGE_PRIMARY);
        const QString why = QString::fromUtf8(primary ? primary : PQresultErrorMessage(res));
        PQclear(res);
        return Result<int>::failure(why.trimmed());
    }
    const int id = QByteArray(PQgetvalue(res, 0, 0)).toInt();
    PQclear(res);
    return id;
}

/** The methods whose functions the database declares unable to change anything (STABLE or
    IMMUTABLE): only these are sent again after a lost connection. Empty when it cannot tell. */
QSet<QString> readingMethods(PGconn *conn)
{
    PGresult *res = PQexec(conn, "SELECT proname FROM pg_catalog.pg_proc WHERE pronamespace = "
                                 "'tavrel'::regnamespace GROUP BY proname "
                                 "HAVING bool_and(provolatile <> 'v')");
    QSet<QString> names;
    if (PQresultStatus(res) == PGRES_TUPLES_OK) {
        for (int r = 0; r < PQntuples(res); ++r)
            names.insert(QString::fromUtf8(PQgetvalue(res, r, 0)));
    }
    PQclear(res);
    return names;
}

// Reads the leading digits, with a minus sign allowed, and gives 0 when there are none.
qint64 toInt64(const char *text, int length)
{
    qint64 v = 0;
    std::from_chars(text, text + length, v);
    return v;
}

// The answer travels as UTF-8 bytes, read by the module where they lie.
QByteArray writeRows(PGresult *res, const std::vector<FieldDef> &fields, StoredDateLog &dateLog,
                     int rows)
{
    RowsetXmlWriter writer(fields);
    const int columns = std::min(PQnfields(res), int(fields.size()));
    writer.reserve(qsizetype(rows) * 64 * columns);
    for (int r = 0; r < rows; ++r) {
        writer.beginRow();
        for (int c = 0; c < columns; ++c) {
            if (PQgetisnull(res, r, c))
                continue;
            const char *v = PQgetvalue(res, r, c);
            const int n = PQgetlength(res, r, c);
            const FieldDef &f = fields[size_t(c)];
            switch (f.type) {
            case FieldType::Integer:
            case FieldType::BigInt:
                writer.setInt(c, toInt64(v, n));
                break;
            case FieldType::Decimal:
                writer.setDecimal(c, Decimal{toInt64(v, n), f.scale});
                break;
            case FieldType::DateTime:
                writer.setDateTimeText(c, std::string_view(v, size_t(n)));
                break;
            default:
                writer.setTextUtf8(c, std::string_view(v, size_t(n)));
                break;
            }
        }
        writer.endRow();
    }
    QByteArray answer = writer.finishUtf8();
    dateLog.report(writer.badDates());
    return answer;
}

/** The message of a call the server answered with an error. */
QString failureMessage(PGconn *conn, PGresult *res)
{
    const char *state = PQresultErrorField(res, PG_DIAG_SQLSTATE);
    const QByteArray sqlState(state ? state : "");
    const char *primary = PQresultErrorField(res, PG_DIAG_MESSAGE_PRIMARY);
    const QString text = QString::fromUtf8(primary ? primary : PQresultErrorMessage(res));
    if (PQstatus(conn) != CONNECTION_OK)
        return connectionLost(lossReason(conn));
    if (sqlState == Refusal)
        return text;
    if (sqlState == LockNotAvailable || sqlState == QueryCanceled
        || sqlState == SerializationFailure || sqlState == DeadlockDetected)
        return BusyMessage;
    return QStringLiteral("数据库错误：%1").arg(text.trimmed());
}

/** Puts a method's rows or text into `result`; the call's return code. */
int answer(const PgMethod &m, PGresult *res, QVariant &result, StoredDateLog &dateLog)
{
    switch (m.answer) {
    case Answer::None:
        return 0;
    case Answer::Text:
        result = PQntuples(res) == 1 ? QString::fromUtf8(PQgetvalue(res, 0, 0)) : QString();
        return 0;
    case Answer::Rows:
    case Answer::RowsOne:
        if (m.checked != Checked::No) {
            // The last column tells whether the checks are on; a first row without a record
            // number stands for an empty answer.
            const int flag = PQnfields(res) - 1;
            const bool on = PQntuples(res) > 0 && *PQgetvalue(res, 0, flag) == 't';
            const bool empty = PQntuples(res) == 1 && PQgetisnull(res, 0, 0);
            result = writeRows(res, on ? checkedFields(m.fields) : *m.fields, dateLog,
                               empty ? 0 : PQntuples(res));
            return 0;
        }
        result = writeRows(res, *m.fields, dateLog, PQntuples(res));
        return m.answer == Answer::RowsOne ? 1 : 0;
    }
    return 0;
}

Q_LOGGING_CATEGORY(lcPgService, "tavrel.pgservice")

} // namespace

struct PgBusinessService::Private
{
    QByteArray conninfo;
    PGconn *conn = nullptr;
    int userId = 0;
    QString server; // the server the connection was opened on, for the log
    // A connection that reconnected to a server it cannot be used on (not set up, another
    // user): opened again before the next call.
    bool unusable = false;
    QHash<QString, std::pair<const PgMethod *, QByteArray>> table;
    QSet<QString> reading;
    StoredDateLog storedDateLog;
    // The refusal the server answered the running call with: a NOTICE of SQLSTATE TV001 (the
    // server logs no error for it).
    QString refusal;

    /** Takes the server's notices on the connection: refusals for the call, the rest for the
        log. */
    void receiveNotices();

    bool configure(QString &message);
    /** True with a usable connection; a connection the server dropped while the desktop was
        idle is opened again once. `notice` says so when it was. */
    bool ensureConnected(QString &message, QString &notice);
    /** Opens the lost connection again, once, on whichever server of the connection string
        takes writes now; the text saying where, or why not. */
    Result<QString> reconnect();
    /** Sets how long the session's next statements may run (a constant text). */
    void setStatementTimeout(const char *value);
    /** Runs a method's SQL; what a retry resolves is run again. */
    PGresult *run(const QByteArray &sql, const std::vector<const char *> &values);
    /** The result of a call whose connection broke while the server had it: a reading method
        is sent once more on the connection opened again; any other call fails. Null with
        `message` set on failure. */
    PGresult *afterLoss(const QString &method, const QString &why, const QByteArray &sql,
                        const std::vector<const char *> &values, QString &message, QString &notice);
};

PgBusinessService::PgBusinessService() : d(std::make_unique<Private>())
{
    for (const PgMethod &m : methods())
        d->table.insert(QString::fromLatin1(m.name), {&m, callSql(m)});
}

PgBusinessService::~PgBusinessService()
{
    close();
}

void PgBusinessService::Private::receiveNotices()
{
    PQsetNoticeReceiver(
        conn,
        [](void *self, const PGresult *res) {
            const char *state = PQresultErrorField(res, PG_DIAG_SQLSTATE);
            const char *primary = PQresultErrorField(res, PG_DIAG_MESSAGE_PRIMARY);
            const QString text = QString::fromUtf8(primary ? primary : PQresultErrorMessage(res));
            if (state && std::strcmp(state, Refusal) == 0)
                static_cast<Private *>(self)->refusal = text;
            else
                qCDebug(lcPgService).noquote() << text.trimmed();
        },
        this);
}

bool PgBusinessService::Private::configure(QString &message)
{
    if (PQsetClientEncoding(conn, "UTF8") != 0) {
        message = QStringLiteral("无法设置数据库会话的字符集：%1")
                      .arg(QString::fromUtf8(PQerrorMessage(conn)).trimmed());
        return false;
    }
    // A change waits this long for another desktop's lock on the same record, then reports
    // the database as busy; no call holds a server process longer than a minute (the desktop
    // roles have the same limit of their own, for any other client).
    // Refusals come as notices: the session takes them whatever the role's setting.
    const QByteArray setup = QByteArray("SET lock_timeout = '10s'; SET statement_timeout = '")
                             + CallTimeout + "'; SET client_min_messages = notice";
    PGresult *res = PQexec(conn, setup.constData());
    const bool ok = PQresultStatus(res) == PGRES_COMMAND_OK;
    if (!ok)
        message = QStringLiteral("无法设置数据库会话的时限：%1")
                      .arg(QString::fromUtf8(PQresultErrorMessage(res)).trimmed());
    PQclear(res);
    return ok;
}

Result<QString> PgBusinessService::Private::reconnect()
{
    PQreset(conn);
    QString why;
    if (PQstatus(conn) != CONNECTION_OK) {
        why = lastError(conn);
    } else if (configure(why)) {
        const Result<int> user = sessionUser(conn);
        if (!user)
            why = QStringLiteral("数据库不是本系统的业务数据库或当前用户无权使用：%1")
                      .arg(user.error());
        else if (user.value() != userId)
            why = QStringLiteral("服务器 %1 上的登录用户不是原来的业务用户").arg(serverName(conn));
    }
    unusable = !why.isEmpty() && PQstatus(conn) == CONNECTION_OK;
    if (!why.isEmpty()) {
        qCWarning(lcPgService).noquote() << QStringLiteral("未能重新连接数据库服务器：%1").arg(why);
        return Result<QString>::failure(why);
    }
    server = serverName(conn);
    const QString notice = QStringLiteral("已重新连接到数据库服务器 %1").arg(server);
    qCInfo(lcPgService).noquote() << notice;
    return notice;
}

bool PgBusinessService::Private::ensureConnected(QString &message, QString &notice)
{
    if (!conn) {
        message = QStringLiteral("业务数据库没有打开");
        return false;
    }
    // A connection already known lost (a reconnection failed before) is only tried again.
    if (!unusable && PQstatus(conn) == CONNECTION_OK) {
        if (!lostWhileIdle(conn))
            return true;
        qCWarning(lcPgService).noquote()
            << QStringLiteral("与数据库服务器 %1 的连接已断开：%2").arg(server, lossReason(conn));
    }
    const Result<QString> again = reconnect();
    if (!again) {
        message = connectionLost(again.error());
        return false;
    }
    notice = again.value();
    return true;
}

void PgBusinessService::Private::setStatementTimeout(const char *value)
{
    const QByteArray sql = QByteArray("SET statement_timeout = '") + value + '\'';
    PGresult *res = PQexec(conn, sql.constData());
    if (PQresultStatus(res) != PGRES_COMMAND_OK)
        qCWarning(lcPgService).noquote()
            << QStringLiteral("无法设置数据库会话的时限：%1")
                   .arg(QString::fromUtf8(PQresultErrorMessage(res)).trimmed());
    PQclear(res);
}

PGresult *PgBusinessService::Private::run(const QByteArray &sql,
                                          const std::vector<const char *> &values)
{
    for (int attempt = 1;; ++attempt) {
        refusal.clear();
        PGresult *res = PQexecParams(conn, sql.constData(), int(values.size()), nullptr,
                                     values.data(), nullptr, nullptr, 0);
        const char *state = PQresultErrorField(res, PG_DIAG_SQLSTATE);
        const QByteArray sqlState(state ? state : "");
        if (attempt == Attempts || PQresultStatus(res) == PGRES_TUPLES_OK
            || (sqlState != SerializationFailure && sqlState != DeadlockDetected))
            return res;
        PQclear(res);
    }
}

PGresult *PgBusinessService::Private::afterLoss(const QString &method, const QString &why,
                                                const QByteArray &sql,
                                                const std::vector<const char *> &values,
                                                QString &message, QString &notice)
{
    const bool replay = reading.contains(method);
    qCWarning(lcPgService).noquote()
        << QStringLiteral("与数据库服务器 %1 的连接在 %2 中断开：%3").arg(server, method, why);
    const Result<QString> again = reconnect();
    if (again && replay) {
        notice = again.value();
        return run(sql, values);
    }
    message = (replay ? connectionLost(why) : changeInterrupted(why)) + u'\n'
              + (again ? again.value()
                       : QStringLiteral("未能重新连接数据库服务器：%1").arg(again.error()));
    return nullptr;
}

Result<void> PgBusinessService::open(const QString &conninfo)
{
    close();
    d->conninfo = conninfo.toUtf8();
    d->conn = PQconnectdb(d->conninfo.constData());
    QString message;
    auto failed = [&](const QString &why) {
        close();
        return Result<void>::failure(why);
    };
    if (PQstatus(d->conn) != CONNECTION_OK)
        return failed(QStringLiteral("无法连接数据库服务器：%1")
                          .arg(QString::fromUtf8(PQerrorMessage(d->conn)).trimmed()));
    d->receiveNotices();
    if (!d->configure(message))
        return failed(message);
    const Result<int> user = sessionUser(d->conn);
    if (!user)
        return failed(
            QStringLiteral("数据库不是本系统的业务数据库或当前用户无权使用：%1").arg(user.error()));
    d->userId = user.value();
    d->server = serverName(d->conn);
    d->reading = readingMethods(d->conn);
    return success();
}

void PgBusinessService::close()
{
    if (d->conn)
        PQfinish(d->conn);
    d->conn = nullptr;
    d->userId = 0;
    d->server.clear();
    d->unusable = false;
    d->reading.clear();
}

bool PgBusinessService::isOpen() const
{
    return d->conn != nullptr;
}

int PgBusinessService::userId() const
{
    return d->userId;
}

int PgBusinessService::defaultAccountSet()
{
    QString message, notice;
    if (!d->ensureConnected(message, notice))
        return 0;
    PGresult *res = PQexec(d->conn, "SELECT tavrel.session_default_account_set()");
    const int id = PQresultStatus(res) == PGRES_TUPLES_OK && PQntuples(res) == 1
                       ? QByteArray(PQgetvalue(res, 0, 0)).toInt()
                       : 0;
    PQclear(res);
    return id;
}

// The service keeps ownership: the handle must not be finished by the caller and is invalid after
// close().
pg_conn *PgBusinessService::nativeHandle() const
{
    return d->conn;
}

// Reads only the static table, so it needs no open connection.
QList<std::pair<QString, QStringList>> PgBusinessService::methodParameters()
{
    QList<std::pair<QString, QStringList>> list;
    for (const PgMethod &m : methods()) {
        QStringList names;
        for (const char *p : m.params)
            names.append(QString::fromLatin1(p));
        list.append({QString::fromLatin1(m.name), names});
    }
    return list;
}

int PgBusinessService::Call(const QString &method, const QString &params, QVariant &result,
                            QString &message)
{
    // Memory running out in a call refuses it; a function the server ran to its end is one
    // statement, kept or not as a whole there.
    try {
        return callUnguarded(method, params, result, message);
    } catch (const std::bad_alloc &) {
        result = QVariant();
        message = outOfMemoryMessage();
        return -1;
    }
}

int PgBusinessService::callUnguarded(const QString &method, const QString &params, QVariant &result,
                                     QString &message)
{
    result = QVariant();
    message.clear();
    if (!d->conn) {
        message = QStringLiteral("业务数据库没有打开");
        return -1;
    }
    const auto it = d->table.constFind(method);
    if (it == d->table.constEnd()) {
        message = QStringLiteral("未知的业务方法：%1").arg(method);
        return -1;
    }
    const PgMethod &m = *it->first;
    ServiceParams parsed;
    if (const Result<void> read = parsed.parse(params, ServiceParams::maxTextChars(method));
        !read) {
        message = read.error();
        return -1;
    }
    // Every parameter travels as text; one not given travels as Null.
    std::vector<QByteArray> values;
    std::vector<const char *> pointers;
    values.reserve(m.params.size());
    for (const char *name : m.params) {
        const QString key = QString::fromLatin1(name);
        values.push_back(parsed.has(key) ? parsed.text(key).toUtf8() : QByteArray());
        pointers.push_back(parsed.has(key) ? values.back().constData() : nullptr);
    }
    QString notice;
    if (!d->ensureConnected(message, notice))
        return -1;

    // An import is one statement over a whole file (up to the import's longer parameter text),
    // which may take the server minutes; every other call keeps the session's minute.
    const bool longCall = ServiceParams::maxTextChars(method) > ServiceParams::maxTextChars({});
    if (longCall)
        d->setStatementTimeout(LongCallTimeout);
    PGresult *res = d->run(it->second, pointers);
    if (longCall && PQstatus(d->conn) == CONNECTION_OK)
        d->setStatementTimeout(CallTimeout);
    if (PQresultStatus(res) != PGRES_TUPLES_OK && PQstatus(d->conn) != CONNECTION_OK) {
        const QString why = lossReason(d->conn);
        PQclear(res);
        res = d->afterLoss(method, why, it->second, pointers, message, notice);
        if (!res)
            return -1;
    }
    // Whatever the call's outcome, the user learns that the service is on another connection.
    auto withNotice = [&](const QString &text) {
        return notice.isEmpty() ? text : text.isEmpty() ? notice : text + u'\n' + notice;
    };
    if (PQresultStatus(res) != PGRES_TUPLES_OK) {
        message = withNotice(failureMessage(d->conn, res));
        PQclear(res);
        return -1;
    }
    // A refused call returns no rows, its changes undone, and the refusal as a notice.
    if (!d->refusal.isEmpty()) {
        message = withNotice(d->refusal);
        PQclear(res);
        return -1;
    }
    // The result is let go also when writing the answer runs out of memory.
    const std::unique_ptr<PGresult, void (*)(PGresult *)> held(res, PQclear);
    const int rc = answer(m, res, result, d->storedDateLog);
    message = withNotice({});
    return rc;
}
