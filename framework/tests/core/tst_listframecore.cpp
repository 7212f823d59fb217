/*
 * Checks how a list frame keeps its cursor and its sort across reloads, and when record actions
 * reach their handlers. Most tests set the look field, load a first record set, queue the next one
 * in pending and then run an action, since the reload takes its records from that queue. They
 * share one pattern of checks: the number of refreshes, the id under the cursor and its record
 * number. Others cover a refresh that throws or swaps the data set, how keys are read, and the
 * switching of verification.
 */
#include "listfixture.h"

#include <QSignalSpy>
#include <QTest>

#include <stdexcept>

namespace {

// What the user does before the list reloads.
enum class Gesture { Refresh, Edit, Delete, AddWithKey, AddWithoutKey };

// One row of cursorAfterReload: the ids before, the action, the ids the service sends next and the
// id that must be current at the end.
struct ReloadCase
{
    QList<int> before;
    // Counts from 1, like recNo() of the data set.
    int currentRecNo;
    Gesture gesture;
    int key; // the record the gesture concerns (Edit, Delete, AddWithKey)
    QList<int> after;
    int expectedId;
};

} // namespace

Q_DECLARE_METATYPE(ReloadCase)

class tst_ListFrameCore : public QObject
{
    Q_OBJECT

private slots:
    void cursorAfterReload_data();
    void cursorAfterReload();
    void commandResultIsFollowed_data();
    void commandResultIsFollowed();
    void refreshWithoutHandlerChangesNothing();
    void reloadRepaintsOnce();
    void failingRefreshResumesDisplay();
    void refreshReturnsAnotherDataSet();
    void emptyLookFieldTakesFirstField();
    void twoFieldKeys();
    void sortTextSurvivesReload();
    void goneRecordGivesFirstRowShown();
    void rawKeyRead_data();
    void rawKeyRead();
    void recordActionsNeedHandlerAndKey();
    void verifyModes();
};

void tst_ListFrameCore::cursorAfterReload_data()
{
    QTest::addColumn<ReloadCase>("c");
    // Holds the ids 1 to 6 in order, so at first the record number equals the id: record 5 is id
    // 5.
    const QList<int> five{1, 2, 3, 4, 5, 6};
    QTest::newRow("refresh keeps the record that moved")
        << ReloadCase{five, 5, Gesture::Refresh, 0, {5, 1, 2, 3, 4, 6}, 5};
    QTest::newRow("refresh shows the first when the record is gone")
        << ReloadCase{five, 5, Gesture::Refresh, 0, {1, 2, 3, 4, 6}, 1};
    QTest::newRow("edit follows the record to row 2")
        << ReloadCase{five, 5, Gesture::Edit, 5, {1, 5, 2, 3, 4, 6}, 5};
    // Id 5 is gone, so the row number is kept instead of the key: row 5 of 1, 2, 3, 4, 6, 7 is id
    // 6. A plain refresh in the same position goes to the first row.
    QTest::newRow("delete stays on the row number")
        << ReloadCase{five, 5, Gesture::Delete, 5, {1, 2, 3, 4, 6, 7}, 6};
    // Row 5 no longer exists among three records, so the last one, id 3, becomes current.
    QTest::newRow("delete falls back to the last row")
        << ReloadCase{five, 5, Gesture::Delete, 5, {1, 2, 3}, 3};
    QTest::newRow("add shows the new record")
        << ReloadCase{five, 2, Gesture::AddWithKey, 9, {1, 2, 9, 3, 4, 5, 6}, 9};
    // Id 4 moves from row 4 to row 5 because 9 was put in front; the cursor follows the id, not
    // the row.
    QTest::newRow("add without a key keeps the current record")
        << ReloadCase{five, 4, Gesture::AddWithoutKey, 0, {9, 1, 2, 3, 4, 5, 6}, 4};
}

