/*
 * Checks which records of a list an operation may act on. A Row becomes a record set in listOf,
 * ListFixture shows it to a frame through a data set and a source, and contextFor supplies the
 * user and the rights. The frame is judged directly by collectEligible and often again through an
 * EligibilityCache, which has to agree. An answer is Null or an array holding the number of
 * eligible records and then their keys. Judged is the current record or, once multi-selection is
 * on, the ticked ones.
 */
#include "shell/core/eligibility.h"
#include "shell/tests/answertext.h"

#include "framework/core/tlistframecore.h"
#include "platform/core/dataset.h"
#include "platform/core/recordset.h"

#include <QRandomGenerator>
#include <QTest>

#include <map>

using namespace Shell;

namespace {

// The user contextFor logs in. Rows default to maker 1002, so a pending change counts as another
// user's unless a test sets the maker to this number.
constexpr int kUser = 1001;

// Account sets of the fixtures: 12 every right, 13 none, 14 edit and undo only, 15 verify
// only; the current record of a one-record list has key 7.
int fixtureGrant(int book)
{
    switch (book) {
    case 12:
        return AccountSetRight::Edit | AccountSetRight::Delete | AccountSetRight::Verify
               | AccountSetRight::Confirm;
    // Undo has no right of its own here: the edit right alone lets the undo row for this account
    // set pass in rules_data.
    case 14:
        return AccountSetRight::Edit;
    case 15:
        return AccountSetRight::Verify;
    default:
        return 0;
    }
}

// One record of a list; a null text leaves the value Null.
struct Row
{
    // The defaults give an unconfirmed record with nothing pending, in an account set with every
    // right. It can be edited, deleted and confirmed, while undo and verify refuse it, so a test
    // changes only the fields it is about.
    qint64 id = 7;
    QString book = QStringLiteral("12");
    int confirmState = 1;
    QString changeFlag = QStringLiteral("0");
    QString maker = QStringLiteral("1002");
    QString security = QStringLiteral("5");
};

// Which state fields a list delivers besides the ones every list has.
enum ListFields { AllFields, NoChangeFlag, NoMaker };

// Fills each record with a running column index. A field that `kind` leaves out is skipped both in
// the definitions and in the values, so the columns after it move up by one: with NoMaker, l_zqnm
// is column 4 instead of 5.
TRecordsetPtr listOf(const QList<Row> &rows, ListFields kind = AllFields)
{
    // Names in the case the service happens to send; they are found ignoring case.
    std::vector<FieldDef> fields = {
        {QStringLiteral("l_id"), FieldType::Integer},
        {QStringLiteral("L_ZTBH"), FieldType::Integer},
        {QStringLiteral("l_qrzt"), FieldType::Integer},
        {QStringLiteral("L_XGBZ"), FieldType::Integer},
        {QStringLiteral("vc_maker"), FieldType::String},
        {QStringLiteral("l_zqnm"), FieldType::Integer},
    };
    // Only the sign of these two is used below. The literals 3 and 4 in the loop are places in
    // `fields` and have to follow any reordering there.
    const int changeFlag = kind == NoChangeFlag ? -1 : 3;
    const int maker = kind == NoMaker ? -1 : 4;
    std::vector<FieldDef> kept;
    for (int i = 0; i < int(fields.size()); ++i) {
        if ((i != 3 || changeFlag >= 0) && (i != 4 || maker >= 0))
            kept.push_back(fields[size_t(i)]);
    }
    TRecordsetBuilder b(kept);
    for (const Row &r : rows) {
        b.addRow();
        int c = 0;
        b.setInt(c++, r.id);
        if (!r.book.isNull())
            b.setValue(c, Variant(r.book));
        // Moves on even when the account set stays Null; otherwise the confirmation state would
        // land in this column.
        ++c;
        b.setInt(c++, r.confirmState);
        if (changeFlag >= 0) {
            if (!r.changeFlag.isNull())
                b.setValue(c, Variant(r.changeFlag));
            ++c;
        }
        if (maker >= 0) {
            if (!r.maker.isNull())
                b.setText(c, r.maker);
            ++c;
        }
        if (!r.security.isNull())
            b.setValue(c, Variant(r.security));
    }
    return b.finish();
}

// A list frame without widgets over a data set, as the window sees it.
struct ListFixture
{
    // Members are destroyed in reverse order, so the frame goes before the data set and the source
    // it is wired to.
    TDataSource source;
    TADODataSet dataSet;
    TListFrameCore frame;

