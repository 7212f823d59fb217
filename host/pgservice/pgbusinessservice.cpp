#include "pgbusinessservice.h"

#include "host/backend/answerfields.h"
#include "host/backend/backendcontext.h"
#include "host/backend/recordkinds.h"
#include "host/backend/serviceparams.h"
#include "platform/core/xmlrecordset.h"

#include <QByteArray>
#include <QHash>

#include <libpq-fe.h>

#include <charconv>
#include <vector>

namespace {

enum class Answer {
    None,    // result 0, nothing in the result
    Text,    // result 0, the function's text
    Rows,    // result 0, record-set XML of the function's rows
    RowsOne, // result 1, record-set XML (the checks: callers take only a result above 0)
};

struct PgMethod
{
    const char *name;
    std::vector<const char *> params; // parameter names, in the function's argument order
    Answer answer;
    const std::vector<FieldDef> *fields = nullptr; // the embedded service's, for one answer
};

const std::vector<const char *> ListParams
    = {"FundID", "begindate", "enddate", "l_qrzt", "cbbwb", "edtwb", "cbbzq", "edtzq", "VC_MAKER"};

const std::vector<PgMethod> &methods()
{
    static const std::vector<PgMethod> list = {
        {"Tavrel_list", ListParams, Answer::Rows, &records::tavrelSql().fields},
        {"Tavrel_Item", {"l_id", "Verify", "Action"}, Answer::Rows, &records::tavrelSql().fields},
        {"Tavrel_Edit", {"l_id", "l_ztbh", "l_zqnm", "d_hqrq", "en_xnjz", "en_feye"}, Answer::None},
        {"Tavrel_Del", {"l_id"}, Answer::None},
        {"Tavrel_Verify", {"l_id", "l_qrbfg"}, Answer::None},
        {"Tavrel_Undo", {"l_id"}, Answer::None},
        {"Tavrel_fgqr", {"l_id"}, Answer::None},
        {"Tavrel_qyqr", {"l_id"}, Answer::None},
        {"Tavrel_CheckHqtx", {"vc_id"}, Answer::RowsOne, &answers::quoteChecks()},
        {"Tavrel_CheckHqcz", {"vc_id"}, Answer::RowsOne, &answers::quoteChecks()},
        {"Tavrel_CheckHqtxFH", {"vc_id"}, Answer::RowsOne, &answers::quoteChecks()},
        {"Tavrel_CheckHqczFH", {"vc_id"}, Answer::RowsOne, &answers::quoteChecks()},
        {"Wbjysj_list", ListParams, Answer::Rows, &records::wbjysjSql().fields},
        {"Wbjysj_Item", {"l_id", "Verify", "Action"}, Answer::Rows, &records::wbjysjSql().fields},
        {"Wbjysj_Edit",
         {"l_id", "l_ztbh", "l_zqnm", "d_qrrq", "l_jylx", "en_je", "l_sl", "en_feye"},
         Answer::None},
        {"Wbjysj_Del", {"l_id"}, Answer::None},
        {"Wbjysj_Verify", {"l_id"}, Answer::None},
        {"Wbjysj_Undo", {"l_id"}, Answer::None},
        {"Wbjysj_lsqr", {"l_id"}, Answer::None},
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
    };
    return list;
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
    return sql;
}

// SQLSTATEs the service tells apart.
constexpr char Refusal[] = "TV001"; // a rule refused the call
constexpr char SerializationFailure[] = "40001";
constexpr char DeadlockDetected[] = "40P01";
constexpr char LockNotAvailable[] = "55P03"; // lock_timeout ran out
constexpr char QueryCanceled[] = "57014";    // statement_timeout ran out
constexpr int Attempts = 3;                  // for the two above that a retry resolves

const QString BusyMessage = QStringLiteral("数据库正忙（其他用户正在保存），请稍后重试");

QString connectionLost(PGconn *conn)
{
    return QStringLiteral("与数据库服务器的连接已断开，请稍后重试：%1")
        .arg(QString::fromUtf8(PQerrorMessage(conn)).trimmed());
}

qint64 toInt64(const char *text, int length)
{
    qint64 v = 0;
    std::from_chars(text, text + length, v);
    return v;
}

// The answer travels as UTF-8 bytes, read by the module where they lie.
QByteArray writeRows(PGresult *res, const std::vector<FieldDef> &fields)
{
    RowsetXmlWriter writer(fields);
    const int rows = PQntuples(res);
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
    return writer.finishUtf8();
}

} // namespace

