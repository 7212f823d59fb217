// The import dialog offscreen against a scripted service: the mapping proposed and the saved
// one applied, the preview's states and their filter, the export of the preview, files dropped
// onto the dialog, an external fund resolved once, and the import's one call per file with its
// summary (or nothing sent when the preparation is cancelled).

#include "framework/core/recordkind.h"
#include "import/core/importfile.h"
#include "import/ui/importpreviewmodel.h"
#include "import/ui/timportdialog.h"
#include "platform/core/recordset.h"
#include "platform/core/xmlrecordset.h"
#include "platform/testing/scriptedservice.h"

#include <QComboBox>
#include <QCryptographicHash>
#include <QDropEvent>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

namespace {

/** A record set answer of text fields (numbers for "l_" fields) and rows. */
QString rowsXml(const QStringList &fields, const QList<QStringList> &rows)
{
    std::vector<FieldDef> defs;
    for (const QString &f : fields)
        defs.push_back(
            {f, f.startsWith("l_", Qt::CaseInsensitive) ? FieldType::Integer : FieldType::String});
    TRecordsetBuilder b(defs);
    for (const QStringList &row : rows) {
        b.addRow();
        for (int c = 0; c < row.size(); ++c)
            b.setValue(c, Variant(row[c]));
    }
    return RecordSetToXml(*b.finish());
}

const QStringList LineFields{"vc_sheet", "l_line"};
const QStringList ListFields{"l_id", "l_ztbh", "l_zqnm", "d_hqrq", "en_xnjz"};
const QStringList MappingFields{"vc_source", "vc_header", "vc_mapping", "d_time"};

TRecordKind navKind()
{
    TRecordKind k;
    k.title = "虚拟净值";
    k.importMethod = "Tavrel_Import";
    k.importCaption = "导入";
    return k;
}

// Lines 2 to 7: ready, a NAV that does not read, the first row again, an account set the user
// may not edit, a record already stored, a row imported before.
const QByteArray NavCsv = "账套,证券代码,净值日期,单位净值,份额\n"
                          "A01,000001,2026-12-31,1.0123,1000\n"
                          "A01,000001,2026-12-30,abc,1000\n"
                          "A01,000001,2026-12-31,1.0123,1000\n"
                          "A02,000001,2026-12-31,1.2,1\n"
                          "A01,000002,2026-12-29,1.10,1\n"
                          "A01,000002,2026-12-28,1.3,1\n";

} // namespace

class tst_ImportDialog : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void previewStatesAndFilter_data();
    void previewStatesAndFilter();
    void savedMappingAppliedAtOnce();
    void mappingChangedPerColumn();
    void exportedPreview();
    void droppedFiles();
    void unknownFundResolvedOnce();
    void importSendsEachFileOnceAndSumsUp();
    void cancelledImportSendsNothing();

private:
    QString write(const QString &name, const QByteArray &bytes)
    {
        const QString path = m_dir->filePath(name);
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
            return {};
        return path;
    }
    std::unique_ptr<TImportDialog> openDialog(const QStringList &files = {})
    {
        auto d = std::make_unique<TImportDialog>(TImportKind::Tavrel, navKind());
        if (!d->Prepare())
            return nullptr;
        d->AddFiles(files);
        return d;
    }
    static QList<int> shownLines(const TImportPreviewModel &m)
    {
        QList<int> lines;
        for (int i = 0; i < m.shownCount(); ++i)
            lines.append(m.shownRow(i).row.line);
        return lines;
    }

    std::unique_ptr<ScriptedBusinessService> m_service;
    std::unique_ptr<MsgBoxScript> m_boxes;
    std::unique_ptr<QTemporaryDir> m_dir;
};

void tst_ImportDialog::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_service = std::make_unique<ScriptedBusinessService>();
    m_boxes = std::make_unique<MsgBoxScript>();
    ScriptedBusinessService &s = *m_service;
    s.setDefaultAnswer("Book_List", 0,
                       rowsXml({"L_ID", "VC_CODE", "VC_NAME", "L_SJZT", "VC_ZTLX", "L_GRANT"},
                               {{"101", "A01", "稳健一号", "0", "1", "15"},
                                {"102", "A02", "稳健二号", "0", "1", "4"}}));
    s.setDefaultAnswer("Stock_List", 0,
                       rowsXml({"l_zqnm", "vc_zqdm", "vc_zqjc"},
                               {{"1", "000001", "证券一"}, {"2", "000002", "证券二"}}));
    s.setDefaultAnswer(
        "Sys_FundMapList", 0,
        rowsXml({"vc_wbjjzh", "vc_wbjjdm", "l_ztbh", "l_zqnm"}, {{"WB900", "OF900", "101", "2"}}));
    s.setDefaultAnswer("Sys_ImportMappingList", 0, rowsXml(MappingFields, {}));
    s.setDefaultAnswer("Sys_ImportedLines", 0, rowsXml(LineFields, {}));
    s.setDefaultAnswer("Tavrel_list", 0, rowsXml(ListFields, {}));
    s.setDefaultAnswer("Sys_ImportMappingSave", 0);
    s.setDefaultAnswer("Sys_FundMapSave", 0);
}

