// The host's administrative commands, run as the program with no display at all: DISPLAY,
// WAYLAND_DISPLAY and QT_QPA_PLATFORM unset.
#include "host/tests/backendfixture.h"
#include "import/core/xlsxreader.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>

#include <sqlite3.h>

namespace {

// A run that could not start or did not finish in time keeps these defaults. Its exitCode of -1
// matches no code a test expects, while crashed stays false, so a check of crashed alone would not
// notice it.
struct Run
{
    int exitCode = -1;
    bool crashed = false;
    QString out;
    QString err;
};

/** Runs the host with `arguments` and no display, or with the offscreen platform. */
Run runHost(const QStringList &arguments, bool offscreen = false)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The test may itself be started from a desktop or with an offscreen platform set, and a child
    // process inherits that. All three names are taken out of the child's copy, and the test's own
    // environment is left as it is.
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(QLatin1String(name));
    if (offscreen)
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    QProcess host;
    host.setProcessEnvironment(env);
    host.start(QStringLiteral(TAVREL_HOST_FILE), arguments);
    Run run;
    // False covers a program that cannot be started as well as one still running after two
    // minutes. On this return the QProcess destructor kills what is still running.
    if (!host.waitForFinished(120000))
        return run;
    // Read before the exit code is trusted: QProcess gives a meaningful code only after a normal
    // exit, which is why the tests look at crashed first.
    run.crashed = host.exitStatus() != QProcess::NormalExit;
    run.exitCode = host.exitCode();
    run.out = QString::fromLocal8Bit(host.readAllStandardOutput());
    run.err = QString::fromLocal8Bit(host.readAllStandardError());
    return run;
}

/** One number a query on the database file answers; -1 when it cannot be read. */
qint64 queryNumber(const QString &file, const char *sql)
{
    sqlite3 *db = nullptr;
    qint64 number = -1;
    // Opened read-only and without the create flag, so asking about a file that is not there gives
    // -1 and does not leave an empty database behind.
    if (sqlite3_open_v2(QFile::encodeName(file).constData(), &db, SQLITE_OPEN_READONLY, nullptr)
        == SQLITE_OK) {
        sqlite3_stmt *stmt = nullptr;
        // A query that yields no row leaves the number at -1. A text column is converted by
        // SQLite, so a stored '12' is returned as 12 and text that is no number as 0.
        if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) == SQLITE_OK
            && sqlite3_step(stmt) == SQLITE_ROW)
            number = sqlite3_column_int64(stmt, 0);
        // Finalizing a null statement does nothing, so a failed prepare needs no branch of its
        // own. It has to come before the close, which SQLite refuses while a statement is open.
        sqlite3_finalize(stmt);
    }
    // SQLite usually hands back a connection even when opening fails, so the close stands outside
    // the condition. Closing null is harmless.
    sqlite3_close(db);
    return number;
}

} // namespace

// One temporary directory serves all the tests here. init() clears only the database and the ini
// file in it, so a test that writes another file there must not take a leftover for its own
// result.
class tst_HostCommands : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void helpListsEveryCommand();
    void initDbCreatesThenUpgradesInPlace();
    void missingDatabaseIsNotCreatedUnasked();
    void logAndCopyCommands();
    void dutiesReportNamesTheChangeVerifiedByItsMaker();
    void badCommandLineIsToldWithoutDisplay_data();
    void badCommandLineIsToldWithoutDisplay();

private:
    QString dbFile() const { return m_dir.filePath(QStringLiteral("tavrel.db")); }
    QString iniFile() const { return m_dir.filePath(QStringLiteral("tavrel.ini")); }
    QTemporaryDir m_dir;
};

// Qt Test calls this before each test function and again before each data row. Removing a file
// that is not there merely returns false, which is ignored.
void tst_HostCommands::init()
{
    QVERIFY(m_dir.isValid());
    for (const QString &file : {dbFile(), iniFile()})
        QFile::remove(file);
}

// Both spellings must exit with 0 and print to standard output, where each option is looked for
// together with its argument placeholder.
void tst_HostCommands::helpListsEveryCommand()
{
    for (const QString &help : {QStringLiteral("--help"), QStringLiteral("-h")}) {
        const Run run = runHost({help});
        QVERIFY2(!run.crashed && run.exitCode == 0, qPrintable(run.err));
        for (const char *option :
             {"--db <FILE>", "--server <CONNINFO>", "--init-db", "--help", "--backup <FILE>",
              "--restore <FILE>", "--check", "--verify-log"})
            QVERIFY2(run.out.contains(QLatin1String(option)), option);
    }
}