struct PgBusinessService::Private
{
    QByteArray conninfo;
    PGconn *conn = nullptr;
    int userId = 0;
    QHash<QString, std::pair<const PgMethod *, QByteArray>> table;

    /** True with a usable connection, opening it again after a loss. */
    bool ensureConnected(QString &message);
    bool configure(QString &message);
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

bool PgBusinessService::Private::configure(QString &message)
{
    if (PQsetClientEncoding(conn, "UTF8") != 0) {
        message = QString::fromUtf8(PQerrorMessage(conn)).trimmed();
        return false;
    }
    // A change waits this long for another desktop's lock on the same record, then reports
    // the database as busy.
    PGresult *res = PQexec(conn, "SET lock_timeout = '10s'");
    const bool ok = PQresultStatus(res) == PGRES_COMMAND_OK;
    if (!ok)
        message = QString::fromUtf8(PQresultErrorMessage(res)).trimmed();
    PQclear(res);
    return ok;
}

bool PgBusinessService::Private::ensureConnected(QString &message)
{
    if (!conn) {
        message = QStringLiteral("业务数据库没有打开");
        return false;
    }
    if (PQstatus(conn) == CONNECTION_OK)
        return true;
    PQreset(conn);
    if (PQstatus(conn) != CONNECTION_OK) {
        message = connectionLost(conn);
        return false;
    }
    return configure(message);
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
    if (!d->configure(message))
        return failed(message);
    PGresult *res = PQexec(d->conn, "SELECT tavrel.session_user_id()");
    if (PQresultStatus(res) != PGRES_TUPLES_OK || PQntuples(res) != 1) {
        const char *primary = PQresultErrorField(res, PG_DIAG_MESSAGE_PRIMARY);
        message = QString::fromUtf8(primary ? primary : PQresultErrorMessage(res));
        PQclear(res);
        return failed(
            QStringLiteral("数据库不是本系统的业务数据库或当前用户无权使用：%1").arg(message));
    }
    d->userId = QByteArray(PQgetvalue(res, 0, 0)).toInt();
    PQclear(res);
    return success();
}

void PgBusinessService::close()
{
    if (d->conn)
        PQfinish(d->conn);
    d->conn = nullptr;
    d->userId = 0;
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
    QString message;
    if (!d->ensureConnected(message))
        return 0;
    PGresult *res = PQexec(d->conn, "SELECT tavrel.session_default_account_set()");
    const int id = PQresultStatus(res) == PGRES_TUPLES_OK && PQntuples(res) == 1
                       ? QByteArray(PQgetvalue(res, 0, 0)).toInt()
                       : 0;
    PQclear(res);
    return id;
}

pg_conn *PgBusinessService::nativeHandle() const
{
    return d->conn;
}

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
    if (const Result<void> read = parsed.parse(params); !read) {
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
    if (!d->ensureConnected(message))
        return -1;

    PGresult *res = nullptr;
    for (int attempt = 1;; ++attempt) {
        res = PQexecParams(d->conn, it->second.constData(), int(pointers.size()), nullptr,
                           pointers.data(), nullptr, nullptr, 0);
        const ExecStatusType status = PQresultStatus(res);
        if (status == PGRES_TUPLES_OK)
            break;
        const char *state = PQresultErrorField(res, PG_DIAG_SQLSTATE);
        const QByteArray sqlState(state ? state : "");
        if ((sqlState == SerializationFailure || sqlState == DeadlockDetected)
            && attempt < Attempts) {
            PQclear(res);
            continue;
        }
        const char *primary = PQresultErrorField(res, PG_DIAG_MESSAGE_PRIMARY);
        const QString text = QString::fromUtf8(primary ? primary : PQresultErrorMessage(res));
        if (PQstatus(d->conn) != CONNECTION_OK)
            message = connectionLost(d->conn);
        else if (sqlState == Refusal)
            message = text;
        else if (sqlState == LockNotAvailable || sqlState == QueryCanceled
                 || sqlState == SerializationFailure || sqlState == DeadlockDetected)
            message = BusyMessage;
        else
            message = QStringLiteral("数据库错误：%1").arg(text.trimmed());
        PQclear(res);
        return -1;
    }

    int rc = 0;
    switch (m.answer) {
    case Answer::None:
        break;
    case Answer::Text:
        result = PQntuples(res) == 1 ? QString::fromUtf8(PQgetvalue(res, 0, 0)) : QString();
        break;
    case Answer::Rows:
    case Answer::RowsOne:
        result = writeRows(res, *m.fields);
        rc = m.answer == Answer::RowsOne ? 1 : 0;
        break;
    }
    PQclear(res);
    return rc;
}