void tst_ImportDialog::cleanup()
{
    m_boxes.reset();
    m_service.reset();
    m_dir.reset();
}

void tst_ImportDialog::previewStatesAndFilter_data()
{
    QTest::addColumn<int>("filter"); // -1 all
    QTest::addColumn<QList<int>>("lines");
    QTest::addColumn<QString>("firstReason");
    QTest::newRow("all") << -1 << QList<int>{2, 3, 4, 5, 6, 7} << QString();
    QTest::newRow("ready") << int(TImportRowState::Ready) << QList<int>{2} << QString();
    QTest::newRow("error") << int(TImportRowState::Error) << QList<int>{3, 5}
                           << QString("虚拟净值：“abc”不是数值");
    QTest::newRow("duplicate") << int(TImportRowState::Duplicate) << QList<int>{4, 6}
                               << QString("与第 2 行重复（数值相同）");
    QTest::newRow("imported") << int(TImportRowState::AlreadyImported) << QList<int>{7}
                              << QString("本文件的这一行已导入过");
}

// Every row with its state: the file's own repeat, the stored record (asked for the account
// sets and dates of the rows) and the line the service says came in before.
void tst_ImportDialog::previewStatesAndFilter()
{
    QFETCH(int, filter);
    QFETCH(QList<int>, lines);
    QFETCH(QString, firstReason);
    m_service->setDefaultAnswer("Sys_ImportedLines", 0, rowsXml(LineFields, {{"", "7"}}));
    m_service->setDefaultAnswer("Tavrel_list", 0,
                                rowsXml(ListFields, {{"9", "101", "2", "2026-12-29", "1.1"}}));
    const auto d = openDialog({write("净值.csv", NavCsv)});
    QVERIFY(d);
    QVERIFY2(m_boxes->boxes().isEmpty(), qPrintable(m_boxes->texts().join('\n')));
    auto *state = d->findChild<QComboBox *>("cbState");
    state->setCurrentIndex(state->findData(filter));
    const TImportPreviewModel &m = *d->PreviewModel();
    QCOMPARE(shownLines(m), lines);
    if (!firstReason.isEmpty())
        QCOMPARE(m.shownRow(0).row.reason, firstReason);
    // The grid shows the file's cells; the counts are of every row.
    QCOMPARE(m.data(m.index(0, 4), Qt::DisplayRole).toString(), QString::number(lines[0]));
    QCOMPARE(d->findChild<QLabel *>("lbCounts")->text(),
             QString("共 6 行：可导入 1，错误 2，重复 2，已导入 1"));
    if (filter == int(TImportRowState::Duplicate))
        QCOMPARE(m.shownRow(1).row.reason, QString("已有同一账套、证券和日期的记录（数值相同）"));

    // The file's hash was asked for, and the stored records of its account sets and dates.
    const auto asked = m_service->callsOf("Sys_ImportedLines");
    QCOMPARE(asked.size(), 1);
    const QString sha = QCryptographicHash::hash(NavCsv, QCryptographicHash::Sha256).toHex();
    QVERIFY2(asked[0].params.contains("<vc_sha256>" + sha + "</vc_sha256>"),
             qPrintable(asked[0].params));
    const auto list = m_service->callsOf("Tavrel_list");
    QVERIFY(!list.isEmpty());
    QVERIFY2(list.last().params.contains("<FundID>101</FundID>"), qPrintable(list.last().params));
    QVERIFY(list.last().params.contains("<begindate>2026-12-29</begindate>"));
    QVERIFY(list.last().params.contains("<enddate>2026-12-31</enddate>"));
}