void tst_HostCommands::initDbCreatesThenUpgradesInPlace()
{
    // The same arguments serve both runs, --demo-rows 7 included. The count must still be 7 after
    // the second run, not 14.
    const QStringList init{QStringLiteral("--init-db"),
                           QStringLiteral("--db"),
                           dbFile(),
                           QStringLiteral("--ini"),
                           iniFile(),
                           QStringLiteral("--demo-rows"),
                           QStringLiteral("7")};
    Run run = runHost(init);
    QVERIFY2(!run.crashed && run.exitCode == 0, qPrintable(run.err));
    QVERIFY2(run.out.contains(QStringLiteral("demo data created (7 records)")),
             qPrintable(run.out));
    QCOMPARE(queryNumber(dbFile(), "SELECT COUNT(*) FROM tavrel"), 7);
    const qint64 version
        = queryNumber(dbFile(), "SELECT vc_value FROM meta WHERE vc_key = 'schema_version'");
    // The version is stored as text and converted by queryNumber(). A missing table or row gives
    // -1 and text that is no number gives 0, so both fail here.
    QVERIFY(version > 0);

    // Again on the same file: it keeps its records and says at which version it stands.
    run = runHost(init);
    QVERIFY2(!run.crashed && run.exitCode == 0, qPrintable(run.err));
    // Both %1 are replaced by the one number, so a database at version 5 would have to report
    // "schema version 5 (was 5)".
    QVERIFY2(run.out.contains(QStringLiteral("schema version %1 (was %1)").arg(version)),
             qPrintable(run.out));
    QCOMPARE(queryNumber(dbFile(), "SELECT COUNT(*) FROM tavrel"), 7);
}

void tst_HostCommands::missingDatabaseIsNotCreatedUnasked()
{
    // A window start on a --db file that is not there: refused, nothing made in its place.
    const Run run = runHost({QStringLiteral("--db"), dbFile(), QStringLiteral("--ini"), iniFile(),
                             QStringLiteral("--screenshot"), m_dir.filePath("w.png")},
                            true);
    // The run had the offscreen platform, so the exit code of 1 cannot be put down to a missing
    // display. The message must also name --init-db, the way to create the file.
    QVERIFY(!run.crashed);
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.err.contains(QStringLiteral("does not exist"))
                 && run.err.contains(QStringLiteral("--init-db")),
             qPrintable(run.err));
    QVERIFY(!QFileInfo::exists(dbFile()));
    QVERIFY(!QFileInfo::exists(m_dir.filePath("w.png")));
}

