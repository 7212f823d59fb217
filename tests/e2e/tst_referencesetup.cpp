// A new deployment set up from nothing with no SQL typed: the database made without demo data,
// the reference workbook of docs/ loaded by the administrator with the host's command (no
// display), then a maker imports records and a checker verifies them through the service.
#include "host/backend/sqlitebusinessservice.h"
#include "host/tests/serviceanswer.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The result of one host process. exitCode stays -1 and both texts stay empty when the process
// fails to start, runs out of time or crashes, so a test expecting 0 or 1 fails in those cases
// too.
struct Run
{
    int exitCode = -1;
    QString out;
    QString err;
};

// Runs the host to its end and blocks meanwhile, so its work on the database is over when the
// caller goes on.
Run runHost(const QStringList &arguments)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Without these variables the host finds no display even when the tests are started from a
    // desktop session.
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(QLatin1String(name));
    QProcess host;
    host.setProcessEnvironment(env);
    host.start(QStringLiteral(TAVREL_HOST_FILE), arguments);
    Run run;
    // waitForFinished also returns false when the program could not be started. The limit is
    // 120000 ms, two minutes; a process still running then is killed as the QProcess goes out of
    // scope.
    if (!host.waitForFinished(120000) || host.exitStatus() != QProcess::NormalExit)
        return run;
    run.exitCode = host.exitCode();
    run.out = QString::fromUtf8(host.readAllStandardOutput());
    run.err = QString::fromUtf8(host.readAllStandardError());
    return run;
}

const QString Template = QStringLiteral(TAVREL_SOURCE_DIR "/docs/reference-template.xlsx");

} // namespace

// Each test builds its own database with the host program, then opens the same file through
// SqliteBusinessService to see what the host left in it. Both share one temporary directory;
// m_name keeps their files apart.
class tst_ReferenceSetup : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    // Names both the database and the ini file. A test that wants a fresh pair must change it
    // before its first call of base() or db().
    QString m_name = QStringLiteral("new");
    QString db() const { return m_dir.filePath(m_name + QStringLiteral(".db")); }
    // Returns a new list on each call, so a test can append its own options with << without
    // affecting later runs.
    QStringList base() const
    {
        return {QStringLiteral("--db"), db(), QStringLiteral("--ini"),
                m_dir.filePath(m_name + QStringLiteral(".ini"))};
    }

private slots:
    void newDeploymentFromTheTemplate();
    void workbookWithErrorsChangesNothing();
};

