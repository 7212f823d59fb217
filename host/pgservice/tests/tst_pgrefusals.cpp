// Refusals on PostgreSQL are answers: the desktop gets the message and nothing changes, but the
// server writes no ERROR to its log for them; errors that are not refusals are still logged.
// The search texts of the lists have the embedded service's limit.
#include "host/pgservice/tests/pgservicefixture.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <unistd.h>

namespace {

constexpr int Maker = SqliteDemo::MakerUserId;
constexpr int Checker = SqliteDemo::CheckerUserId;
constexpr int Editable = 101;

QString serverLog()
{
    return PgTestServer::instance().dir + QStringLiteral("/server.log");
}

qint64 logSize()
{
    return QFileInfo(serverLog()).size();
}

/** The lines the server logged after `from` (bytes). */
QStringList logSince(qint64 from)
{
    QFile f(serverLog());
    if (!f.open(QIODevice::ReadOnly) || !f.seek(from))
        return {};
    return QString::fromUtf8(f.readAll()).split(u'\n');
}

QString navRow(int line, const QString &security, const QString &nav)
{
    return QString::fromUtf8(QJsonDocument(QJsonArray{QJsonObject{{"l_ztbh", "101"},
                                                                  {"d_hqrq", "2026-12-31"},
                                                                  {"l_zqnm", security},
                                                                  {"en_xnjz", nav},
                                                                  {"vc_sheet", "净值"},
                                                                  {"l_line", line}}})
                                 .toJson(QJsonDocument::Compact));
}

} // namespace

class tst_PgRefusals : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (!PgTestServer::instance().available())
            QSKIP("no PostgreSQL server for the tests");
        if (!QFileInfo::exists(serverLog()))
            QSKIP("the cluster's log is not where the cluster script writes it");
    }
    void refusalsAreAnswersNotLoggedErrors();
    void methodCalledByAnotherPassesTheRefusalOn();
    void searchTextOverTheLimitIsRefused_data();
    void searchTextOverTheLimitIsRefused();
};

void tst_PgRefusals::refusalsAreAnswersNotLoggedErrors()
{
    ServiceFixture f;
    QVERIFY(f.open());
    QVERIFY(f.setVerification(true));
    QVERIFY(f.setGrant(Maker, Editable, 15));
    QVERIFY(f.setGrant(Checker, Editable, 15));
    const int id = f.addTavrel(Editable, "2026-12-21", 2, "1000000000", 1, "1001");
    QVERIFY(id > 0);
    const QString records = f.scalar("SELECT count(*) FROM tavrel");
    const qint64 from = logSize();
    // A security number no other test uses, so that the log lines are this test's.
    const QString unknown = QString::number(900000000 + getpid() % 100000000);

    struct Case
    {
        int user;
        const char *method;
        QString params;
        QString message;
    };
    const QList<Case> cases = {
        // A rule of the list's parameters.
        {Maker, "Tavrel_list", paramsDoc({{"FundID", "x"}}),
         QStringLiteral("参数 FundID 不是以逗号分隔的账套编号")},
        // The maker verifies the addition they made.
        {Maker, "Tavrel_Verify", idParams(id), {}},
        // The second row of a batch is refused after the first was added: neither stays.
        {Maker, "Tavrel_Import",
         paramsDoc({{"vc_wjmc", "净值.xlsx"},
                    {"vc_sha256", QStringLiteral("cd34").repeated(16)},
                    {"rows",
                     navRow(2, "1", "1.5").chopped(1) + u',' + navRow(3, unknown, "1.5").mid(1)}}),
         QStringLiteral("工作表“净值”第 3 行：证券 %1 不存在").arg(unknown)},
    };
    for (const Case &c : cases) {
        const Answer a = f.call(c.user, QString::fromLatin1(c.method), c.params);
        QCOMPARE(a.rc, -1);
        QVERIFY2(!a.message.isEmpty(), c.method);
        if (!c.message.isEmpty())
            QCOMPARE(a.message, c.message);
    }
    QCOMPARE(f.scalar("SELECT count(*) FROM tavrel"), records);
    QCOMPARE(f.scalar("SELECT l_xgbz FROM tavrel WHERE l_id = ?1", {QString::number(id)}), "1");

    // An error that is no refusal is logged as before: the log read here is the server's.
    const QString marker = QStringLiteral("not a refusal %1").arg(unknown);
    QVERIFY(!PgTestServer::instance().adminOn(
        f.database, QStringLiteral("DO $$ BEGIN RAISE EXCEPTION '%1'; END $$").arg(marker)));
    QStringList lines;
    for (int wait = 0; wait < 50; ++wait) {
        lines = logSince(from);
        if (lines.join(u'\n').contains(marker))
            break;
        QTest::qWait(100);
    }
    QVERIFY2(lines.join(u'\n').contains(QStringLiteral("ERROR:  ") + marker),
             "the server's log does not show the error that is no refusal");
    for (const QString &line : lines) {
        QVERIFY2(!(line.contains(QStringLiteral("ERROR:")) && line.contains(unknown)
                   && !line.contains(marker)),
                 qPrintable(line));
        QVERIFY2(!(line.contains(QStringLiteral("ERROR:"))
                   && line.contains(QStringLiteral("不是以逗号分隔的账套编号"))),
                 qPrintable(line));
    }
}