void tst_ListFrameCore::cursorAfterReload()
{
    QFETCH(ReloadCase, c);
    TestListFrame frame;
    frame.SetLookField(QStringLiteral("l_id"));
    frame.load(makeIds(c.before));
    frame.dataSet.setRecNo(c.currentRecNo);
    // Queued after the first load, so that the action's reload is the one that receives these
    // records.
    frame.pending.push_back(makeIds(c.after));

    QList<Variant> seen;
    // Stands for both the edit and the delete handler. Returning true reports a change and makes
    // the frame reload; with false it would not.
    const auto remember = [&](const Variant &id) {
        seen << id;
        return true;
    };
    frame.OnEditNode = remember;
    frame.OnDelNode = remember;
    // The id is passed by reference so that the handler can hand back the key of the new record.
    // Left untouched, the frame has no key to go to and stays on the current record.
    frame.OnAddNode = [&](Variant &id) {
        if (c.gesture == Gesture::AddWithKey)
            id = c.key;
        return true;
    };
    switch (c.gesture) {
    case Gesture::Refresh:
        frame.acRefreshExecute();
        break;
    case Gesture::Edit:
        frame.acEditExecute();
        break;
    case Gesture::Delete:
        frame.acDelExecute();
        break;
    case Gesture::AddWithKey:
    case Gesture::AddWithoutKey:
        frame.acAddExecute();
        break;
    }
    if (c.gesture == Gesture::Edit || c.gesture == Gesture::Delete)
        QCOMPARE(seen, QList<Variant>{Variant(c.key)});
    // The first load counts as one refresh, so 2 means that the action reloaded exactly once.
    QCOMPARE(frame.refreshCount, 2);
    QCOMPARE(frame.currentId(), c.expectedId);
}

void tst_ListFrameCore::commandResultIsFollowed_data()
{
    QTest::addColumn<QList<qint64>>("changed");
    QTest::addColumn<int>("added");
    QTest::addColumn<int>("refreshes");
    QTest::addColumn<int>("expectedId");
    QTest::newRow("nothing changed: no reload") << QList<qint64>{} << 0 << 1 << 3;
    // A single changed record is followed: id 5 is shown, although the cursor stood on 3 and 5
    // moved to the first row.
    QTest::newRow("one record: shown where it moved") << QList<qint64>{5} << 0 << 2 << 5;
    // With two changed records there is no single one to go to, so id 3 stays current, now in row
    // 6.
    QTest::newRow("several: the current record stays") << QList<qint64>{5, 1} << 0 << 2 << 3;
    QTest::newRow("rows added: the current record stays") << QList<qint64>{} << 2 << 2 << 3;
}

void tst_ListFrameCore::commandResultIsFollowed()
{
    QFETCH(QList<qint64>, changed);
    QFETCH(int, added);
    QFETCH(int, refreshes);
    QFETCH(int, expectedId);
    TestListFrame frame;
    frame.SetLookField(QStringLiteral("l_id"));
    frame.load(makeIds({1, 2, 3, 4, 5}));
    frame.dataSet.setRecNo(3);
    // Queued for every row, even the one where nothing changed. There the refresh count stays 1
    // and these records are not used.
    frame.pending.push_back(makeIds({5, 7, 8, 1, 2, 3, 4}));
    TCommandResult result;
    result.changedRecords = changed;
    result.addedRows = added;
    frame.FollowRecordChange(result);
    QCOMPARE(frame.refreshCount, refreshes);
    QCOMPARE(frame.currentId(), expectedId);
}

void tst_ListFrameCore::refreshWithoutHandlerChangesNothing()
{
    TestListFrame frame;
    frame.SetLookField(QStringLiteral("l_id"));
    frame.load(makeIds({1, 2, 3}));
    frame.dataSet.setRecNo(3);
    frame.OnRefresh = nullptr;
    // Created after the load so that its signals are not counted.
    QSignalSpy resets(&frame.dataSet, &TADODataSet::dataReset);
    // Passing key 1 must not move the cursor either: without a handler nothing is reloaded and
    // nothing is located, so id 3 stays.
    frame.RefreshData(Variant(1));
    frame.RefreshList();
    QCOMPARE(frame.currentId(), 3);
    QCOMPARE(resets.count(), 0);
}

void tst_ListFrameCore::reloadRepaintsOnce()
{
    TestListFrame frame;
    frame.SetLookField(QStringLiteral("l_id"));
    frame.load(makeIds({1, 2, 3, 4}));
    frame.dataSet.setRecNo(2);
    QSignalSpy resets(&frame.dataSet, &TADODataSet::dataReset);
    // Both spies are in place before multi-select is switched on, so a reset or move caused by
    // that would be counted too.
    QSignalSpy moves(&frame.dataSet, &TADODataSet::currentChanged);
    frame.ApplyMultiSelect(true);
    frame.pending.push_back(makeIds({4, 3, 2, 1}));
    frame.RefreshList();
    QCOMPARE(resets.count(), 1);
    // The row changes from 2 to 3, as id 2 is third in 4, 3, 2, 1, yet no separate move is
    // signalled. The display learns of the new records and the new cursor through the one reset.
    QCOMPARE(moves.count(), 0);
    QCOMPARE(frame.currentId(), 2);
    QCOMPARE(frame.dataSet.recNo(), 3);
}