// The order of steps matters: the head hash and the backup are taken while the log is intact, then
// an entry is altered, and the restored file is measured against that first hash.
void tst_HostCommands::logAndCopyCommands()
{
    // A database with four entries in its log: records confirmed by the maker.
    ServiceFixture f;
    QVERIFY(f.open());
    QVERIFY(f.setVerification(false));
    QVERIFY(f.setGrant(SqliteDemo::MakerUserId, 101, 15));
    // The dates run from 2026-12-10 to 2026-12-13. Each confirmation must return 0, because the
    // counts of 4 further down rely on every one of them having left its entry.
    for (int i = 0; i < 4; ++i) {
        const int id = f.addTavrel(101, QStringLiteral("2026-12-1%1").arg(i), 1, "1000000000");
        QCOMPARE(f.call(SqliteDemo::MakerUserId, QStringLiteral("Tavrel_fgqr"), idParams(id)).rc,
                 0);
    }
    // The newest entry has the highest l_id, and its hash is the head that --verify-log prints. It
    // is kept here for the comparison after the restore.
    const QString head = f.scalar("SELECT vc_hash FROM oper_log ORDER BY l_id DESC LIMIT 1");
    const QStringList db{QStringLiteral("--db"), f.dbPath(), QStringLiteral("--ini"), f.iniPath()};
    const QString copy = m_dir.filePath(QStringLiteral("copy.db"));

    Run run = runHost(QStringList{QStringLiteral("--verify-log")} + db);
    QCOMPARE(run.exitCode, 0);
    QVERIFY2(run.out.contains(QStringLiteral("4 entries, head hash %1").arg(head)),
             qPrintable(run.out));
    run = runHost(QStringList{QStringLiteral("--check")} + db);
    QCOMPARE(run.exitCode, 0);
    QVERIFY2(run.out.contains(QStringLiteral("integrity check: ok")), qPrintable(run.out));
    run = runHost(QStringList{QStringLiteral("--backup"), copy} + db);
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    // Masking with the two read bits must leave nothing: the copy holds the whole database, so
    // group and others may not read it.
    QCOMPARE(QFileInfo(copy).permissions() & (QFile::ReadGroup | QFile::ReadOther), 0);
    QCOMPARE(queryNumber(copy, "SELECT count(*) FROM oper_log"), 4);

    // An entry changed with sqlite3 is named by both commands.
    QVERIFY(f.exec("DROP TRIGGER oper_log_no_update"));
    // Only the user of entry 2 is altered and its stored hash is left alone. The entry is not the
    // newest, so looking at the head alone would not be enough to name it.
    QVERIFY(f.exec("UPDATE oper_log SET vc_user = '1002' WHERE l_id = 2"));
    for (const char *command : {"--verify-log", "--check"}) {
        run = runHost(QStringList{QLatin1String(command)} + db);
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.err.contains(QStringLiteral("l_id 2")), qPrintable(run.err));
    }
    // The copy puts it right; a file that is no copy is refused.
    run = runHost(QStringList{QStringLiteral("--restore"), copy} + db);
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    run = runHost(QStringList{QStringLiteral("--verify-log")} + db);
    QCOMPARE(run.exitCode, 0);
    // Count and head hash are those from before the change, which shows that the whole log came
    // back and not just entry 2.
    QVERIFY2(run.out.contains(QStringLiteral("4 entries, head hash %1").arg(head)),
             qPrintable(run.out));
    // The ini file exists and can be read, so the refusal has to come from what it contains.
    run = runHost(QStringList{QStringLiteral("--restore"), f.iniPath()} + db);
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.err.contains(QStringLiteral("不是本系统的数据库")), qPrintable(run.err));
    // A server is backed up with its own tools.
    run = runHost({QStringLiteral("--backup"), copy, QStringLiteral("--server"),
                   QStringLiteral("dbname=tavrel")});
    // Code 2 is what these tests expect when the command line itself is turned down; 1 stands for
    // a command that was accepted and then failed or found something wrong.
    QCOMPARE(run.exitCode, 2);
    QVERIFY2(run.err.contains(QStringLiteral("pg_dump")), qPrintable(run.err));
}