    ListFixture()
    {
        source.setDataSet(&dataSet);
        frame.SetDataSource(&source);
        // Makes l_id the key of a record, so the numbers passed to tick() and found in the answers
        // are Row ids.
        frame.SetLookField(QStringLiteral("l_id"));
    }
    // Replaces the records under the same frame, which lets a test change the list while a cache
    // is in use.
    void show(TRecordsetPtr rs) { dataSet.setRecordset(std::move(rs)); }
    // Replaces the ticks and keeps the order given, which the answers follow. Call it after
    // ApplyMultiSelect(true), because switching that mode on brings a tick of its own.
    void tick(std::initializer_list<qint64> keys)
    {
        frame.SelectedIDs()->Clear();
        for (qint64 key : keys)
            frame.SelectedIDs()->Add(Variant(key));
    }
};

EligibilityContext contextFor(int user = kUser)
{
    EligibilityContext context;
    context.frameIsSelected = true;
    context.currentUserId = user;
    context.bookGrant = fixtureGrant;
    return context;
}

} // namespace

// Lets a Row travel through a test data column and QFETCH. The macro specialises a Qt template, so
// it has to stand outside any namespace.
Q_DECLARE_METATYPE(Row)

class tst_Eligibility : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs the private slots as tests; one ending in _data only fills the table for the
    // slot it is named after, which then runs once per row.
    void operationNames_data();
    void operationNames();
    void rules_data();
    void rules();
    void nothingToJudge_data();
    void nothingToJudge();
    void ticksInTickOrder();
    void importIsNeverJudged();
    void ticksLeaveTheCursor();
    void editNeedsExactlyOneTick();
    void openFollowsTicks();
    void cachedEqualsUncached();
    void cacheJudgesOncePerChange();
};

void tst_Eligibility::operationNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("op");
    QTest::newRow("actqr") << "actqr" << int(RecordOperation::Confirm);
    QTest::newRow("upper case") << "ACTQR" << int(RecordOperation::Confirm);
    QTest::newRow("edit") << "Edit" << int(RecordOperation::Edit);
    QTest::newRow("delete") << "delete" << int(RecordOperation::Delete);
    QTest::newRow("verify") << "VERIFY" << int(RecordOperation::Verify);
    QTest::newRow("undo") << "undo" << int(RecordOperation::Undo);
    // Contains "verify" and still has to give None: a name must match as a whole.
    QTest::newRow("other") << "unverify" << int(RecordOperation::None);
    QTest::newRow("empty") << "" << int(RecordOperation::None);
}

void tst_Eligibility::operationNames()
{
    QFETCH(QString, name);
    QFETCH(int, op);
    QCOMPARE(int(recordOperation(name)), op);
}