void tst_ListFrameCore::failingRefreshResumesDisplay()
{
    TestListFrame frame;
    frame.SetLookField(QStringLiteral("l_id"));
    frame.load(makeIds({1, 2}));
    frame.OnRefresh = [](TADODataSet *&) { throw std::runtime_error("service gone"); };
    // The exception must reach the caller, and the display must be enabled again on the way out.
    // Otherwise the list would stay frozen after a failed refresh.
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, frame.RefreshList());
    QVERIFY(!frame.dataSet.controlsDisabled());
}

void tst_ListFrameCore::refreshReturnsAnotherDataSet()
{
    TestListFrame frame;
    frame.SetLookField(QStringLiteral("l_id"));
    frame.load(makeIds({1, 2, 3}));
    frame.dataSet.setRecNo(2);
    TADODataSet other;
    // The handler receives the pointer by reference and may replace it. The frame then has to take
    // over the new data set, in its data source as well.
    frame.OnRefresh = [&](TADODataSet *&ds) {
        other.setRecordset(makeIds({3, 2, 1}));
        ds = &other;
    };
    frame.RefreshList();
    QCOMPARE(frame.DataSource()->dataSet(), &other);
    QCOMPARE(frame.DataSet(), &other);
    // The key was read from the old set and located in the new one, where the first row is id 3.
    QCOMPARE(other.fieldValue(u"l_id").toInt(), 2);
    // The data set changes in the middle of the reload, so the enabling must be balanced on both:
    // the old set must not stay disabled, nor the new one.
    QVERIFY(!frame.dataSet.controlsDisabled());
    QVERIFY(!other.controlsDisabled());
}

void tst_ListFrameCore::emptyLookFieldTakesFirstField()
{
    TestListFrame frame;
    int edits = 0;
    frame.OnEditNode = [&](const Variant &) {
        ++edits;
        return true;
    };
    frame.acEditExecute(); // nothing loaded yet: no key, no call
    QCOMPARE(edits, 0);
    QVERIFY(frame.CurrentNodeID().isNull());
    frame.load(makeIds({7, 8}));
    // No look field was set; once records are there, the first field serves as the key.
    QCOMPARE(frame.LookField(), QStringLiteral("l_id"));
    QCOMPARE(frame.CurrentNodeID(), Variant(7));
    frame.acEditExecute();
    QCOMPARE(edits, 1);
}

void tst_ListFrameCore::twoFieldKeys()
{
    TestListFrame frame;
    frame.SetLookField(QStringLiteral("l_id,vc_code"));
    // Neither field is unique alone: 1 and "a" both occur twice. Only the pair names record 2,
    // which is 1, "b".
    frame.load(makeRows({{1, "a"}, {1, "b"}, {2, "a"}}));
    frame.dataSet.setRecNo(2);
    Variant passed;
    frame.OnEditNode = [&](const Variant &id) {
        passed = id;
        return true;
    };
    // The record at row 2 shares only the first key field, so a search that stopped at l_id would
    // end there and not at row 4.
    frame.pending.push_back(makeRows({{2, "a"}, {1, "a"}, {3, "x"}, {1, "B"}}));
    frame.acEditExecute();
    QVERIFY(passed.isArray());
    // The key is an array with one value per field, in the order of the look field.
    QCOMPARE(passed, Variant::array({1, "b"}));
    // Texts of the key compare ignoring case: the record «1, B» is the edited one.
    QCOMPARE(frame.dataSet.recNo(), 4);
}