// A sender's layout saved once maps a later file of the same headers at once; the save sends
// the headers and the mapping of the part shown.
void tst_ImportDialog::savedMappingAppliedAtOnce()
{
    const QByteArray csv = "组合,产品,估值日,NAV值\n"
                           "A01,000001,2026-12-31,1.5\n";
    // Nothing in these headers names a field: without the saved mapping nothing is mapped.
    {
        const auto d = openDialog({write("a.csv", csv)});
        QVERIFY(d);
        QCOMPARE(d->PreviewModel()->count(TImportRowState::Ready), 0);
        QCOMPARE(d->findChild<QComboBox *>("cbField0")->currentData().toString(), QString());
        d->MapColumn(0, "l_ztbh");
        d->MapColumn(1, "vc_zqdm");
        d->MapColumn(2, "d_hqrq");
        d->MapColumn(3, "en_xnjz");
        QCOMPARE(d->PreviewModel()->count(TImportRowState::Ready), 1);
        d->findChild<QComboBox *>("cbSource")->setCurrentText(" 某管理人 ");
        d->SaveMapping();
        const auto saved = m_service->callsOf("Sys_ImportMappingSave");
        QCOMPARE(saved.size(), 1);
        QVERIFY(saved[0].params.contains("<vc_kind>tavrel</vc_kind>"));
        QVERIFY(saved[0].params.contains("<vc_source>某管理人</vc_source>"));
        QVERIFY(saved[0].params.contains("<vc_header>组合\t产品\t估值日\tNAV值</vc_header>"));
    }
    const QString json = QString::fromUtf8(
        R"({"columns":{"组合":"l_ztbh","产品":"vc_zqdm","估值日":"d_hqrq","NAV值":"en_xnjz"}})");
    m_service->setDefaultAnswer(
        "Sys_ImportMappingList", 0,
        rowsXml(MappingFields, {{"别的来源", "x", R"({"columns":{"账号":"vc_wbjjzh"}})", ""},
                                {"某管理人", "", json, ""}}));
    // Below a title line: the saved headers are found on the row they stand on.
    const auto d = openDialog(
        {write("b.csv", "某管理人 净值表,,,\n" + csv + "A01,000002,2026-12-30,1.6\n")});
    QVERIFY(d);
    QCOMPARE(d->findChild<QSpinBox *>("edtHeaderRow")->value(), 2);
    QCOMPARE(d->PreviewModel()->count(TImportRowState::Ready), 2);
    QCOMPARE(d->findChild<QComboBox *>("cbSource")->currentText(), QString("某管理人"));
    QCOMPARE(d->findChild<QComboBox *>("cbField3")->currentData().toString(), QString("en_xnjz"));
}

// A field goes to one column: mapping it elsewhere takes it from the first; unmapping a
// required field makes every row an error.
void tst_ImportDialog::mappingChangedPerColumn()
{
    const auto d = openDialog({write("净值.csv", NavCsv)});
    QVERIFY(d);
    auto *table = d->findChild<QTableWidget *>("tbMapping");
    QCOMPARE(table->rowCount(), 5);
    QCOMPARE(table->item(1, 1)->text(), QString("证券代码"));
    QCOMPARE(table->item(3, 2)->text(), QString("1.0123"));
    QCOMPARE(d->findChild<QComboBox *>("cbField3")->currentData().toString(), QString("en_xnjz"));
    d->MapColumn(4, "en_xnjz");
    QCOMPARE(d->findChild<QComboBox *>("cbField3")->currentData().toString(), QString());
    QCOMPARE(d->findChild<QComboBox *>("cbField4")->currentData().toString(), QString("en_xnjz"));
    // Shares as NAV: line 2 reads 1000, line 3 (abc) now reads too.
    QCOMPARE(d->PreviewModel()->rows()[1].row.state, TImportRowState::Ready);
    d->MapColumn(4, QString());
    QCOMPARE(d->PreviewModel()->count(TImportRowState::Error), 6);
    QCOMPARE(d->PreviewModel()->rows()[0].row.reason, QString("虚拟净值不能为空"));
}