// Each row names an operation, a record, the fields the list delivers, the verification switch and
// whether the record qualifies. Rows often come in pairs that differ in one input, so that a
// failure points at the rule that input drives.
void tst_Eligibility::rules_data()
{
    QTest::addColumn<QString>("op");
    QTest::addColumn<Row>("row");
    QTest::addColumn<int>("fields");
    QTest::addColumn<bool>("verify");
    QTest::addColumn<bool>("qualifies");

    const auto add = [](const char *name, const char *op, Row row, bool verify, bool qualifies,
                        ListFields fields = AllFields) {
        QTest::newRow(name) << QString::fromLatin1(op) << row << int(fields) << verify << qualifies;
    };
    // Applies a change to a fresh default Row, so no row of the table inherits a change from
    // another.
    const auto with = [](auto change) {
        Row r;
        change(r);
        return r;
    };
    const Row plain;
    // A pending change by maker 1002, not by the current user 1001, so verifying it is allowed.
    const Row pending = with([](Row &r) { r.changeFlag = QStringLiteral("2"); });
    const Row confirmed = with([](Row &r) { r.confirmState = 2; });

    add("edit unconfirmed", "edit", plain, true, true);
    add("edit confirmed", "edit", confirmed, true, false);
    // Run with verification off to show that the state alone refuses the edit, whatever the change
    // flag says.
    add("edit discarded", "edit", with([](Row &r) { r.confirmState = 3; }), false, false);
    add("edit pending deletion", "edit", with([](Row &r) { r.changeFlag = "3"; }), true, false);
    // Flag 3 blocks editing only while verification is on; with it off the same record can be
    // edited.
    add("edit pending deletion, no verification", "edit", with([](Row &r) { r.changeFlag = "3"; }),
        false, true);
    add("edit pending modification", "edit", pending, true, true);
    // With verification on, a list that lacks the flag field refuses the edit. A missing field is
    // thus not treated like a flag of 0.
    add("edit without flag field", "edit", plain, true, false, NoChangeFlag);
    add("edit without flag field, no verification", "edit", plain, false, true, NoChangeFlag);
    add("edit without rights", "edit", with([](Row &r) { r.book = "13"; }), true, false);
    // A Null account set leaves no right to check, and editing is allowed. Confirming is stricter
    // and refuses such a record further down.
    add("edit without account set", "edit", with([](Row &r) { r.book = QString(); }), true, true);

    add("undo pending", "undo", pending, true, true);
    add("undo with edit right only", "undo", with([](Row &r) {
            r.book = "14";
            r.changeFlag = "1";
        }),
        true, true);
    add("undo nothing pending", "undo", plain, true, false);
    add("undo flag Null", "undo", with([](Row &r) { r.changeFlag = QString(); }), true, false);
    add("undo without flag field", "undo", plain, true, false, NoChangeFlag);
    add("undo without rights", "undo", with([](Row &r) {
            r.book = "15";
            r.changeFlag = "1";
        }),
        true, false);

    add("delete unconfirmed", "delete", plain, true, true);
    add("delete discarded", "delete", with([](Row &r) { r.confirmState = 3; }), true, true);
    // Verification is off here, so the refusal comes from state 2 and not from a pending change.
    add("delete confirmed", "delete", confirmed, false, false);
    add("delete pending", "delete", pending, true, false);
    add("delete pending, no verification", "delete", pending, false, true);
    // A flag the service leaves Null means nothing is pending.
    add("delete flag Null", "delete", with([](Row &r) { r.changeFlag = QString(); }), true, true);
    add("delete edit right only", "delete", with([](Row &r) { r.book = "14"; }), true, false);

    add("verify another user's change", "verify", pending, true, true);
    add("verify own change", "verify", with([](Row &r) {
            r.changeFlag = "1";
            r.maker = QString::number(kUser);
        }),
        true, false);
    // A Null maker is not the current user, so the change may be verified. The row after this one
    // drops the whole field instead, and there the answer is a refusal.
    add("verify change without maker", "verify", with([](Row &r) {
            r.changeFlag = "3";
            r.maker = QString();
        }),
        true, true);
    add("verify without maker field", "verify", pending, true, false, NoMaker);
    add("verify nothing pending", "verify", plain, true, false);
    add("verify with verify right only", "verify", with([](Row &r) {
            r.book = "15";
            r.changeFlag = "2";
        }),
        true, true);
    add("verify edit right only", "verify", with([](Row &r) {
            r.book = "14";
            r.changeFlag = "2";
        }),
        true, false);

    add("confirm", "actqr", plain, true, true);
    add("confirm, names in any case", "ActQr", plain, false, true);
    add("confirm confirmed", "actqr", confirmed, true, false);
    // Confirming needs a security as well as an account set; the other operations have no such
    // row.
    add("confirm without security", "actqr", with([](Row &r) { r.security = QString(); }), true,
        false);
    add("confirm without account set", "actqr", with([](Row &r) { r.book = QString(); }), true,
        false);
    add("confirm without rights", "actqr", with([](Row &r) { r.book = "14"; }), true, false);
    add("confirm pending", "actqr", pending, true, false);
    add("confirm pending, no verification", "actqr", pending, false, true);
    add("confirm without flag field", "actqr", plain, true, false, NoChangeFlag);

    // The name maps to RecordOperation::None, for which even a pending record with every right
    // gives Null.
    add("unknown operation", "unverify", pending, true, false);
}

