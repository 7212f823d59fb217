// A record's history, the reasons of undos and the checker's queue; the same suite runs against
// the PostgreSQL service, built with TAVREL_PG_CONTRACT.
#ifdef TAVREL_PG_CONTRACT
#include "host/pgservice/tests/pgservicefixture.h"
#else
#include "backendfixture.h"
#endif

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

namespace {

constexpr int Maker = SqliteDemo::MakerUserId;
constexpr int Checker = SqliteDemo::CheckerUserId;
constexpr int Viewer = SqliteDemo::ViewerUserId;
constexpr int Editable = 101;  // account sets the tests give maker and checker every right on
constexpr int Forbidden = 102; // and the checker no right to verify on

// Sixty-four characters, "cd34" sixteen times: the length of a SHA-256 written in hex.
const QString FileHash = QStringLiteral("cd34").repeated(16);

// Parameters travel as text, so the array is flattened to compact JSON here. A value that is not
// an array turns into "[]", without any error.
QString json(const QJsonValue &v)
{
    return QString::fromUtf8(QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact));
}

// Wraps a single source row as a whole import. The file name given here is the one fullCycle later
// expects in the history's first entry.
QString importParams(const QJsonObject &row)
{
    return paramsDoc({{"vc_wjmc", "来源.xlsx"},
                      {"vc_glyjbh", ""},
                      {"vc_sha256", FileHash},
                      {"rows", json(QJsonArray{row})}});
}

/** What differs between the two record kinds in the cycle. */
struct KindCase
{
    // Joined with the action to give the method name, as in "Tavrel_" + "Undo".
    QString prefix;     // "Tavrel_"
    // SQL cannot bind a table name, so this is concatenated into the statements; keep it a literal
    // from this file.
    const char *table;  // "tavrel"
    // Serves as the edit parameter, as the key in importRow and as the key in the logged
    // vc_values, so the three must share one name.
    QString valueField; // the amount the edits change
    QJsonObject importRow;
    QList<std::pair<QString, QString>> editParams; // without l_id and the amount
    // Sent with both verifications of the cycle, the one of the edit and, where a deletion
    // follows, the one of the deletion.
    QList<std::pair<QString, QString>> verifyParams;
    // A verified trade stands confirmed, which no deletion takes; a verified virtual NAV may be
    // discarded instead (l_qrbfg 0), which a deletion then takes.
    bool deletable;
};

// Amounts use all nine decimals of a NAV, so a rounding on the way from import to history would
// show up. Verification sends l_qrbfg 0, which discards the record and so lets the later deletion
// through.
KindCase navCase()
{
    return {QStringLiteral("Tavrel_"),
            "tavrel",
            QStringLiteral("en_xnjz"),
            QJsonObject{{"l_ztbh", QString::number(Editable)},
                        {"d_hqrq", "2026-12-18"},
                        {"l_zqnm", "1"},
                        {"en_xnjz", "1.000007919"},
                        {"vc_wbjjzh", "WB901"},
                        {"vc_sheet", "净值"},
                        {"l_line", 7}},
            {{"l_ztbh", QString::number(Editable)}, {"l_zqnm", "1"}, {"d_hqrq", "2026-12-18"}},
            {{"l_qrbfg", "0"}},
            true};
}

// Trades carry eight decimals, and their date goes by d_qrrq instead of d_hqrq. With no verify
// parameters the verification confirms, after which the deletion has to be refused.
KindCase tradeCase()
{
    return {QStringLiteral("Wbjysj_"),
            "wbjysj",
            QStringLiteral("en_je"),
            QJsonObject{{"l_ztbh", QString::number(Editable)},
                        {"d_qrrq", "2026-12-18"},
                        {"l_zqnm", "1"},
                        {"l_jylx", "1"},
                        {"en_je", "1.00000791"},
                        {"l_sl", "10"},
                        {"vc_wbjjzh", "WB902"},
                        {"vc_sheet", "交易"},
                        {"l_line", 7}},
            {{"l_ztbh", QString::number(Editable)},
             {"l_zqnm", "1"},
             {"d_qrrq", "2026-12-18"},
             {"l_jylx", "1"},
             {"l_sl", "10"}},
            {},
            false};
}