// The preview exported is what the filter shows, with the grid's titles, read back by the
// import's own reader.
void tst_ImportDialog::exportedPreview()
{
    const auto d = openDialog({write("净值.csv", NavCsv)});
    QVERIFY(d);
    auto *state = d->findChild<QComboBox *>("cbState");
    state->setCurrentIndex(state->findData(int(TImportRowState::Error)));
    const QString target = m_dir->filePath("预览");
    QString suggested;
    d->ChooseExportFile = [&](QWidget *, const QString &s) {
        suggested = s;
        return target;
    };
    d->ExportPreview();
    QVERIFY(suggested.endsWith("导入预览.xlsx"));
    Result<TImportFile> read = readImportPath(target + ".xlsx");
    QVERIFY2(read.ok(), qPrintable(read.error()));
    const TImportSheet &sheet = read.value().sources[0].sheets[0];
    QCOMPARE(sheet.name(), QString("导入预览"));
    QCOMPARE(sheet.rowCount(), 3);
    QStringList header;
    for (int c = 0; c < 9; ++c)
        header << sheet.cell(0, c).text.toString();
    QCOMPARE(header, (QStringList{"状态", "说明", "文件", "工作表", "行号", "账套编号", "行情日期",
                                  "证券代码", "虚拟净值"}));
    QCOMPARE(sheet.cell(1, 0).text.toString(), QString("错误"));
    QCOMPARE(sheet.cell(1, 1).text.toString(), QString("虚拟净值：“abc”不是数值"));
    QCOMPARE(sheet.cell(1, 2).text.toString(), QString("净值.csv"));
    QCOMPARE(sheet.cell(1, 4).text.toString(), QString("3"));
    QCOMPARE(sheet.cell(2, 1).text.toString(), QString("您没有账套 102 的修改权限"));
    QCOMPARE(sheet.cell(2, 5).text.toString(), QString("A02"));
    // The owner's alone, as every export: read and write for the user, nothing for the others.
    QCOMPARE(int(QFile::permissions(target + ".xlsx") & 0x0777), 0x0600);
}

// Files dropped onto the dialog are read and added; one that does not read says why.
void tst_ImportDialog::droppedFiles()
{
    const auto d = openDialog();
    QVERIFY(d);
    QCOMPARE(d->PreviewModel()->rows().size(), size_t(0));
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(write("净值.csv", NavCsv)),
                  QUrl::fromLocalFile(write("坏.xlsx", "not a zip"))});
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(d.get(), &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(d.get(), &drop);
    QCOMPARE(d->PreviewModel()->rows().size(), size_t(6));
    QCOMPARE(m_boxes->boxes().size(), 1);
    QVERIFY2(m_boxes->boxes()[0].text.contains("坏.xlsx"), qPrintable(m_boxes->texts()[0]));
    QCOMPARE(d->findChild<QComboBox *>("cbSheet")->count(), 1);
}

// An unknown external fund is resolved by choosing once: the service keeps it and the rows
// of that fund are ready.
void tst_ImportDialog::unknownFundResolvedOnce()
{
    const QByteArray csv = "基金账号,基金代码,净值日期,单位净值\n"
                           "WB900,OF900,2026-12-31,1.5\n"
                           "WB777,OF777,2026-12-31,1.6\n"
                           "WB777,OF777,2026-12-30,1.7\n";
    const auto d = openDialog({write("f.csv", csv)});
    QVERIFY(d);
    const TImportPreviewModel &m = *d->PreviewModel();
    QCOMPARE(m.rows()[0].row.state, TImportRowState::Ready); // resolved before
    QCOMPARE(m.rows()[1].row.state, TImportRowState::Error);
    auto *resolve = d->findChild<QPushButton *>("btnResolve");
    auto *grid = d->findChild<QTableView *>("gridPreview");
    grid->setCurrentIndex(m.index(0, 0));
    QVERIFY(!resolve->isEnabled());
    grid->setCurrentIndex(m.index(2, 0));
    QVERIFY(resolve->isEnabled());
    QString askedFund;
    d->ChooseResolution = [&](QWidget *, const QString &fund) {
        askedFund = fund;
        return std::optional<std::pair<qint64, qint64>>({101, 1});
    };
    d->ResolveCurrentRow();
    QCOMPARE(askedFund, QString("WB777\tOF777"));
    const auto saved = m_service->callsOf("Sys_FundMapSave");
    QCOMPARE(saved.size(), 1);
    QCOMPARE(saved[0].params, QString("<Params><vc_wbjjzh>WB777</vc_wbjjzh><vc_wbjjdm>OF777"
                                      "</vc_wbjjdm><l_ztbh>101</l_ztbh><l_zqnm>1</l_zqnm>"
                                      "</Params>"));
    QCOMPARE(m.count(TImportRowState::Ready), 3);
    QCOMPARE(m.rows()[2].row.value("l_zqnm"), QString("1"));

    // A refusal of the service leaves the rows as they were.
    m_service->addAnswer("Sys_FundMapSave", -1, {}, "您没有账套 102 的修改权限");
    d->AddFiles({write("g.csv", "基金账号,基金代码,净值日期,单位净值\nWB1,OF1,2026-12-31,1\n")});
    grid->setCurrentIndex(m.index(3, 0));
    d->ResolveCurrentRow();
    QCOMPARE(m.rows()[3].row.state, TImportRowState::Error);
    QCOMPARE(m_boxes->texts().last(), QString("您没有账套 102 的修改权限|导入|48"));
}