// Judges every row three ways: the current record, the same record ticked, and the ticked record
// through a new cache. All three have to give the same text.
void tst_Eligibility::rules()
{
    QFETCH(QString, op);
    QFETCH(Row, row);
    QFETCH(int, fields);
    QFETCH(bool, verify);
    QFETCH(bool, qualifies);

    ListFixture list;
    list.show(listOf({row}, ListFields(fields)));
    list.frame.ApplyVerifyEnabled(verify);
    // One record qualifies and 7 is the default Row id, so the text compared is "1,7", or "Null"
    // for a refusal.
    const Variant expected = qualifies ? Variant::array({1, 7}) : Variant::null();
    QCOMPARE(answerText(collectEligible(list.frame, recordOperation(op), contextFor())),
             answerText(expected));

    // Ticking the one record gives the same judgement.
    list.frame.ApplyMultiSelect(true);
    // Switching the mode on has ticked the current record by itself. Without that tick the next
    // judgement would have nothing to look at.
    QCOMPARE(list.frame.SelectedIDs()->Count(), 1);
    QCOMPARE(answerText(collectEligible(list.frame, recordOperation(op), contextFor())),
             answerText(expected));
    EligibilityCache cache;
    QCOMPARE(answerText(cache.collect(list.frame, recordOperation(op), contextFor())),
             answerText(expected));
}

void tst_Eligibility::nothingToJudge_data()
{
    QTest::addColumn<QString>("situation");
    QTest::addColumn<QString>("op");
    QTest::newRow("another frame is selected") << "not selected"
                                               << "edit";
    QTest::newRow("verify while verification is off") << "verification off"
                                                      << "verify";
    QTest::newRow("undo while verification is off") << "verification off"
                                                    << "undo";
    QTest::newRow("empty list") << "empty"
                                << "delete";
    QTest::newRow("closed list") << "closed"
                                 << "delete";
    QTest::newRow("nothing ticked") << "nothing ticked"
                                    << "delete";
}

// Each situation has to give Null, not an array with a count of 0, both directly and through the
// cache.
void tst_Eligibility::nothingToJudge()
{
    QFETCH(QString, situation);
    QFETCH(QString, op);

    // A record every operation could touch but for the situation.
    Row row;
    row.changeFlag = QStringLiteral("1");
    ListFixture list;
    list.show(listOf({row}));
    list.frame.ApplyVerifyEnabled(situation != QLatin1String("verification off"));
    EligibilityContext context = contextFor();
    if (situation == QLatin1String("not selected"))
        context.frameIsSelected = false;
    if (situation == QLatin1String("empty"))
        list.show(listOf({}));
    if (situation == QLatin1String("closed"))
        list.dataSet.close();
    // Switching the mode on ticks the current record, so the ticks have to be emptied afterwards
    // to reach this situation.
    if (situation == QLatin1String("nothing ticked")) {
        list.frame.ApplyMultiSelect(true);
        list.tick({});
    }

    EligibilityCache cache;
    QVERIFY(collectEligible(list.frame, recordOperation(op), context).isNull());
    QVERIFY(cache.collect(list.frame, recordOperation(op), context).isNull());
    // A counter-check: with only frameIsSelected changed there is an answer, so the Null above
    // came from that switch and not from the record.
    if (situation == QLatin1String("not selected")) {
        // The same frame, once selected, has the record.
        context.frameIsSelected = true;
        QVERIFY(!collectEligible(list.frame, recordOperation(op), context).isNull());
    }
}

void tst_Eligibility::importIsNeverJudged()
{
    // Records an import adds are no records of the list: the window has no answer for it,
    // whether one record is current or several are ticked.
    ListFixture list;
    Row a;
    a.id = 3;
    list.show(listOf({a}));
    // Confirm has an answer for this record, so the Null for Import below is due to the operation
    // and not to the record.
    QVERIFY(!collectEligible(list.frame, RecordOperation::Confirm, contextFor()).isNull());
    EligibilityCache cache;
    QVERIFY(collectEligible(list.frame, RecordOperation::Import, contextFor()).isNull());
    QVERIFY(cache.collect(list.frame, RecordOperation::Import, contextFor()).isNull());
    list.frame.ApplyMultiSelect(true);
    list.tick({3});
    // The cache has just answered Confirm for these ticks, and that answer must not leak into the
    // one for Import.
    QVERIFY(!cache.collect(list.frame, RecordOperation::Confirm, contextFor()).isNull());
    QVERIFY(collectEligible(list.frame, RecordOperation::Import, contextFor()).isNull());
    QVERIFY(cache.collect(list.frame, RecordOperation::Import, contextFor()).isNull());
    QVERIFY(!operationEnabled(cache, list.frame, RecordOperation::Import, contextFor()));
}

