#include "gridfixture.h"
#include "scriptedservice.h"
#include "trepactions.h"

#include <QApplication>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>
#include <QXmlStreamReader>
#include <QTest>

namespace {

QByteArray zipEntry(const QString &file, const QString &entry)
{
    QProcess unzip;
    unzip.start(QStringLiteral("unzip"), {QStringLiteral("-p"), file, entry});
    if (!unzip.waitForFinished(10000) || unzip.exitCode() != 0)
        return {};
    return unzip.readAllStandardOutput();
}

struct Cell
{
    QString type; // "s" shared string, "b" boolean, "" number
    QString value;
    int style = 0;
};

// What an .xlsx file holds, as far as the tests look: cells by reference, their styles, the
// frozen pane, the merged title and the auto filter.
struct Sheet
{
    QHash<QString, Cell> cells;
    QStringList strings;
    QList<bool> boldStyles;
    QStringList styleFormats;
    QString pane; // "xSplit,ySplit"
    QStringList merges;
    QString autoFilter;
    QString sheetName;

    QString text(const QString &ref) const
    {
        const Cell c = cells.value(ref);
        return c.type == u"s" ? strings.value(c.value.toInt()) : c.value;
    }
    bool bold(const QString &ref) const { return boldStyles.value(cells.value(ref).style); }
    QString format(const QString &ref) const { return styleFormats.value(cells.value(ref).style); }
};

Sheet readSheet(const QString &file)
{
    Sheet sheet;
    QXmlStreamReader strings(zipEntry(file, QStringLiteral("xl/sharedStrings.xml")));
    while (!strings.atEnd()) {
        if (strings.readNext() == QXmlStreamReader::StartElement && strings.name() == u"t")
            sheet.strings << strings.readElementText();
    }
    QXmlStreamReader styles(zipEntry(file, QStringLiteral("xl/styles.xml")));
    QHash<int, QString> numFmts{{0, QStringLiteral("General")}, {14, QStringLiteral("m/d/yyyy")}};
    QList<bool> fontBold;
    bool inFonts = false;
    bool inXfs = false;
    while (!styles.atEnd()) {
        const auto token = styles.readNext();
        const auto name = styles.name();
        const QXmlStreamAttributes a = styles.attributes();
        if (token == QXmlStreamReader::StartElement) {
            if (name == u"numFmt")
                numFmts.insert(a.value(QLatin1String("numFmtId")).toInt(),
                               a.value(QLatin1String("formatCode")).toString());
            else if (name == u"fonts")
                inFonts = true;
            else if (name == u"cellXfs")
                inXfs = true;
            else if (name == u"font" && inFonts)
                fontBold << false;
            else if (name == u"b" && inFonts)
                fontBold.last() = true;
            else if (name == u"xf" && inXfs) {
                sheet.boldStyles << fontBold.value(a.value(QLatin1String("fontId")).toInt());
                sheet.styleFormats << numFmts.value(a.value(QLatin1String("numFmtId")).toInt());
            }
        } else if (token == QXmlStreamReader::EndElement) {
            if (name == u"fonts")
                inFonts = false;
            else if (name == u"cellXfs")
                inXfs = false;
        }
    }
    QXmlStreamReader book(zipEntry(file, QStringLiteral("xl/workbook.xml")));
    while (!book.atEnd()) {
        if (book.readNext() == QXmlStreamReader::StartElement && book.name() == u"sheet")
            sheet.sheetName = book.attributes().value(QLatin1String("name")).toString();
    }
    QXmlStreamReader xml(zipEntry(file, QStringLiteral("xl/worksheets/sheet1.xml")));
    QString ref;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        const QXmlStreamAttributes a = xml.attributes();
        if (xml.name() == u"c") {
            ref = a.value(QLatin1String("r")).toString();
            sheet.cells[ref] = Cell{a.value(QLatin1String("t")).toString(), QString(),
                                    a.value(QLatin1String("s")).toInt()};
        } else if (xml.name() == u"v") {
            sheet.cells[ref].value = xml.readElementText();
        } else if (xml.name() == u"pane") {
            sheet.pane = a.value(QLatin1String("xSplit")).toString() + u','
                         + a.value(QLatin1String("ySplit")).toString();
        } else if (xml.name() == u"mergeCell") {
            sheet.merges << a.value(QLatin1String("ref")).toString();
        } else if (xml.name() == u"autoFilter") {
            sheet.autoFilter = a.value(QLatin1String("ref")).toString();
        }
    }
    return sheet;
}

} // namespace

class tst_RepActions : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void hints();
    void excelNumberFormats_data();
    void excelNumberFormats();
    void printsToPdf();
    void fittingToThePageWidth();
    void previewCarriesTheTitle();
    void exportsTheGridAsShown();
    void exportWithoutChoiceWritesNothing();
    void exportFailureIsShown();

private:
    QWidget *frame = nullptr;
    TDBGridEh *grid = nullptr;
    TADODataSet *ds = nullptr;
    TDataSource *source = nullptr;
};

