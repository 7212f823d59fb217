// A record's history as the dialog shows it: the words of each entry, its user, and the values
// that changed against the version before.

#include "framework/core/recordhistory.h"

#include <QTest>

namespace {

// The fields to show, each with its caption. l_qrzt and l_xgbz hold number codes that come out as
// words, while the other two come out as values.
const QList<THistoryValue> Shown = {
    {"en_xnjz", "虚拟净值"}, {"d_hqrq", "行情日期"}, {"l_qrzt", "确认状态"}, {"l_xgbz", "待复核"}};

// One logged entry as the test writes it. A null pointer leaves the field unset in the record set,
// which is different from setting an empty text.
struct LogRow
{
    const char *action;
    const char *user;
    const char *name; // Null for a user no longer known
    const char *note;
    const char *values; // JSON, or Null
};

// Builds the record set that HistoryEntries reads, one record per row and in the order given. That
// order is the history, oldest first, since each entry is compared with earlier ones.
TRecordsetPtr answer(const QList<LogRow> &rows)
{
    std::vector<FieldDef> fields;
    // The setText calls below address these fields by position, 0 to 6, so a change of order here
    // must be made there as well.
    for (const char *name :
         {"vc_action", "d_time", "vc_user", "vc_username", "vc_reason", "vc_note", "vc_values"}) {
        FieldDef f;
        f.name = QLatin1String(name);
        fields.push_back(f);
    }
    TRecordsetBuilder b(fields);
    int minute = 0;
    for (const LogRow &r : rows) {
        b.addRow();
        b.setText(0, QString::fromLatin1(r.action));
        // Each row is one minute later than the one before: 09:00, 09:01 and so on, padded to two
        // digits. The minute is not carried into the hour, so a list must stay within 60 rows.
        b.setText(1, QStringLiteral("2026-12-21T09:%1:00").arg(minute++, 2, 10, QLatin1Char('0')));
        b.setText(2, QString::fromLatin1(r.user));
        if (r.name)
            b.setText(3, QString::fromUtf8(r.name));
        // Only an undo carries a reason here, so the other entries show that an unset reason reads
        // as empty text.
        if (qstrcmp(r.action, "undo") == 0)
            b.setText(4, QStringLiteral("数据错误"));
        if (r.note)
            b.setText(5, QString::fromUtf8(r.note));
        if (r.values)
            b.setText(6, QString::fromUtf8(r.values));
    }
    return b.finish();
}

} // namespace

class tst_RecordHistoryEntries : public QObject
{
    Q_OBJECT

private slots:
    void changedAgainstTheVersionBefore();
    void eventNames_data();
    void eventNames();
    void valueTexts_data();
    void valueTexts();
};

// Entries without values (an old entry, the undo of an addition) are skipped when comparing.
void tst_RecordHistoryEntries::changedAgainstTheVersionBefore()
{
    // Five versions of one record: the import, a pending edit, an old edit logged without values,
    // the undo of an edit, and a verification that discards. The third also has no user name, so
    // one row covers both gaps.
    const QList<THistoryEntry> entries = HistoryEntries(
        answer({
            {"import", "1001", "张三", "文件 a.xlsx，工作表“净值”第 7 行",
             R"({"en_xnjz":"1.000007919","d_hqrq":"2026-12-18","l_qrzt":1,"l_xgbz":0})"},
            {"edit-pending", "1001", "张三", nullptr,
             R"({"en_xnjz":"1.2345","d_hqrq":"2026-12-18","l_qrzt":1,"l_xgbz":2})"},
            {"edit", "1009", nullptr, nullptr, nullptr},
            {"undo", "1002", "李四", "修改",
             R"({"en_xnjz":"1.000007919","d_hqrq":"2026-12-18","l_qrzt":1,"l_xgbz":0})"},
            {"verify-discard", "1002", "李四", "1001",
             R"({"en_xnjz":"1.000007919","d_hqrq":"2026-12-18","l_qrzt":3,"l_xgbz":0})"},
        }),
        Shown);
    QCOMPARE(entries.size(), 5);
    QStringList events, users, reasons, notes, times;
    for (const THistoryEntry &e : entries) {
        events << e.event;
        users << e.user;
        reasons << e.reason;
        notes << e.note;
        times << e.time;
    }
    // The names come from action and note together: "edit-pending" gets the pending suffix, and
    // the undo takes the word 修改 from its note.
    QCOMPARE(events,
             QStringList({"导入", "修改（待复核）", "修改", "撤销修改", "复核通过（弃用）"}));
    // A known user reads as name and code in full-width brackets. Where the name is null the code
    // stands alone, as for 1009.
    QCOMPARE(users,
             QStringList({"张三（1001）", "张三（1001）", "1009", "李四（1002）", "李四（1002）"}));
    QCOMPARE(reasons, QStringList({"", "", "", "数据错误", ""}));
    // The undo's note is in its name; the others keep theirs.
    QCOMPARE(notes, QStringList({"文件 a.xlsx，工作表“净值”第 7 行", "", "", "", "1001"}));
    // The T between date and time is replaced by a blank.
    QCOMPARE(times[0], QString("2026-12-21 09:00:00"));
    // The first entry has no version before it, so nothing counts as changed, although it has
    // values.
    QVERIFY(entries[0].changed.isEmpty());
    // The amount went from 1.000007919 to 1.2345 and l_xgbz from 0 to 2; the date and l_qrzt are
    // equal in both versions.
    QCOMPARE(entries[1].changed, QSet<QString>({"en_xnjz", "l_xgbz"}));
    QVERIFY(entries[2].values.isEmpty());
    QVERIFY(entries[2].changed.isEmpty());
    // The entry before has no values, so the undo is compared with entry 1: the amount goes back
    // to 1.000007919 and l_xgbz from 2 to 0. Comparing with the empty entry would mark all four
    // fields.
    QCOMPARE(entries[3].changed, QSet<QString>({"en_xnjz", "l_xgbz"}));
    // Only l_qrzt differs from the undo, 1 against 3.
    QCOMPARE(entries[4].changed, QSet<QString>({"l_qrzt"}));
    // Values are kept as display words, not codes: 3 in l_qrzt reads 弃用 and 2 in l_xgbz reads 修改,
    // while 0 in l_xgbz reads as empty text.
    QCOMPARE(entries[4].values.value("l_qrzt"), QString("弃用"));
    QCOMPARE(entries[1].values.value("l_xgbz"), QString("修改"));
    QCOMPARE(entries[0].values.value("l_xgbz"), QString());
}