void tst_ReferenceSetup::newDeploymentFromTheTemplate()
{
    Run run = runHost(base() << QStringLiteral("--init-db") << QStringLiteral("--no-demo"));
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    QVERIFY2(run.out.contains(QStringLiteral("no demo data")), qPrintable(run.out));

    SqliteBusinessService service;
    SqliteOpenOptions open;
    open.createIfMissing = false;
    QVERIFY(service.open(db(), open));
    QCOMPARE(service.users().size(), 1);
    QCOMPARE(service.users().first().role, QStringLiteral("admin"));
    // Closed while the host, a separate process, writes to the file; opened again after the load.
    service.close();

    // A user who is not there cannot load it; the administrator can.
    run = runHost(base() << QStringLiteral("--user") << QStringLiteral("1001")
                         << QStringLiteral("--load-reference") << Template);
    QCOMPARE(run.exitCode, 1);
    run = runHost(base() << QStringLiteral("--load-reference") << Template);
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    QVERIFY2(run.out.contains(QStringLiteral("权限：新增 8 条，修改 0 条")), qPrintable(run.out));
    QVERIFY2(run.out.contains(QStringLiteral("read 账套：4 行")), qPrintable(run.out));

    QVERIFY(service.open(db(), open));
    // Sets the current user before every call, so maker, checker and administrator can take turns
    // on one service. Rows are read only from a result starting with "<xml"; a plain one such as
    // "2,0" is compared as text.
    auto call = [&](int user, const char *method, const QString &params) {
        SetCurrentUserID(user);
        Answer a;
        a.rc = service.Call(QString::fromLatin1(method), params, a.result, a.message);
        if (a.result.toString().startsWith(QLatin1String("<xml")))
            a.wellFormed = readRows(a.result.toString(), a.rows);
        return a;
    };
    // The maker imports two virtual NAVs; verification is on, so they wait for the checker.
    QJsonArray rows;
    for (int line : {2, 3}) {
        rows.append(QJsonObject{{"l_ztbh", line == 2 ? "101" : "201"},
                                {"d_hqrq", "2027-01-04"},
                                {"l_zqnm", "1"},
                                {"en_xnjz", line == 2 ? "1.0234" : "1.0111"},
                                {"vc_sheet", "净值"},
                                {"l_line", line}});
    }
    // The rows travel as JSON text inside one parameter. "ef56" repeated 16 times makes 64
    // characters, the length of a SHA-256 in hex.
    Answer a = call(1001, "Tavrel_Import",
                    paramsDoc({{"vc_wjmc", "净值20270104.xlsx"},
                               {"vc_glyjbh", ""},
                               {"vc_sha256", QStringLiteral("ef56").repeated(16)},
                               {"rows", QString::fromUtf8(QJsonDocument(rows).toJson())}}));
    QVERIFY2(a.rc == 0, qPrintable(a.message));
    QCOMPARE(a.result.toString(), QStringLiteral("2,0"));
    a = call(1002, "Tavrel_list",
             paramsDoc({{"FundID", "101,201"}, {"l_qrzt", "0"}, {"VC_MAKER", "-999"}}));
    QCOMPARE(a.column("l_xgbz"), (QStringList{"1", "1"}));
    // Taken out before a is overwritten by the next call; the reminder check needs both ids joined
    // by a comma, the loop one at a time.
    const QStringList ids = a.column("l_id");

    // The checker finds every reminder set up, and verifies both into the prices.
    a = call(1002, "Tavrel_CheckHqtxFH", paramsDoc({{"vc_id", ids.join(u',')}}));
    QCOMPARE(a.rc, 1);
    // Checked before the row count, since an answer that could not be read might also show no
    // rows.
    QVERIFY(a.wellFormed);
    QCOMPARE(a.rows.size(), 0);
    for (const QString &id : ids) {
        a = call(1002, "Tavrel_Verify", paramsDoc({{"l_id", id}, {"l_qrbfg", "1"}}));
        QVERIFY2(a.rc == 0, qPrintable(a.message));
    }
    a = call(1, "Sys_PriceList", paramsDoc({{"l_zqnm", "1"}}));
    // Prices come back as text with nine decimals: 1.0234 becomes 1.023400000.
    QCOMPARE(a.column("en_spj"), (QStringList{"1.023400000", "1.011100000"}));
    // The maker cannot verify, nor maintain anything.
    QCOMPARE(call(1001, "Sys_GrantSave",
                  paramsDoc({{"l_user", "1001"}, {"l_ztbh", "101"}, {"l_grant", "15"}}))
                 .message,
             QStringLiteral("只有系统管理员可以维护系统数据"));
}

void tst_ReferenceSetup::workbookWithErrorsChangesNothing()
{
    m_name = QStringLiteral("refused");
    QVERIFY(runHost(base() << QStringLiteral("--init-db") << QStringLiteral("--no-demo")).exitCode
            == 0);
    // A CSV file of one kind, told by its headers: one right of a user and an account set
    // that do not exist.
    const QString csv = m_dir.filePath(QStringLiteral("rights.csv"));
    QFile file(csv);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("用户编号,账套编号,权限\n1,1,15\n");
    // Writes out the buffered text, which the host process could otherwise miss.
    file.close();
    const Run run = runHost(base() << QStringLiteral("--load-reference") << csv);
    QCOMPARE(run.exitCode, 1);
    // section() keeps only the text before the first line break, so the count of one error and the
    // statement that nothing was saved are what is compared.
    QVERIFY2(run.err.contains(QStringLiteral("参考数据有 1 处错误，没有保存任何数据：\n"
                                             "tavrel-host: 工作表“rights.csv”")
                                  .section(u'\n', 0, 0)),
             qPrintable(run.err));
    QVERIFY2(run.err.contains(QStringLiteral("第 2 行：账套 1 不存在")), qPrintable(run.err));
    SqliteBusinessService service;
    SqliteOpenOptions open;
    open.createIfMissing = false;
    QVERIFY(service.open(db(), open));
    SetCurrentUserID(1);
    QVariant result;
    QString message;
    QCOMPARE(service.Call(QStringLiteral("Sys_GrantList"), {}, result, message), 0);
    QList<Row> grants;
    // The answer must be readable first; only then do zero grants show that the refused load
    // stored nothing.
    QVERIFY(readRows(result.toString(), grants));
    QCOMPARE(grants.size(), 0);
}

QTEST_GUILESS_MAIN(tst_ReferenceSetup)
#include "tst_referencesetup.moc"