void tst_ListFrameCore::sortTextSurvivesReload()
{
    TestListFrame frame;
    frame.SetLookField(QStringLiteral("l_id"));
    frame.SetSortEnabled(true);
    frame.load(makeIds({1, 2, 3}));
    QVERIFY(frame.dataSet.setSort(QStringLiteral("l_id DESC")));
    frame.pending.push_back(makeIds({5, 1, 4}));
    frame.RefreshList();
    QCOMPARE(frame.dataSet.sort(), QStringLiteral("l_id DESC"));
    QCOMPARE(frame.dataSet.fieldValueAt(0, 1).toInt(), 5);
    // The service sent 5, 1, 4. Under the kept sort the order is 5, 4, 1, so row 3 holds 1 and not
    // 4.
    QCOMPARE(frame.dataSet.fieldValueAt(0, 3).toInt(), 1);

    // With sorting off the service's order 5, 1, 4 is shown: row 2 is 1, where the sort would put
    // 4. This does not count as a dropped sort.
    frame.SetSortEnabled(false);
    frame.pending.push_back(makeIds({5, 1, 4}));
    frame.RefreshList();
    QCOMPARE(frame.dataSet.fieldValueAt(0, 1).toInt(), 5);
    QCOMPARE(frame.dataSet.fieldValueAt(0, 2).toInt(), 1);
    QCOMPARE(frame.sortDrops, 0);

    // Records without the sorted field keep the service's order, and the sort is dropped.
    frame.SetSortEnabled(true);
    QVERIFY(frame.dataSet.setSort(QStringLiteral("vc_code DESC")));
    // A record set with the first field only, so the sort by vc_code has nothing to work on.
    TRecordsetBuilder idsOnly({listFields().front()});
    for (int id : {7, 9, 8}) {
        idsOnly.addRow();
        idsOnly.setInt(0, id);
    }
    frame.pending.push_back(idsOnly.finish());
    frame.RefreshList();
    QCOMPARE(frame.sortDrops, 1);
    // The sort text is cleared as well, so a later reload does not try it again.
    QCOMPARE(frame.dataSet.sort(), QString());
    QCOMPARE(frame.dataSet.fieldValueAt(0, 1).toInt(), 7);
    QCOMPARE(frame.dataSet.fieldValueAt(0, 2).toInt(), 9);
}

void tst_ListFrameCore::goneRecordGivesFirstRowShown()
{
    // Sorted by the user descending; the current record is gone after the reload, and the
    // service sends the records in its own order, ascending.
    TestListFrame frame;
    frame.SetLookField(QStringLiteral("l_id"));
    frame.SetSortEnabled(true);
    frame.load(makeIds({1, 2, 3}));
    QVERIFY(frame.dataSet.setSort(QStringLiteral("l_id DESC")));
    frame.dataSet.setRecNo(2); // record 2
    QCOMPARE(frame.currentId(), 2);
    frame.pending.push_back(makeIds({1, 4, 5}));
    frame.RefreshList();
    QCOMPARE(frame.dataSet.recNo(), 1);
    // Sorted descending the new records are 5, 4, 1. The first row shown is therefore 5, while the
    // service's own first record is 1, so the sort has to be in place before the first row is
    // chosen.
    QCOMPARE(frame.currentId(), 5);
    // A record still there keeps the cursor, wherever the sort puts it.
    frame.dataSet.setRecNo(2);
    frame.pending.push_back(makeIds({1, 4, 5, 6}));
    frame.RefreshList();
    QCOMPARE(frame.currentId(), 4);
    QCOMPARE(frame.dataSet.recNo(), 3);
}

// Scale and bcd concern only en_key, and hidden only l_key. RawKeyRead is expected when a field of
// the key is hidden, or is a decimal of scale 6 read exactly; the same decimal at scale 4 or read
// as float does not need it.
void tst_ListFrameCore::rawKeyRead_data()
{
    QTest::addColumn<QString>("lookField");
    QTest::addColumn<int>("scale");
    QTest::addColumn<bool>("bcd");
    QTest::addColumn<bool>("hidden");
    QTest::addColumn<bool>("raw");
    // en_key is wide and exact here too, but it is not part of the key and so does not matter.
    QTest::newRow("plain integer key") << "l_id" << 6 << true << false << false;
    QTest::newRow("hidden key column") << "l_key" << 2 << false << true << true;
    QTest::newRow("wide decimal read exactly") << "en_key" << 6 << true << false << true;
    QTest::newRow("narrow decimal") << "en_key" << 4 << true << false << false;
    QTest::newRow("wide decimal read as float") << "en_key" << 6 << false << false << false;
    QTest::newRow("later key field decides") << "l_id,en_key" << 6 << true << false << true;
}