// The log keeps a record's values as JSON text in one column. Text that does not parse gives an
// empty object, whose values then read as "" or 0.
QJsonObject valuesOf(const Row &row)
{
    return QJsonDocument::fromJson(row.value(QStringLiteral("vc_values")).toUtf8()).object();
}

} // namespace

// Lets QTest carry a KindCase in a data column. The macro has to stand at global scope, after the
// complete type and outside the unnamed namespace.
Q_DECLARE_METATYPE(KindCase)

class tst_RecordHistory : public QObject
{
    Q_OBJECT

private:
    // Common start of the tests: stops at the first step that fails and returns false.
    // Verification is left off, so tests that need pending changes switch it on themselves. The
    // checker's 11 on Forbidden is 15 less 4, the verify right; the viewer's -1 is what makes the
    // record "not exist" for them at the end of fullCycle. Undo reasons start out mandatory
    // through account set 0.
    static bool prepare(ServiceFixture &f)
    {
        return f.open() && f.setVerification(false) && f.setGrant(Maker, Editable, 15)
               && f.setGrant(Checker, Editable, 15) && f.setGrant(Maker, Forbidden, 15)
               && f.setGrant(Checker, Forbidden, 11) && f.setGrant(Viewer, Editable, -1)
               && setUndoReasonRequired(f, 0, QStringLiteral("1"));
    }
    // A null value removes the row, so the parameter is absent; any other value, even an empty
    // one, is stored. Account set 0 holds the setting for sets without a row of their own.
    static bool setUndoReasonRequired(ServiceFixture &f, int accountSet, const QString &value)
    {
        if (value.isNull()) {
            return f.exec("DELETE FROM sys_params WHERE l_ztbh = ?1 AND vc_csdm = 'FHSZ_CXYYBT'",
                          {QString::number(accountSet)});
        }
        // An upsert, because prepare() has already written the row of account set 0 and
        // undoReason() sets it again; a plain insert would break on the key.
        return f.exec("INSERT INTO sys_params (l_ztbh, vc_csdm, vc_value, l_jmfs) "
                      "VALUES (?1, 'FHSZ_CXYYBT', ?2, 0) ON CONFLICT (l_ztbh, vc_csdm) "
                      "DO UPDATE SET vc_value = excluded.vc_value",
                      {QString::number(accountSet), value});
    }
    // Puts l_id in front of the other parameters, so one helper serves both the calls that need
    // just an id and the edits.
    static QString idParams(int id, const QList<std::pair<QString, QString>> &more = {})
    {
        QList<std::pair<QString, QString>> all{{"l_id", QString::number(id)}};
        all.append(more);
        return paramsDoc(all);
    }
    // Asks for both account sets, "101,102", so that rights and not the selection decide what is
    // left out of an answer. A test that wants another FundID builds its parameters with
    // paramsDoc.
    static QString listParams(const QList<std::pair<QString, QString>> &more = {})
    {
        QList<std::pair<QString, QString>> all{
            {"FundID", QStringLiteral("%1,%2").arg(Editable).arg(Forbidden)}};
        all.append(more);
        return paramsDoc(all);
    }

private slots:
#ifdef TAVREL_PG_CONTRACT
    // A skip raised in initTestCase skips the whole suite, so a machine without a server reports
    // no failures.
    void initTestCase()
    {
        if (!PgTestServer::instance().available())
            QSKIP("no PostgreSQL server for the tests");
    }
#endif
    // QTest runs a slot named with _data before its test and then repeats the test once per row.
    void fullCycle_data();
    void fullCycle();
    void confirmationNamesThePriceItReplaced();
    void undoReason_data();
    void undoReason();
    void queueHoldsWhatTheUserMayVerify();
    void listsShowPendingValues();
};

void tst_RecordHistory::fullCycle_data()
{
    QTest::addColumn<KindCase>("kind");
    QTest::newRow("virtual NAV") << navCase();
    QTest::newRow("trade") << tradeCase();
}