void tst_Eligibility::ticksInTickOrder()
{
    // Three ticked records, two of which may be confirmed: the answer holds those two in tick
    // order and keeps room for all three.
    ListFixture list;
    Row a, b, c, d;
    a.id = 3;
    b.id = 5;
    b.confirmState = 2;
    c.id = 9;
    d.id = 11;
    list.show(listOf({a, b, c, d}));
    list.frame.ApplyVerifyEnabled(true);
    list.frame.ApplyMultiSelect(true);
    // The list order is 3, 5, 9, 11. Ticking 9 before 3 tells tick order from list order, and
    // record 11 stays unticked to show that it is not picked up.
    list.tick({9, 5, 3});
    EligibilityCache cache;
    for (const Variant &answer :
         {collectEligible(list.frame, RecordOperation::Confirm, contextFor()),
          cache.collect(list.frame, RecordOperation::Confirm, contextFor())}) {
        // Element 0 counts the two eligible records, 9 and 3 follow, and 5 drops out because its
        // state is 2. Three ticks and the count make four elements, so the last stays unassigned.
        QCOMPARE(answerText(answer), QStringLiteral("2,9,3,-"));
        QCOMPARE(answer.count(), 4);
    }

    // A ticked key whose record is gone is passed over.
    list.tick({42, 3});
    QCOMPARE(answerText(collectEligible(list.frame, RecordOperation::Delete, contextFor())),
             QStringLiteral("1,3,-"));
    QCOMPARE(answerText(cache.collect(list.frame, RecordOperation::Delete, contextFor())),
             QStringLiteral("1,3,-"));
    // With no eligible record left the answer is Null, not a count of 0 followed by empty room.
    list.tick({42});
    QVERIFY(collectEligible(list.frame, RecordOperation::Delete, contextFor()).isNull());
    QVERIFY(cache.collect(list.frame, RecordOperation::Delete, contextFor()).isNull());

    // Keys of two fields are arrays, found field by field.
    list.frame.SetLookField(QStringLiteral("l_id,L_ZTBH"));
    TVariantList &ticked = *list.frame.SelectedIDs();
    ticked.Clear();
    // Record 11 lies in account set 12 but is ticked with 13, so its key matches no record
    // although the first field does. Four ticks and the count give five elements, of which 9 and 3
    // fill two.
    for (qint64 id : {9, 5, 3, 11})
        ticked.Add(Variant::array({id, id == 11 ? 13 : 12}));
    for (const Variant &answer :
         {collectEligible(list.frame, RecordOperation::Confirm, contextFor()),
          cache.collect(list.frame, RecordOperation::Confirm, contextFor())}) {
        QCOMPARE(answer.count(), 5);
        QCOMPARE(answer.at(0), Variant(2));
        QCOMPARE(answer.at(1), Variant::array({9, 12}));
        QCOMPARE(answer.at(2), Variant::array({3, 12}));
    }
}

// Judging has to look up ticked records all over the list without moving the current record or
// dropping the sort order, since both belong to what the user sees.
void tst_Eligibility::ticksLeaveTheCursor()
{
    ListFixture list;
    QList<Row> rows;
    for (int i = 1; i <= 20; ++i) {
        Row r;
        r.id = 100 - i; // the list is not in key order
        rows << r;
    }
    list.show(listOf(rows));
    QVERIFY(list.dataSet.setSort(QStringLiteral("l_id DESC")));
    // Sorted downwards the keys run 99, 98, 97, 96, 95, 94, so record 6 has key 94, the value
    // checked at the end. The ticked keys 81, 99 and 90 are records 19, 1 and 10, on both sides of
    // it.
    list.dataSet.setRecNo(6);
    list.frame.ApplyMultiSelect(true);
    list.tick({81, 99, 90});
    EligibilityCache cache;
    QCOMPARE(answerText(collectEligible(list.frame, RecordOperation::Edit, contextFor())),
             QStringLiteral("3,81,99,90"));
    QCOMPARE(answerText(cache.collect(list.frame, RecordOperation::Edit, contextFor())),
             QStringLiteral("3,81,99,90"));
    QCOMPARE(list.dataSet.recNo(), 6);
    QCOMPARE(list.dataSet.sort(), QStringLiteral("l_id DESC"));
    QCOMPARE(list.frame.CurrentNodeID(), Variant(94));
}