void tst_ListFrameCore::rawKeyRead()
{
    QFETCH(QString, lookField);
    QFETCH(int, scale);
    QFETCH(bool, bcd);
    QFETCH(bool, hidden);
    QFETCH(bool, raw);
    std::vector<FieldDef> fields(3);
    fields[0].name = QStringLiteral("l_id");
    fields[0].type = FieldType::Integer;
    fields[1].name = QStringLiteral("en_key");
    fields[1].type = FieldType::Decimal;
    fields[1].precision = 20;
    fields[1].scale = scale;
    fields[2].name = QStringLiteral("l_key");
    fields[2].type = FieldType::Integer;
    fields[2].hidden = hidden;
    TRecordsetBuilder b(fields);
    for (int i = 1; i <= 3; ++i) {
        b.addRow();
        b.setInt(0, i);
        // The number is stored as units and scale: for record 2 the units are 2000002, which is
        // 2.000002 at scale 6 and 200.0002 at scale 4.
        b.setDecimal(1, Decimal{i * 1000001LL, scale});
        b.setInt(2, 100 + i);
    }
    TestListFrame frame;
    frame.dataSet.setEnableBCD(bcd);
    frame.SetLookField(lookField);
    frame.load(b.finish());
    QCOMPARE(frame.RawKeyRead(), raw);
    frame.dataSet.setRecNo(2);
    if (lookField == u"l_key")
        QCOMPARE(frame.CurrentNodeID(), Variant(102));
    // The row with two key fields enters neither branch, as its key is an array; there only
    // RawKeyRead is compared.
    if (lookField == u"en_key") {
        QCOMPARE(frame.CurrentNodeID().toDouble(), (Decimal{2000002, scale}.toDouble()));
        // Moves away first, so that arriving at record 2 is the work of LocateNodeID.
        frame.dataSet.setRecNo(1);
        QVERIFY(frame.LocateNodeID(Variant(Decimal{2000002, scale})));
        QCOMPARE(frame.dataSet.recNo(), 2);
    }
}

void tst_ListFrameCore::recordActionsNeedHandlerAndKey()
{
    TestListFrame frame;
    frame.SetLookField(QStringLiteral("l_id"));
    frame.load(makeIds({1, 2}));
    QList<QString> calls;
    // Makes a handler that logs its name and the id. The name is captured by value because the
    // returned lambda outlives this call, while calls is shared by reference so that all handlers
    // write to one log.
    const auto handler = [&](const char *name) {
        return [&calls, name](const Variant &id) {
            calls << QStringLiteral("%1 %2").arg(name).arg(id.toInt());
            return false;
        };
    };
    frame.OnOpenNode = handler("open");
    frame.OnVerifyNode = handler("verify");
    frame.OnUndoNode = handler("undo");
    frame.acOpenExecute();
    frame.acVerifyExecute();
    frame.acUndoExecute();
    frame.acUnVerifyExecute(); // unassigned: nothing
    QCOMPARE(calls, (QList<QString>{"open 1", "verify 1", "undo 1"}));
    QCOMPARE(frame.refreshCount, 1); // handlers answered false: no reload

    frame.ApplyMultiSelect(true);
    frame.SelectAllClick(); // something was ticked: unticks everything
    calls.clear();
    // With multi-select on and nothing ticked there is no key to act on, so the handlers are not
    // called although a current record exists.
    frame.acOpenExecute();
    frame.acVerifyExecute();
    QVERIFY(calls.isEmpty());
}

void tst_ListFrameCore::verifyModes()
{
    TestListFrame frame;
    QCOMPARE(frame.VerifyModes(), TVerifyModes(vmUndo));
    frame.ApplyVerifyEnabled(true);
    // The second call changes nothing: the columns are switched once, not twice.
    frame.ApplyVerifyEnabled(true);
    QVERIFY(frame.VerifyEnabled());
    QCOMPARE(frame.verifyColumnSwitches, 1);
    // Taking away all modes also switches verification off, which accounts for the second column
    // switch.
    frame.ApplyVerifyModes(TVerifyModes());
    QVERIFY(!frame.VerifyEnabled());
    QCOMPARE(frame.verifyColumnSwitches, 2);
    // Without modes verification cannot come on, and the columns are not touched again.
    frame.ApplyVerifyEnabled(true);
    QVERIFY(!frame.VerifyEnabled());
    QCOMPARE(frame.verifyColumnSwitches, 2);
    frame.ApplyVerifyModes(vmUndo | vmUnVerify);
    // Giving the modes back does not bring verification back by itself; it has to be switched on
    // again.
    QVERIFY(!frame.VerifyEnabled());
    frame.ApplyVerifyEnabled(true);
    QVERIFY(frame.VerifyEnabled());
}

QTEST_GUILESS_MAIN(tst_ListFrameCore)
#include "tst_listframecore.moc"