// Import, edit, undo with a reason, edit, verify, delete (verified): the history reads exactly
// those entries, with their users, values and reasons, also once the record is gone.
void tst_RecordHistory::fullCycle()
{
    QFETCH(KindCase, kind);
    ServiceFixture f;
    QVERIFY(prepare(f));
    Answer a = f.call(Maker, kind.prefix + "Import", importParams(kind.importRow));
    QVERIFY2(a.rc == 0, qPrintable(a.message));
    // The import is not asked for the new id; the highest one in the table is taken. This must
    // therefore directly follow the import, and a failed query yields 0, which the next line
    // catches.
    const int id = f.scalar((std::string("SELECT max(l_id) FROM ") + kind.table).c_str()).toInt();
    QVERIFY(id > 0);
    // Edits as the maker and hands the answer back, so that each caller's own check names the
    // failing step.
    const auto edit = [&](const char *value) {
        QList<std::pair<QString, QString>> p = kind.editParams;
        p.append({kind.valueField, QString::fromLatin1(value)});
        return f.call(Maker, kind.prefix + "Edit", idParams(id, p));
    };
    a = edit("1.02"); // verification off: in force at once
    QVERIFY2(a.rc == 0, qPrintable(a.message));
    // From here on edits wait for the checker. The 1.02 saved before this switch is the version in
    // force that the undo has to bring back.
    QVERIFY(f.setVerification(true));
    a = edit("1.2345");
    QVERIFY2(a.rc == 0, qPrintable(a.message));

    // Mandatory: an undo without a reason is refused and changes nothing.
    a = f.call(Checker, kind.prefix + "Undo", idParams(id, {{"vc_reason", "  "}}));
    QCOMPARE(a.rc, -1);
    QCOMPARE(a.message, QString("撤销须填写原因"));
    // Still 2, a pending modification: the refused undo has left the change waiting.
    QCOMPARE(
        f.scalar((std::string("SELECT l_xgbz FROM ") + kind.table + " WHERE l_id = ?1").c_str(),
                 {QString::number(id)}),
        QString("2"));
    a = f.call(Checker, kind.prefix + "Undo", idParams(id, {{"vc_reason", "数据错误"}}));
    QVERIFY2(a.rc == 0, qPrintable(a.message));
    // The maker opening the record reads why.
    a = f.call(Maker, kind.prefix + "Item", idParams(id));
    QCOMPARE(a.rows.size(), 1);
    QCOMPARE(a.rows[0].value("vc_cxyy"), QString("数据错误"));

    // The undo left nothing pending, so a new edit is needed to give the checker something to
    // verify.
    a = edit("1.5");
    QVERIFY2(a.rc == 0, qPrintable(a.message));
    a = f.call(Checker, kind.prefix + "Verify", idParams(id, kind.verifyParams));
    QVERIFY2(a.rc == 0, qPrintable(a.message));
    a = f.call(Maker, kind.prefix + "Del", idParams(id));
    // With verification on, Del merely marks the record; the checker's second Verify removes the
    // row. For the confirmed trade Del is refused at once, and the history must then end with the
    // verification.
    if (kind.deletable) {
        QVERIFY2(a.rc == 0, qPrintable(a.message));
        a = f.call(Checker, kind.prefix + "Verify", idParams(id, kind.verifyParams));
        QVERIFY2(a.rc == 0, qPrintable(a.message));
        // The row itself is gone, so the history read below can no longer depend on it.
        QCOMPARE(
            f.scalar(
                (std::string("SELECT count(*) FROM ") + kind.table + " WHERE l_id = ?1").c_str(),
                {QString::number(id)}),
            QString("0"));
    } else {
        QCOMPARE(a.message, QString("记录已确认成功，不能删除"));
    }

    a = f.call(Maker, kind.prefix + "History", idParams(id));
    QVERIFY2(a.rc == 0, qPrintable(a.message));
    const QString verified = kind.deletable ? "verify-discard" : "verify-confirm";
    // These lists run in parallel, one position per history entry. The fourth, for instance, is
    // the undo: user 1002, the given reason, amount back at 1.02, flag 0, state 1. A new step in
    // the cycle needs an entry in every one of them.
    QStringList actions{"import", "edit", "edit-pending", "undo", "edit-pending", verified};
    QStringList users{"1001", "1001", "1001", "1002", "1001", "1002"};
    QStringList reasons{"<null>", "<null>", "<null>", "数据错误", "<null>", "<null>"};
    // Import amount, 1.02 in force, 1.2345 pending, 1.02 restored, 1.5 pending, 1.5 verified. The
    // log writes amounts without trailing zeros, unlike the lists.
    QStringList amounts{
        kind.importRow.value(kind.valueField).toString(), "1.02", "1.2345", "1.02", "1.5", "1.5"};
    // l_xgbz after each entry: 2 while a modification waits, 3 for a deletion, 0 when nothing is
    // pending.
    QStringList flags{"0", "0", "2", "0", "2", "0"};
    // l_qrzt after verification: 3 for the discarded NAV, 2 for the confirmed trade; before that
    // it stays 1.
    const QString done = kind.deletable ? "3" : "2";
    QStringList states{"1", "1", "1", "1", "1", done};
    if (kind.deletable) {
        // The deletion's entries keep the version it removed.
        actions << "delete-pending"
                << "verify-delete";
        users << "1001"
              << "1002";
        reasons << "<null>"
                << "<null>";
        amounts << "1.5"
                << "1.5";
        flags << "3"
              << "3";
        states << done << done;
    }
    // Comparing whole columns also shows that nothing extra was logged: neither the refused undo
    // nor the refused deletion of a trade has an entry.
    QCOMPARE(a.column("vc_action"), actions);
    QCOMPARE(a.column("vc_user"), users);
    QCOMPARE(a.column("vc_username")[0], f.scalar("SELECT vc_name FROM users WHERE l_id = 1001"));
    QCOMPARE(a.column("vc_reason"), reasons);
    // The import entry leads back to its source: the file name from the request, the sheet and
    // line from the row. The line went in as the number 7 and returns as text.
    QCOMPARE(a.rows[0].value("vc_wjmc"), QString("来源.xlsx"));
    QCOMPARE(a.rows[0].value("l_line"), QString("7"));
    QCOMPARE(a.rows[0].value("vc_sheet"), kind.importRow.value("vc_sheet").toString());
    // The values each entry left: the undo restored the version in force.
    QStringList loggedAmounts, loggedStates, loggedFlags;
    // State and flag are read as JSON numbers; logged as strings they would read as 0 and the
    // comparisons with 1, 2 or 3 would fail.
    for (const Row &r : a.rows) {
        const QJsonObject v = valuesOf(r);
        loggedAmounts.append(v.value(kind.valueField).toString());
        loggedStates.append(QString::number(v.value("l_qrzt").toInt()));
        loggedFlags.append(QString::number(v.value("l_xgbz").toInt()));
        QCOMPARE(v.value("l_ztbh").toInteger(), Editable);
    }
    QCOMPARE(loggedAmounts, amounts);
    QCOMPARE(loggedFlags, flags);
    QCOMPARE(loggedStates, states);
    QStringList times = a.column("d_time");
    QVERIFY(!times.contains("<null>"));
    QStringList sorted = times;
    // Sorting as text matches time order as long as the stamps share one fixed-width format.
    // Entries with equal times pass too.
    std::sort(sorted.begin(), sorted.end());
    QCOMPARE(times, sorted);

    // The deleted record's history is for those who may see its account set only.
    QCOMPARE(f.call(Viewer, kind.prefix + "History", idParams(id)).message,
             QString("记录 %1 不存在").arg(id));
    // An id without any history gets the same wording as the viewer did, so the answer does not
    // tell a hidden record from a missing one.
    QCOMPARE(f.call(Maker, kind.prefix + "History", idParams(id + 1000)).message,
             QString("记录 %1 不存在").arg(id + 1000));
}