// One call per file with its source and only its ready rows; the summary counts what was
// added, skipped (already imported or duplicate) and refused.
void tst_ImportDialog::importSendsEachFileOnceAndSumsUp()
{
    m_service->setDefaultAnswer("Sys_ImportedLines", 0, rowsXml(LineFields, {{"", "7"}}));
    m_service->addAnswer("Tavrel_Import", 0, "2,0");
    m_service->addAnswer("Tavrel_Import", -1, {}, "第 2 行：证券 1 不存在");
    const auto d
        = openDialog({write("净值.csv", NavCsv), write("二.csv", "账套,证券代码,净值日期,单位净值\n"
                                                                 "A01,000001,2026-11-30,1.2\n")});
    QVERIFY(d);
    d->Import();
    const auto calls = m_service->callsOf("Tavrel_Import");
    QCOMPARE(calls.size(), 2);
    const QString sha = QCryptographicHash::hash(NavCsv, QCryptographicHash::Sha256).toHex();
    QVERIFY2(calls[0].params.startsWith("<Params><vc_wjmc>净值.csv</vc_wjmc><vc_glyjbh></vc_glyjbh>"
                                        "<vc_sha256>"
                                        + sha + "</vc_sha256><rows>"),
             qPrintable(calls[0].params));
    const QString rows = calls[0].params.section("<rows>", 1).section("</rows>", 0, 0);
    const QJsonArray sent = QJsonDocument::fromJson(rows.toUtf8()).array();
    QCOMPARE(sent.size(), 2); // lines 2 and 6: no record is stored in this test
    QCOMPARE(sent[0].toObject().value("l_line").toString(), QString("2"));
    QCOMPARE(sent[1].toObject().value("l_line").toString(), QString("6"));
    QCOMPARE(sent[1].toObject().value("en_xnjz").toString(), QString("1.1"));
    QCOMPARE(sent[0].toObject().value("en_xnjz").toString(), QString("1.0123"));
    QCOMPARE(sent[0].toObject().value("l_ztbh").toString(), QString("101"));
    QVERIFY(calls[1].params.contains("<vc_wjmc>二.csv</vc_wjmc>"));
    // The second file's batch was refused: its message, then the summary.
    QCOMPARE(m_boxes->texts(),
             (QStringList{"第 2 行：证券 1 不存在|导入|48",
                          "新增 2 条\n跳过 2 条（已导入 1 条，重复 1 条）\n拒绝 3 条|导入|64"}));
    QCOMPARE(d->AddedRows(), 2);
    QCOMPARE(d->result(), int(QDialog::Accepted));
}

// More than 2,000 rows show their progress; a cancel before the call sends nothing.
void tst_ImportDialog::cancelledImportSendsNothing()
{
    QByteArray csv = "账套,证券代码,净值日期,单位净值\n";
    QDate day(2020, 1, 1);
    for (int i = 0; i <= ImportProgressThreshold; ++i)
        csv += "A01,000001," + day.addDays(i).toString(Qt::ISODate).toLatin1() + ",1.5\n";
    const auto d = openDialog({write("长.csv", csv)});
    QVERIFY(d);
    QCOMPARE(d->PreviewModel()->count(TImportRowState::Ready), ImportProgressThreshold + 1);
    QList<int> steps;
    d->CancelAsked = [&](int done, int total) {
        steps.append(done);
        return done >= 1000 && total == ImportProgressThreshold + 1;
    };
    d->Import();
    QCOMPARE(steps, (QList<int>{500, 1000}));
    QVERIFY(m_service->callsOf("Tavrel_Import").isEmpty());
    QCOMPARE(m_boxes->texts(), QStringList{"导入已取消，没有导入任何记录|导入|64"});
    QCOMPARE(d->AddedRows(), 0);
}

QTEST_MAIN(tst_ImportDialog)
#include "tst_importdialog.moc"