// Only the call's outermost method answers a refusal: a function calling a method gets it as
// the error it was, and does not go on as if the method had done its work.
void tst_PgRefusals::methodCalledByAnotherPassesTheRefusalOn()
{
    ServiceFixture f;
    QVERIFY(f.open());
    PGconn *conn = PQconnectdb(PgTestServer::instance().conninfoFor(f.database).toUtf8());
    QCOMPARE(PQstatus(conn), CONNECTION_OK);
    PGresult *res = PQexec(conn, "DO $$ BEGIN PERFORM * FROM tavrel.\"Tavrel_list\"('x', '', '', "
                                 "'', '', '', '', '', ''); RAISE EXCEPTION 'went on'; END $$");
    const QByteArray state = PQresultErrorField(res, PG_DIAG_SQLSTATE);
    const QString message = QString::fromUtf8(PQresultErrorField(res, PG_DIAG_MESSAGE_PRIMARY));
    PQclear(res);
    PQfinish(conn);
    QCOMPARE(state, QByteArray("TV001"));
    QVERIFY2(message != u"went on", qPrintable(message));
}

void tst_PgRefusals::searchTextOverTheLimitIsRefused_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("bytes"); // of the text as the limit counts it; 0 when not refused
    QTest::newRow("49,998 bytes") << QString(49998, u'x') << 0;
    QTest::newRow("49,999 bytes") << QString(49999, u'x') << 49999;
    QTest::newRow("16,666 Chinese characters") << QString(16666, u'基') << 0;
    QTest::newRow("16,667 Chinese characters") << QString(16667, u'基') << 50001;
    QTest::newRow("25,000 percent signs") << QString(25000, u'%') << 50000;
}

// As in the embedded service: the pattern of a text, its %, _ and \ escaped, has at most 50,000
// bytes with the two % around it.
void tst_PgRefusals::searchTextOverTheLimitIsRefused()
{
    QFETCH(QString, text);
    QFETCH(int, bytes);
    ServiceFixture f;
    QVERIFY(f.open());
    QVERIFY(f.setGrant(Maker, Editable, 15));
    const Answer a = f.call(Maker, QStringLiteral("Tavrel_list"),
                            paramsDoc({{"FundID", "101"}, {"cbbzq", "VC_ZQDM"}, {"edtzq", text}}));
    if (bytes == 0) {
        QVERIFY2(a.rc == 0, qPrintable(a.message));
        QCOMPARE(a.rows.size(), 0);
        return;
    }
    QCOMPARE(a.rc, -1);
    QCOMPARE(a.message, QStringLiteral("参数 edtzq 的查询文本过长：最多 49998 字节（UTF-8，其中 "
                                       "%、_ 和 \\ 各算两个字节），现为 %1 字节")
                            .arg(bytes));
}

QTEST_GUILESS_MAIN(tst_PgRefusals)
#include "tst_pgrefusals.moc"