// Confirming over an existing price says which one it replaced.
void tst_RecordHistory::confirmationNamesThePriceItReplaced()
{
    ServiceFixture f;
    QVERIFY(prepare(f));
    // Stored values are integers scaled by 10^9: 1200000000 is 1.2, and the price 1150000000 below
    // is 1.15.
    const int id = f.addTavrel(Editable, "2026-12-18", 1, "1200000000");
    // Same account set, security and day as the record, which is what makes the confirmation meet
    // an existing price.
    QVERIFY(f.exec("INSERT INTO valuation_prices (l_ztbh, l_zqnm, d_hqrq, en_spj) "
                   "VALUES (?1, 1, '2026-12-18', 1150000000)",
                   {QString::number(Editable)}));
    Answer a = f.call(Maker, "Tavrel_fgqr", idParams(id));
    QVERIFY2(a.rc == 0, qPrintable(a.message));
    a = f.call(Maker, "Tavrel_History", idParams(id));
    QVERIFY2(a.rc == 0, qPrintable(a.message));
    // A single entry: a record put in by the fixture has no history of its own.
    QCOMPARE(a.column("vc_action"), QStringList({"confirm"}));
    QCOMPARE(a.column("vc_note"), QStringList({"覆盖估值价 1.15"}));
    QCOMPARE(valuesOf(a.rows[0]).value("l_qrzt").toInt(), 2);
    QCOMPARE(valuesOf(a.rows[0]).value("en_xnjz").toString(), QString("1.2"));
}