// Separates two questions: collect lists every ticked record that may be edited, while editEnabled
// also demands that exactly one is ticked.
void tst_Eligibility::editNeedsExactlyOneTick()
{
    ListFixture list;
    Row a, b;
    a.id = 1;
    b.id = 2;
    list.show(listOf({a, b}));
    list.frame.ApplyVerifyEnabled(true);
    EligibilityCache cache;
    QVERIFY(editEnabled(cache, list.frame, contextFor()));

    list.frame.ApplyMultiSelect(true);
    list.tick({1, 2});
    QCOMPARE(answerText(cache.collect(list.frame, RecordOperation::Edit, contextFor())),
             QStringLiteral("2,1,2"));
    // Both records qualify, as the answer "2,1,2" shows, and still the edit is off. Delete accepts
    // several ticks.
    QVERIFY(!editEnabled(cache, list.frame, contextFor()));
    QVERIFY(operationEnabled(cache, list.frame, RecordOperation::Delete, contextFor()));
    list.tick({2});
    QVERIFY(editEnabled(cache, list.frame, contextFor()));

    // One ticked record follows the rule of one record.
    Row confirmed = b;
    confirmed.confirmState = 2;
    // The cache answered for record 2 in state 1 just before; now the record is in state 2 and the
    // earlier answer must not be reused.
    list.show(listOf({a, confirmed}));
    QVERIFY(!editEnabled(cache, list.frame, contextFor()));
}

void tst_Eligibility::openFollowsTicks()
{
    ListFixture list;
    // Nothing has been shown yet, so there is no record to open.
    QVERIFY(!openEnabled(list.frame, true));
    Row a, b;
    a.id = 1;
    b.id = 2;
    list.show(listOf({a, b}));
    QVERIFY(openEnabled(list.frame, true));
    QVERIFY(!openEnabled(list.frame, false));
    list.frame.ApplyMultiSelect(true);
    // No tick() call is needed here: the tick that comes with the mode is the single one required.
    // Two ticks or none switch opening off.
    QVERIFY(openEnabled(list.frame, true));
    list.tick({1, 2});
    QVERIFY(!openEnabled(list.frame, true));
    list.tick({});
    QVERIFY(!openEnabled(list.frame, true));
}

void tst_Eligibility::cachedEqualsUncached()
{
    // A list whose records, ticks, rights, user and verification switch keep changing; after
    // every change the cached answers equal the answers judged afresh.
    QRandomGenerator rng(20261222);
    const auto randomRows = [&rng](int count) {
        QList<Row> rows;
        for (int i = 0; i < count; ++i) {
            Row r;
            // For 60 rows the keys lie between 1 and 180. A key drawn twice is dropped below, so a
            // list can hold fewer rows than asked for.
            r.id = 1 + rng.bounded(3 * count);
            r.book = rng.bounded(8) == 0 ? QString() : QString::number(12 + rng.bounded(4));
            r.confirmState = 1 + rng.bounded(3);
            r.changeFlag = QString::number(rng.bounded(4));
            // Makers are 1001 or 1002, the same two numbers the current user switches between, so
            // own and foreign changes both occur.
            r.maker = QString::number(kUser + rng.bounded(2));
            r.security = rng.bounded(6) == 0 ? QString() : QString::number(rng.bounded(50));
            bool known = false;
            for (const Row &other : std::as_const(rows))
                known = known || other.id == r.id;
            if (!known)
                rows << r;
        }
        return rows;
    };

    ListFixture list;
    list.show(listOf(randomRows(60)));
    list.frame.ApplyVerifyEnabled(true);
    list.frame.ApplyMultiSelect(true);
    std::map<int, int> grants = {{12, 15}, {13, 0}, {14, 1}, {15, 4}};
    EligibilityContext context = contextFor();
    // Captured by reference, so a change to `grants` takes effect without any new context being
    // set, and the cache has to notice it by itself. The map must outlive the context.
    context.bookGrant = [&grants](int book) { return grants[book]; };
    EligibilityCache cache;

    for (int step = 0; step < 400; ++step) {
        // Three of the nine cases change ticks, so ticks change more often than any other input.
        switch (rng.bounded(9)) {
        case 0:
        case 1:
        case 2: { // tick or untick a key, sometimes one that is not in the list
            // Keys reach 200 while records end at 180, so 181 to 200 never match a record.
            const Variant key(qint64(1 + rng.bounded(200)));
            TVariantList &ticked = *list.frame.SelectedIDs();
            const int at = ticked.IndexOf(key);
            if (at >= 0)
                ticked.Delete(at);
            else
                ticked.Add(key);
            break;
        }
        case 3:
            list.show(listOf(randomRows(60)));
            break;
        case 4:
            grants[12 + int(rng.bounded(4))] = int(rng.bounded(16));
            break;
        case 5:
            context.currentUserId = kUser + int(rng.bounded(2));
            break;
        case 6:
            list.frame.ApplyVerifyEnabled(!list.frame.VerifyEnabled());
            break;
        case 7:
            list.dataSet.setSort(rng.bounded(2) ? QStringLiteral("l_qrzt DESC, l_id")
                                                : QStringLiteral("vc_maker"));
            break;
        case 8:
            // The filter can hide ticked records in state 3, which must then be judged alike with
            // and without the cache.
            list.dataSet.setFilter(rng.bounded(2) ? QStringLiteral("l_qrzt <> 3") : QString());
            break;
        }
        for (int op = 0; op < kRecordOperationCount; ++op) {
            const Variant fresh = collectEligible(list.frame, RecordOperation(op), context);
            Variant cached = cache.collect(list.frame, RecordOperation(op), context);
            QCOMPARE(answerText(cached), answerText(fresh));
            // A caller writing into its answer leaves the kept one as it was.
            if (!cached.isNull())
                cached.setAt(0, -1);
            QCOMPARE(answerText(cache.collect(list.frame, RecordOperation(op), context)),
                     answerText(fresh));
        }
    }
}