// Two changes are made and verified, one by two different users and one by the same user. The
// report must count both and single out the second, in its printed text and in the workbook alike.
void tst_HostCommands::dutiesReportNamesTheChangeVerifiedByItsMaker()
{
    ServiceFixture f;
    QVERIFY(f.open());
    const int secondChecker = SqliteDemo::SecondCheckerUserId;
    // All three users get the same grant on account set 101, so an edit or verification that fails
    // below is not due to a difference in rights.
    for (int user : {SqliteDemo::MakerUserId, SqliteDemo::CheckerUserId, secondChecker})
        QVERIFY(f.setGrant(user, 101, 15));
    auto edit = [&](int user, int id, const char *nav) {
        return f
            .call(user, QStringLiteral("Tavrel_Edit"),
                  paramsDoc({{"l_ztbh", "101"},
                             {"l_zqnm", "1"},
                             {"Verify", "1"},
                             {"d_hqrq", "2026-12-21"},
                             {"en_xnjz", nav},
                             {"l_id", QString::number(id)}}))
            .rc;
    };
    auto verify = [&](int user, int id) {
        return f
            .call(user, QStringLiteral("Tavrel_Verify"),
                  paramsDoc({{"l_id", QString::number(id)}, {"l_qrbfg", "1"}}))
            .rc;
    };
    const int clean = f.addTavrel(101, "2026-12-21", 1, "1000000000");
    QCOMPARE(edit(SqliteDemo::MakerUserId, clean, "1.25"), 0);
    QCOMPARE(verify(SqliteDemo::CheckerUserId, clean), 0);
    // Its maker taken off the pending change by hand lets the second checker verify their own.
    const int planted = f.addTavrel(101, "2026-12-22", 1, "1000000000");
    QCOMPARE(edit(secondChecker, planted, "1.5"), 0);
    QVERIFY(f.exec("DELETE FROM pending_makers WHERE l_id = ?1", {QString::number(planted)}));
    QCOMPARE(verify(secondChecker, planted), 0);

    // The range reaches a day to either side of today, so a test that runs past midnight still
    // finds its verifications inside the period.
    const QString from = QDate::currentDate().addDays(-1).toString(Qt::ISODate);
    const QString to = QDate::currentDate().addDays(1).toString(Qt::ISODate);
    const QString xlsx = m_dir.filePath(QStringLiteral("sod.xlsx"));
    // init() does not clear this file, and a workbook left in the directory must not pass for the
    // one written now.
    QFile::remove(xlsx);
    Run run = runHost({QStringLiteral("--sod-report"), from, to, QStringLiteral("--db"), f.dbPath(),
                       QStringLiteral("--ini"), f.iniPath(), QStringLiteral("--user"),
                       QStringLiteral("1002"), QStringLiteral("--out"), xlsx});
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    QVERIFY2(run.out.contains(QStringLiteral("2 verified changes, 1 verified by one of their "
                                             "makers")),
             qPrintable(run.out));
    QVERIFY2(run.out.contains(QStringLiteral("verified by one of its makers: tavrel record %1 "
                                             "(account set 101), made by 1004, verified by 1004")
                                  .arg(planted)),
             qPrintable(run.out));

    // The workbook: every verification on the first sheet, the planted one alone on the second.
    QFile file(xlsx);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.permissions() & (QFile::ReadGroup | QFile::ReadOther), 0);
    const auto sheets = readXlsx(file.readAll());
    QVERIFY2(sheets.ok(), qPrintable(sheets.error()));
    QCOMPARE(sheets.value().size(), size_t(2));
    const TImportSheet &all = sheets.value()[0];
    const TImportSheet &byMaker = sheets.value()[1];
    QCOMPARE(all.name(), QStringLiteral("复核记录"));
    QCOMPARE(byMaker.name(), QStringLiteral("本人复核"));
    QCOMPARE(all.rowCount(), 4); // the period, the titles, two verifications
    // One row less than the first sheet: the period, the titles and the planted change.
    QCOMPARE(byMaker.rowCount(), 3);
    // Rows and columns count from 0. Row 0 holds the period, row 1 the titles and row 2 the first
    // verification, so cell(1, 6) is the title above the maker in cell(2, 6).
    QCOMPARE(all.cell(1, 6).text.toString(), QStringLiteral("制单人"));
    QCOMPARE(all.cell(2, 2).text.toString(), QString::number(clean));
    QCOMPARE(all.cell(2, 6).text.toString(), QStringLiteral("1001"));
    // The mark for a change verified by its maker is left out altogether for the clean one, where
    // the planted change has 是 in the same column.
    QCOMPARE(all.cell(2, 7).kind, CellKind::Empty);
    QCOMPARE(byMaker.cell(2, 2).text.toString(), QString::number(planted));
    QCOMPARE(byMaker.cell(2, 5).text.toString(), QStringLiteral("1004"));
    QCOMPARE(byMaker.cell(2, 7).text.toString(), QStringLiteral("是"));

    // On the embedded database the user is named.
    run = runHost({QStringLiteral("--sod-report"), from, to, QStringLiteral("--db"), f.dbPath()});
    QCOMPARE(run.exitCode, 2);
    QVERIFY2(run.err.contains(QStringLiteral("--user")), qPrintable(run.err));
}

void tst_HostCommands::badCommandLineIsToldWithoutDisplay_data()
{
    // Each row gives a command line and a fragment of the error text, chosen so that the message
    // has to name the option or argument at fault.
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("message");
    QTest::newRow("unknown option") << QStringList{"--colour"} << "colour";
    QTest::newRow("two commands") << QStringList{"--init-db", "--help"}
                                  << "cannot be given together";
    QTest::newRow("an argument no command takes") << QStringList{"--init-db", "extra"} << "extra";
    QTest::newRow("a report without its days")
        << QStringList{"--sod-report", "2026-12-01"} << "FROM TO";
    QTest::newRow("an output file without a report")
        << QStringList{"--check", "--out", "a.xlsx"} << "--sod-report only";
    QTest::newRow("db and server")
        << QStringList{"--init-db", "--db", "a.db", "--server", "dbname=x"} << "--server";
}

void tst_HostCommands::badCommandLineIsToldWithoutDisplay()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);
    const Run run = runHost(arguments);
    QVERIFY(!run.crashed);
    QCOMPARE(run.exitCode, 2);
    QVERIFY2(run.err.contains(message), qPrintable(run.err));
    // A program that reached for a display before reading its arguments would complain about the
    // display here, where none is set.
    QVERIFY(!run.err.contains(QStringLiteral("display")));
}

// The guiless main creates only a QCoreApplication, so the test itself can run where there is no
// display.
QTEST_GUILESS_MAIN(tst_HostCommands)
#include "tst_hostcommands.moc"