void tst_RecordHistory::undoReason_data()
{
    QTest::addColumn<QString>("system");     // FHSZ_CXYYBT of account set 0 (null: no row)
    QTest::addColumn<QString>("accountSet"); // of the record's account set
    QTest::addColumn<QString>("reason");
    QTest::addColumn<QString>("refusal"); // empty: the undo is done
    // A null string, not an empty one: setUndoReasonRequired deletes the row for it.
    const QString none;
    QTest::newRow("mandatory, none") << "1" << none << ""
                                     << "撤销须填写原因";
    QTest::newRow("mandatory, blanks") << "1" << none << "   "
                                       << "撤销须填写原因";
    QTest::newRow("mandatory, given") << "1" << none << "重复记录"
                                      << "";
    QTest::newRow("off") << "0" << none << ""
                         << "";
    QTest::newRow("no parameter") << none << none << ""
                                  << "";
    // The account set's own row wins over the one of account set 0, here and in the opposite
    // direction below.
    QTest::newRow("account set's own off") << "1"
                                           << "0"
                                           << ""
                                           << "";
    QTest::newRow("account set's own on") << "0"
                                          << "1"
                                          << ""
                                          << "撤销须填写原因";
    // One character over the limit of 200, with the parameter off: the length is checked even
    // where a reason is optional.
    QTest::newRow("too long") << "0" << none << QString(201, u'因') << "撤销原因不能超过 200 个字";
}

void tst_RecordHistory::undoReason()
{
    QFETCH(QString, system);
    QFETCH(QString, accountSet);
    QFETCH(QString, reason);
    QFETCH(QString, refusal);
    ServiceFixture f;
    QVERIFY(prepare(f));
    // Replaces the mandatory setting left by prepare(), or removes it for a null value.
    QVERIFY(setUndoReasonRequired(f, 0, system));
    QVERIFY(setUndoReasonRequired(f, Editable, accountSet));
    QVERIFY(f.setVerification(true));
    const int id = f.addTavrel(Editable, "2026-12-18", 1, "1000000000");
    Answer a = f.call(Maker, "Tavrel_Edit",
                      idParams(id, {{"l_ztbh", QString::number(Editable)},
                                    {"l_zqnm", "1"},
                                    {"d_hqrq", "2026-12-18"},
                                    {"en_xnjz", "1.1"}}));
    QVERIFY2(a.rc == 0, qPrintable(a.message));
    a = f.call(Checker, "Tavrel_Undo", idParams(id, {{"vc_reason", reason}}));
    QCOMPARE(a.message, refusal);
    QCOMPARE(a.rc, refusal.isEmpty() ? 0 : -1);
    // A done undo clears the pending flag; a refused one leaves it at 2.
    QCOMPARE(f.scalar("SELECT l_xgbz FROM tavrel WHERE l_id = ?1", {QString::number(id)}),
             refusal.isEmpty() ? QString("0") : QString("2"));
    const QString logged = f.scalar("SELECT coalesce(vc_reason, '<none>') FROM oper_log "
                                    "WHERE vc_kind = 'tavrel' AND l_record = ?1 AND "
                                    "vc_action = 'undo'",
                                    {QString::number(id)});
    QCOMPARE(logged, refusal.isEmpty() ? (reason.trimmed().isEmpty() ? "<none>" : reason.trimmed())
                                       : QString());
}