void tst_RepActions::init()
{
    frame = new QWidget;
    auto *layout = new QVBoxLayout(frame);
    grid = new TDBGridEh(frame);
    grid->setObjectName(QStringLiteral("DBGridEh1"));
    layout->addWidget(grid);
    ds = new TADODataSet(frame);
    source = new TDataSource(frame);
    ds->setDisplayFormat(QStringLiteral("en_amount"), QStringLiteral(",##0.00"));
    ds->setRecordset(securities({{1, "000600", "甲", 1234.5, 2, true},
                                 {2, "600001", "乙", -3, 1, false},
                                 {3, "000001", "丙", 0, 3, false}}));
    source->setDataSet(ds);
    declareColumns(*grid);
    grid->setDataSource(source);
    frame->resize(600, 300);
}

void tst_RepActions::cleanup()
{
    delete frame;
    frame = nullptr;
}

void tst_RepActions::hints()
{
    TRepPrintAction print;
    print.setHint(QStringLiteral("打印|打印预览"));
    QCOMPARE(print.toolTip(), QStringLiteral("打印"));
    QCOMPARE(print.statusTip(), QStringLiteral("打印预览"));
    print.setHint(QStringLiteral("导出"));
    QCOMPARE(print.toolTip(), QStringLiteral("导出"));
    QCOMPARE(print.statusTip(), QStringLiteral("导出"));
}

void tst_RepActions::excelNumberFormats_data()
{
    QTest::addColumn<QString>("display");
    QTest::addColumn<QString>("excel");
    QTest::newRow("none") << ""
                          << "General";
    QTest::newRow("groups and two decimals") << ",##0.00"
                                             << "#,##0.00";
    QTest::newRow("optional decimals") << ",##0.00##########"
                                       << "#,##0.00##########";
    QTest::newRow("only optional decimals") << ",##0.####"
                                            << "#,##0.####";
    QTest::newRow("no groups") << "0.000"
                               << "0.000";
    QTest::newRow("negative section") << ",0.000000000;-,0.000000000"
                                      << "#,##0.000000000;-#,##0.000000000";
    QTest::newRow("literal text") << "0.00元"
                                  << "0.00\"元\"";
}

void tst_RepActions::excelNumberFormats()
{
    QFETCH(QString, display);
    QFETCH(QString, excel);
    QCOMPARE(ExcelNumberFormat(display), excel);
}

void tst_RepActions::printsToPdf()
{
    ds->setRecordset(manySecurities(200));
    TRepPrintAction print;
    print.setTarget(frame);
    print.setTitle(QStringLiteral("虚拟净值"));
    QTemporaryDir dir;
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(dir.filePath(QStringLiteral("grid.pdf")));
    const QList<TPrintPage> pages = print.Pages(&printer);
    QVERIFY(pages.size() > 1);
    int next = 1;
    for (const TPrintPage &page : pages) {
        QCOMPARE(page.firstRecNo, next);
        QVERIFY(page.lastRecNo >= page.firstRecNo);
        next = page.lastRecNo + 1;
    }
    QCOMPARE(next, 201);
    QVERIFY(print.Print(&printer));
    QFile pdf(printer.outputFileName());
    QVERIFY(pdf.open(QIODevice::ReadOnly));
    const QByteArray bytes = pdf.readAll();
    QVERIFY(bytes.startsWith("%PDF"));
    // One page object per page; the page tree is "/Pages".
    const qsizetype pageObjects = QString::fromLatin1(bytes).count(
        QRegularExpression(QStringLiteral("/Type\\s*/Page[^s]")));
    QCOMPARE(pageObjects, pages.size());
    QCOMPARE(printer.docName(), QStringLiteral("虚拟净值"));

    TRepPrintAction noTarget;
    QVERIFY(!noTarget.Print(&printer));
}

void tst_RepActions::fittingToThePageWidth()
{
    ds->setRecordset(manySecurities(300));
    for (int i = 0; i < grid->ColumnCount(); ++i)
        grid->Column(i)->setWidth(600);
    TRepPrintAction print;
    print.setTarget(grid);
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    const qsizetype wide = print.Pages(&printer).size();
    print.setPrintOptions(TRepPrintAction::FitToPageWidth);
    const qsizetype fitted = print.Pages(&printer).size();
    // Shrunk to the page's width, more records go on each page.
    QVERIFY(fitted < wide);
}

void tst_RepActions::previewCarriesTheTitle()
{
    TRepPrintAction print;
    print.setObjectName(QStringLiteral("actReportPrint"));
    print.setTitle(QStringLiteral("外部交易流水"));
    QString seenTitle;
    bool seenPreview = false;
    const auto closePreview = [&] {
        QWidget *modal = QApplication::activeModalWidget();
        if (auto *preview = qobject_cast<QPrintPreviewDialog *>(modal)) {
            seenPreview = true;
            seenTitle = preview->windowTitle();
            preview->reject();
        }
    };
    QTimer::singleShot(0, this, closePreview);
    print.trigger(); // no target: nothing opens
    QVERIFY(!seenPreview);
    QCoreApplication::processEvents();

    print.setTarget(frame);
    QTimer::singleShot(0, this, closePreview);
    print.trigger();
    QVERIFY(seenPreview);
    QCOMPARE(seenTitle, QStringLiteral("外部交易流水"));
}