void tst_RecordHistoryEntries::eventNames_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("note");
    QTest::addColumn<QString>("name");
    QTest::newRow("pending deletion") << "delete-pending"
                                      << ""
                                      << "申请删除（待复核）";
    // The note of a verification holds a user code and must not get into the name. Only an undo
    // uses its note, as the rows further down show.
    QTest::newRow("deletion verified") << "verify-delete"
                                       << "1001"
                                       << "复核删除";
    QTest::newRow("confirm") << "confirm"
                             << "覆盖估值价 1.15"
                             << "确认";
    QTest::newRow("discard") << "discard"
                             << ""
                             << "确认（弃用）";
    QTest::newRow("verified") << "verify-confirm"
                              << "1001"
                              << "复核通过";
    // The name is 撤销 followed by the note, here 新增. With an empty note the prefix stands alone.
    QTest::newRow("undo of an addition") << "undo"
                                         << "新增"
                                         << "撤销新增";
    QTest::newRow("undo without note") << "undo"
                                       << ""
                                       << "撤销";
    // An action without a name of its own is shown as logged, so an entry does not lose its label.
    QTest::newRow("unknown action") << "repair"
                                    << ""
                                    << "repair";
}

void tst_RecordHistoryEntries::eventNames()
{
    QFETCH(QString, action);
    QFETCH(QString, note);
    QFETCH(QString, name);
    QCOMPARE(HistoryEventName(action, note), name);
}

void tst_RecordHistoryEntries::valueTexts_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("confirmed") << "l_qrzt"
                               << "2"
                               << "确认成功";
    // A code without a word is returned as it came, so 7 stays 7.
    QTest::newRow("state out of range") << "l_qrzt"
                                        << "7"
                                        << "7";
    // The field name is matched ignoring case, and the meaning of a code depends on the field: 2
    // is one thing in l_qrzt and another in l_jylx.
    QTest::newRow("pending deletion") << "L_XGBZ"
                                      << "3"
                                      << "删除";
    QTest::newRow("nothing pending") << "l_xgbz"
                                     << "0"
                                     << "";
    QTest::newRow("redemption") << "l_jylx"
                                << "2"
                                << "赎回";
    // A date field drops everything from the T on, even when the time is midnight.
    QTest::newRow("date with a time") << "d_hqrq"
                                      << "2026-12-18T00:00:00"
                                      << "2026-12-18";
    // Amounts pass through as text, with no rounding or added digits.
    QTest::newRow("amount as logged") << "en_xnjz"
                                      << "1.2345"
                                      << "1.2345";
}

void tst_RecordHistoryEntries::valueTexts()
{
    QFETCH(QString, field);
    QFETCH(QString, value);
    QFETCH(QString, text);
    QCOMPARE(HistoryValueText(field, value), text);
}

QTEST_GUILESS_MAIN(tst_RecordHistoryEntries)
#include "tst_historyentries.moc"