// The queue: records with a pending change of the chosen account sets that the user may verify
// and made no part of, oldest change first, with the minutes they have waited.
void tst_RecordHistory::queueHoldsWhatTheUserMayVerify()
{
    ServiceFixture f;
    QVERIFY(prepare(f));
    QVERIFY(f.setVerification(true));
    QVERIFY(f.setGrant(Checker, 103, 15));
    // Each record below tests one rule of the queue. Only added, edited and deleted belong in the
    // checker's; the others are not pending, are partly the checker's own work, lack the verify
    // right or lie outside the chosen account sets.
    const int inForce = f.addTavrel(Editable, "2026-12-18", 1, "1000000000");
    const int added = f.addTavrel(Editable, "2026-12-18", 2, "1000000000", 1);
    const int byChecker = f.addTavrel(Editable, "2026-12-18", 3, "1000000000", 1, "1002");
    const int edited = f.addTavrel(Editable, "2026-12-17", 4, "1000000000");
    // Both users change this one, so it must be missing from both queues.
    const int editedByBoth = f.addTavrel(Editable, "2026-12-17", 5, "1000000000");
    const int deleted = f.addTavrel(Editable, "2026-12-16", 6, "1000000000");
    const int noVerifyRight = f.addTavrel(Forbidden, "2026-12-18", 7, "1000000000", 1);
    const int notChosen = f.addTavrel(103, "2026-12-18", 8, "1000000000", 1);
    // Returns just the message, where an empty one means success. The day is fixed, so it suits
    // the two records of 2026-12-17.
    const auto edit = [&](int user, int id, int security) {
        return f
            .call(user, "Tavrel_Edit",
                  idParams(id, {{"l_ztbh", QString::number(Editable)},
                                {"d_hqrq", "2026-12-17"},
                                {"en_xnjz", "1.5"},
                                {"l_zqnm", QString::number(security)}}))
            .message;
    };
    QCOMPARE(edit(Maker, edited, 4), QString());
    QCOMPARE(edit(Maker, editedByBoth, 5), QString());
    QCOMPARE(edit(Checker, editedByBoth, 5), QString());
    QCOMPARE(f.call(Maker, "Tavrel_Del", idParams(deleted)).message, QString());
    // The order of the changes: the deletion first, the pending addition last.
    const QStringList times = {"2026-12-20T08:00:00", "2026-12-19T08:00:00", "2026-12-21T08:00:00"};
    // Paired with times by position: edited on the 20th, deleted on the 19th, added on the 21st.
    // Setting d_modify directly is needed because the calls above happen almost at the same
    // moment.
    const int ordered[] = {edited, deleted, added};
    for (int i = 0; i < 3; ++i) {
        QVERIFY(f.exec("UPDATE tavrel SET d_modify = ?1 WHERE l_id = ?2",
                       {times[i], QString::number(ordered[i])}));
    }

    Answer a = f.call(Checker, "Tavrel_list", listParams({{"l_dwfh", "1"}}));
    QVERIFY2(a.rc == 0, qPrintable(a.message));
    QCOMPARE(a.column("l_id"), QStringList({QString::number(deleted), QString::number(edited),
                                            QString::number(added)}));
    // The age in minutes: at least the days since the change.
    QVERIFY(a.rows[0].value("l_dfhsc").toLongLong() > 10 * 24 * 60);
    // The two changes were set a day apart, so the first has waited 1440 minutes longer.
    QVERIFY(a.rows[0].value("l_dfhsc").toLongLong() > a.rows[1].value("l_dfhsc").toLongLong());
    // The count takes no l_dwfh and must agree with the length of the queue; it comes back as the
    // result, not as rows.
    Answer count = f.call(Checker, "Tavrel_QueueCount", listParams());
    QVERIFY2(count.rc == 0, qPrintable(count.message));
    QCOMPARE(count.result.toString(), QString("3"));

    // The maker's queue: the checker's own changes only.
    a = f.call(Maker, "Tavrel_list", listParams({{"l_dwfh", "1"}}));
    QCOMPARE(a.column("l_id"), QStringList({QString::number(byChecker)}));
    // The plain list has no age; the queue leaves out dates but keeps the search.
    a = f.call(Checker, "Tavrel_list", listParams({{"l_dwfh", "0"}}));
    QStringList all = a.column("l_id");
    // Sorted by number, since the order of the plain list is not under test and text order would
    // put "10" before "9".
    std::sort(all.begin(), all.end(),
              [](const QString &x, const QString &y) { return x.toInt() < y.toInt(); });
    QStringList expected;
    for (int id : {inForce, added, byChecker, edited, editedByBoth, deleted, noVerifyRight})
        expected.append(QString::number(id));
    // The record of account set 103 is absent because listParams does not ask for it; the one
    // without the verify right is listed, for seeing needs less than verifying.
    QCOMPARE(all, expected);
    QCOMPARE(a.column("l_dfhsc"), QStringList(7, "<null>"));
    // The begin date lies after the record's own day, so honouring it would empty the answer; the
    // search for security 4 must still narrow the queue to one record.
    a = f.call(Checker, "Tavrel_list",
               listParams({{"l_dwfh", "1"},
                           {"cbbzq", "VC_ZQDM"},
                           {"edtzq", f.scalar("SELECT vc_zqdm FROM securities WHERE l_zqnm = 4")},
                           {"begindate", "2027-01-01"}}));
    QCOMPARE(a.column("l_id"), QStringList({QString::number(edited)}));
    QCOMPARE(f.call(Checker, "Tavrel_list", listParams({{"l_dwfh", "2"}})).message,
             QString("参数 l_dwfh 应为 0 或 1（待我复核）"));
    // Another account set chosen: its pending addition is the checker's to verify.
    a = f.call(Checker, "Tavrel_list", paramsDoc({{"FundID", "103"}, {"l_dwfh", "1"}}));
    QCOMPARE(a.column("l_id"), QStringList({QString::number(notChosen)}));
}

