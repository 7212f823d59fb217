#pragma once

// What the record list frames meet when they are made, and how a test reads their grid.

#include "framework/ui/tbaselistframe.h"
#include "platform/core/recordset.h"
#include "platform/core/xmlrecordset.h"
#include "platform/testing/scriptedservice.h"
#include "platform/ui/tdbgrideh.h"
#include "service/core/sysparam.h"

#include <QStringList>
#include <QTest>

#include <functional>

/** The host's users as its user dictionary names them: 1001 the maker, 1002 the checker. */
inline QString userDictionaryXml()
{
    TRecordsetBuilder b({{QStringLiteral("VC_KEY"), FieldType::String},
                         {QStringLiteral("VC_NAME"), FieldType::String}});
    for (const auto &[key, name] : {std::pair{"1001", "演示制单员"}, {"1002", "演示复核员"}}) {
        b.addRow();
        b.setText(0, QString::fromLatin1(key));
        b.setText(1, QString::fromUtf8(name));
    }
    return RecordSetToXml(*b.finish());
}

/** Scripts the service a frame meets when it is made: the verification switch ("0" or "1")
    and the user names. */
inline void scriptFrameCreation(ScriptedBusinessService &service, const QString &verify)
{
    ResetEncryptedParamsForTesting();
    service.setDefaultAnswer(QStringLiteral("Get_SysParam"), 0, verify);
    service.setDefaultAnswer(QStringLiteral("Get_SysParam_Encrypt"), 0, QString());
    service.setDefaultAnswer(QStringLiteral("Dict_Items"), 0, userDictionaryXml());
}

/** The scripted service and message boxes of a frame test, scripted for making frames. */
struct RecordFrameScript
{
    explicit RecordFrameScript(const QString &verify) { scriptFrameCreation(service, verify); }
    ScriptedBusinessService service;
    MsgBoxScript boxes;
};

inline QStringList columnTitles(const TDBGridEh *grid)
{
    QStringList titles;
    for (int i = 0; i < grid->ColumnCount(); ++i)
        titles << grid->Column(i)->TitleCaption();
    return titles;
}

/** The text the grid shows for a field in a record, or a text naming the missing column. */
inline QString displayText(const TDBGridEh *grid, const QString &field, int recNo)
{
    for (int i = 0; i < grid->ColumnCount(); ++i) {
        if (grid->Column(i)->FieldName() == field)
            return grid->Column(i)->DisplayText(recNo);
    }
    return QStringLiteral("<no column %1>").arg(field);
}

/** Rows for a frame test run with verification off and on: "verify" ("0" or "1"), the titles
    the verification columns add at the end, and the field the maker column shows. */
inline void addVerificationRows()
{
    QTest::addColumn<QString>("verify");
    QTest::addColumn<QStringList>("extraTitles");
    QTest::addColumn<QString>("makerField");
    QTest::newRow("without verification") << "0" << QStringList() << "vc_maker0";
    QTest::newRow("with verification")
        << "1" << QStringList{QStringLiteral("复核时间"), QStringLiteral("复核人")} << "vc_maker";
}

/**
 * The columns test of a record list frame, run on the rows of addVerificationRows: makes a
 * `Frame` (the service saying verification is on, which the frame must not read for itself)
 * and passes it the row's switch as the window does. Checks what every record list frame has:
 * the column titles in order (`titles`, then the verification titles), the maker column
 * ("修改人") bound to the row's field, the key "l_id", the add action "确认" with icon 5 and no
 * shortcut, and no box. `more` checks the frame's own columns as it is made. With verification, the
 * state column stands in front and stays frozen with the first three; the maker and checker columns
 * are reused. Switching back gives the columns without verification.
 */
template <class Frame>
void checkRecordFrameColumns(const QStringList &titles,
                             const std::function<void(Frame &)> &more = {})
{
    QFETCH(QString, verify);
    QFETCH(QStringList, extraTitles);
    QFETCH(QString, makerField);
    ScriptedBusinessService service;
    MsgBoxScript boxes;
    scriptFrameCreation(service, QStringLiteral("1"));
    Frame frame;
    const TDBGridEh *grid = frame.DBGridEh1;
    const QStringList offTitles = columnTitles(grid);
    QCOMPARE(grid->FrozenCols(), 3);
    if (more)
        more(frame); // the frame's own columns, before any state column stands in front
    const bool on = verify == QLatin1String("1");
    frame.ApplyVerifyEnabled(on);
    const QStringList state = on ? QStringList{QStringLiteral("状态")} : QStringList();
    QCOMPARE(columnTitles(grid), state + titles + extraTitles);
    const int maker = int(titles.indexOf(QStringLiteral("修改人")));
    QVERIFY(maker >= 0);
    QCOMPARE(grid->Column(int(state.size()) + maker)->FieldName(), makerField);
    // The state column stays in place with the other frozen ones.
    QCOMPARE(grid->FrozenCols(), on ? 4 : 3);
    QCOMPARE(frame.LookField(), QStringLiteral("l_id"));
    QCOMPARE(frame.acAdd->text(), QStringLiteral("确认"));
    QCOMPARE(frame.acAdd->ImageIndex(), 5);
    QVERIFY(frame.acAdd->shortcut().isEmpty());
    QVERIFY(boxes.boxes().isEmpty());
    frame.ApplyVerifyEnabled(false);
    QCOMPARE(columnTitles(grid), offTitles);
    QCOMPARE(grid->Column(maker)->FieldName(), QStringLiteral("vc_maker0"));
    QCOMPARE(grid->FrozenCols(), 3);
}