void tst_RepActions::exportsTheGridAsShown()
{
    grid->Column(1)->setVisible(false); // the name column is hidden: not exported
    grid->setFrozenCols(2);             // code and amount stay in place
    TRepExportExcel excel;
    excel.setTarget(frame);
    excel.setTitle(QStringLiteral("虚拟净值"));
    excel.setSheetName(QStringLiteral("虚拟净值/2024"));
    excel.setExportOptions(TRepExportExcel::ExportTitle | TRepExportExcel::AutoFilter);
    QTemporaryDir dir;
    QString suggested;
    excel.ChooseFile = [&](QWidget *, const QString &proposal) {
        suggested = proposal;
        return dir.filePath(QStringLiteral("list"));
    };
    excel.trigger();
    QVERIFY(suggested.endsWith(QStringLiteral("虚拟净值.xlsx")));
    const QString file = dir.filePath(QStringLiteral("list.xlsx"));
    QVERIFY(QFile::exists(file));

    const Sheet sheet = readSheet(file);
    QCOMPARE(sheet.sheetName, QStringLiteral("虚拟净值_2024"));
    QCOMPARE(sheet.text("A1"), QStringLiteral("虚拟净值"));
    QCOMPARE(sheet.merges, QStringList{"A1:D1"});
    QCOMPARE(sheet.text("A2"), QStringLiteral("证券代码"));
    QCOMPARE(sheet.text("B2"), QStringLiteral("金额"));
    QCOMPARE(sheet.text("C2"), QStringLiteral("确认状态"));
    QCOMPARE(sheet.text("D2"), QStringLiteral("标志"));
    QVERIFY(sheet.bold("A2"));
    QVERIFY(sheet.bold("D2"));
    QVERIFY(!sheet.bold("A3"));
    // Codes stay texts, leading zeros and all.
    QCOMPARE(sheet.cells["A3"].type, QStringLiteral("s"));
    QCOMPARE(sheet.text("A3"), QStringLiteral("000600"));
    QCOMPARE(sheet.text("A5"), QStringLiteral("000001"));
    // Amounts are numbers shown as in the grid.
    QCOMPARE(sheet.cells["B3"].type, QString());
    QCOMPARE(sheet.cells["B3"].value.toDouble(), 1234.5);
    QCOMPARE(sheet.format("B3"), QStringLiteral("#,##0.00"));
    QCOMPARE(sheet.cells["B4"].value.toDouble(), -3.0);
    // Lookup columns show their texts; check boxes are truth values.
    QCOMPARE(sheet.text("C3"), QStringLiteral("确认成功"));
    QCOMPARE(sheet.text("C5"), QStringLiteral("弃用"));
    QCOMPARE(sheet.cells["D3"].type, QStringLiteral("b"));
    QCOMPARE(sheet.cells["D3"].value, QStringLiteral("1"));
    QCOMPARE(sheet.cells["D4"].value, QStringLiteral("0"));
    QVERIFY(!sheet.cells.contains("E3"));
    QVERIFY(!sheet.cells.contains("A6"));
    QCOMPARE(sheet.pane, QStringLiteral("2,2"));
    QCOMPARE(sheet.autoFilter, QStringLiteral("A2:D5"));
}

void tst_RepActions::exportWithoutChoiceWritesNothing()
{
    TRepExportExcel excel;
    excel.setTarget(frame);
    int asked = 0;
    excel.ChooseFile = [&](QWidget *, const QString &) {
        ++asked;
        return QString();
    };
    MsgBoxScript boxes;
    excel.trigger();
    QCOMPARE(asked, 1);
    QVERIFY(boxes.boxes().isEmpty());

    // Without title option or frozen columns: header in row 1, nothing frozen sideways.
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("plain.xlsx"));
    QVERIFY(excel.ExportTo(file));
    const Sheet sheet = readSheet(file);
    QCOMPARE(sheet.text("A1"), QStringLiteral("证券代码"));
    QCOMPARE(sheet.text("B1"), QStringLiteral("证券名称"));
    QCOMPARE(sheet.pane, QStringLiteral(",1"));
    QVERIFY(sheet.autoFilter.isEmpty());
}

void tst_RepActions::exportFailureIsShown()
{
    TRepExportExcel excel;
    excel.setTarget(frame);
    QTemporaryDir dir;
    excel.ChooseFile = [&](QWidget *, const QString &) {
        return dir.filePath(QStringLiteral("missing/folder/list.xlsx"));
    };
    MsgBoxScript boxes;
    excel.trigger();
    QCOMPARE(boxes.boxes().size(), 1);
    QCOMPARE(boxes.boxes().first().caption, QStringLiteral("导出"));
    QCOMPARE(boxes.boxes().first().flags, 48);
    QVERIFY(boxes.boxes().first().text.contains(QStringLiteral("list.xlsx")));
    QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("missing/folder/list.xlsx"))));
}

QTEST_MAIN(tst_RepActions)
#include "tst_repactions.moc"