// A pending modification's values stand beside the ones in force in both lists.
void tst_RecordHistory::listsShowPendingValues()
{
    ServiceFixture f;
    QVERIFY(prepare(f));
    QVERIFY(f.setVerification(true));
    const int nav = f.addTavrel(Editable, "2026-12-18", 1, "1000007919");
    const int other = f.addTavrel(Editable, "2026-12-18", 2, "1000000000");
    QCOMPARE(f.call(Maker, "Tavrel_Edit",
                    idParams(nav, {{"l_ztbh", QString::number(Editable)},
                                   {"l_zqnm", "1"},
                                   {"d_hqrq", "2026-12-18"},
                                   {"en_xnjz", "1.2345"}}))
                 .message,
             QString());
    Answer a = f.call(Checker, "Tavrel_list", listParams());
    QCOMPARE(a.column("l_id"), QStringList({QString::number(nav), QString::number(other)}));
    QCOMPARE(a.column("en_xnjz"), QStringList({"1.000007919", "1.000000000"}));
    // The pending 1.2345 appears with the list's nine decimals, while en_xnjz keeps the value in
    // force. A record without a pending change has null here.
    QCOMPARE(a.column("en_xnjz_dfh"), QStringList({"1.234500000", "<null>"}));
    // The day was not changed, yet it is filled in: the pending version shows all its values.
    // Cutting to ten characters drops a time part, if there is one.
    QCOMPARE(a.column("d_hqrq_dfh")[0].left(10), QString("2026-12-18"));

    const int trade = f.addTrade(Editable, "2026-12-18", 1);
    QCOMPARE(f.call(Maker, "Wbjysj_Edit",
                    idParams(trade, {{"l_ztbh", QString::number(Editable)},
                                     {"l_zqnm", "1"},
                                     {"d_qrrq", "2026-12-18"},
                                     {"l_jylx", "2"},
                                     {"en_je", "99.5"},
                                     {"l_sl", "1000"}}))
                 .message,
             QString());
    a = f.call(Checker, "Wbjysj_list", listParams());
    QCOMPARE(a.column("l_id"), QStringList({QString::number(trade)}));
    // Trade amounts have eight decimals, so the pending 99.5 becomes "99.50000000".
    QCOMPARE(a.column("en_je"), QStringList({"1000.00000000"}));
    QCOMPARE(a.column("en_je_dfh"), QStringList({"99.50000000"}));
    QCOMPARE(a.column("l_jylx_dfh"), QStringList({"2"}));
    // A pending deletion has no other values.
    QCOMPARE(f.call(Maker, "Tavrel_Del", idParams(other)).message, QString());
    a = f.call(Checker, "Tavrel_list", listParams());
    // The deletion pending on the second record leaves its column null, and the first record's
    // pending value is unaffected.
    QCOMPARE(a.column("en_xnjz_dfh"), QStringList({"1.234500000", "<null>"}));
}

// Runs with a QCoreApplication, so no display is needed. The moc include after it is required
// because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(tst_RecordHistory)
#include "tst_recordhistory.moc"