// Counts the cache's judging rounds: one for each change of ticks, rights, user, verification or
// records, and none while nothing changes.
void tst_Eligibility::cacheJudgesOncePerChange()
{
    ListFixture list;
    QList<Row> rows;
    for (int i = 1; i <= 30; ++i) {
        Row r;
        r.id = i;
        // Spreads the records over account sets 12, 13 and 14. Of the ticked ones only 15 falls
        // into 12 (15 % 3 is 0); 4 and 16 fall into 13, 8 and 23 into 14.
        r.book = QString::number(12 + i % 3);
        rows << r;
    }
    list.show(listOf(rows));
    list.frame.ApplyVerifyEnabled(true);
    list.frame.ApplyMultiSelect(true);
    list.tick({4, 8, 15, 16, 23});
    int grant12 = fixtureGrant(12);
    EligibilityContext context = contextFor();
    context.bookGrant = [&grant12](int book) { return book == 12 ? grant12 : fixtureGrant(book); };
    EligibilityCache cache;

    // Asks for every operation once, as a window refreshing its buttons would. The whole pass may
    // cost one round at most, not one per operation.
    const auto idleRound = [&] {
        for (int op = 0; op < kRecordOperationCount; ++op)
            cache.collect(list.frame, RecordOperation(op), context);
    };
    idleRound();
    QCOMPARE(cache.rounds(), 1);
    idleRound();
    QCOMPARE(cache.rounds(), 1);

    // No record has key 42, so no answer changes, yet the changed tick list costs a round.
    list.frame.SelectedIDs()->Add(Variant(42));
    idleRound();
    QCOMPARE(cache.rounds(), 2);
    grant12 = AccountSetRight::Edit; // record 15 lies in account set 12
    idleRound();
    QCOMPARE(cache.rounds(), 3);
    context.currentUserId = 1002;
    idleRound();
    QCOMPARE(cache.rounds(), 4);
    list.frame.ApplyVerifyEnabled(false);
    idleRound();
    QCOMPARE(cache.rounds(), 5);
    // The rows are equal but the record set is new, and that alone calls for a fresh round.
    list.show(listOf(rows));
    idleRound();
    QCOMPARE(cache.rounds(), 6);
    idleRound();
    QCOMPARE(cache.rounds(), 6);

    // Switching the mode off and on gives a new tick list, never taken for the old one.
    list.frame.ApplyMultiSelect(false);
    list.frame.ApplyMultiSelect(true);
    // The same five keys as at the start. The cache is not asked between the two switches, so the
    // whole sequence costs a single round.
    list.tick({4, 8, 15, 16, 23});
    idleRound();
    QCOMPARE(cache.rounds(), 7);
}

// Runs on a core application without a GUI, which is enough because the frame has no widgets.
QTEST_GUILESS_MAIN(tst_Eligibility)
#include "tst_eligibility.moc"
