/*
 * Drives the print action, the print preview and the Excel export against a grid filled with known
 * records, and judges them by what comes out: PDF bytes, painted texts, dialogs and cells read
 * back from the workbook. Before each test a fresh window with grid, data set and data source is
 * built, and a test then swaps in its own records or columns. Exported workbooks go through
 * readSheet, which unpacks the XML parts and resolves shared strings and styles, so that tests ask
 * by cell reference. Modal dialogs block the call that opens them, so a timer set beforehand
 * answers them from inside their event loop.
 */
#include "gridfixture.h"
#include "platform/testing/scriptedservice.h"
#include "platform/testing/testresult.h"
#include "platform/ui/trepactions.h"
#include "platform/ui/trepprintpreview.h"
#include "textrecorder.h"

#include <QApplication>
#include <QPrinter>
#include <QProcess>
#include <QProgressDialog>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>
#include <QXmlStreamReader>

#include <cmath>

#include <sys/stat.h>

namespace {

// Has the unzip program write one archive member to its standard output. A program that does not
// start, a timeout after ten seconds or a nonzero exit code all give an empty array; the XML
// reader then stops at once, and the fields it would have filled keep their defaults.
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
    // For type "s" this is an index into Sheet::strings, otherwise the raw text of the cell's v
    // element.
    QString value;
    // Position of the cell's xf within cellXfs, which indexes both boldStyles and styleFormats. A
    // cell without an s attribute gets 0, the first style.
    int style = 0;
};

// What an .xlsx file holds, as far as the tests look: cells by reference, their styles, the
// frozen pane, the merged title and the auto filter.
struct Sheet
{
    QHash<QString, Cell> cells;
    QStringList strings;
    // Grows in step with styleFormats, one entry for each xf in cellXfs, so a single style number
    // serves both lists.
    QList<bool> boldStyles;
    QStringList styleFormats;
    // A part is empty when its attribute is absent: a sheet with just its header row frozen reads
    // ",1".
    QString pane; // "xSplit,ySplit"
    QStringList merges;
    QString autoFilter;
    QString sheetName;

    // Resolves shared strings and returns other values raw. A reference the sheet does not hold
    // gives a default Cell and so an empty string; a test that must tell an absent cell from an
    // empty one asks cells.contains() instead.
    QString text(const QString &ref) const
    {
        const Cell c = cells.value(ref);
        return c.type == u"s" ? strings.value(c.value.toInt()) : c.value;
    }
    // An unknown cell falls back to style 0, and a style number beyond the list reads as not bold.
    bool bold(const QString &ref) const { return boldStyles.value(cells.value(ref).style); }
    QString format(const QString &ref) const { return styleFormats.value(cells.value(ref).style); }
};

// Reads four parts of the archive in dependent order: the shared strings and styles fill their
// tables first, and the worksheet comes last because inline texts are appended behind the shared
// strings.
Sheet readSheet(const QString &file)
{
    Sheet sheet;
    QXmlStreamReader strings(zipEntry(file, QStringLiteral("xl/sharedStrings.xml")));
    while (!strings.atEnd()) {
        // Counts on one t element per shared string: the position in the list is then the index
        // that the cells refer to.
        if (strings.readNext() == QXmlStreamReader::StartElement && strings.name() == u"t")
            sheet.strings << strings.readElementText();
    }
    QXmlStreamReader styles(zipEntry(file, QStringLiteral("xl/styles.xml")));
    // Built-in formats have no numFmt element in the styles part, so the two used here are entered
    // beforehand. An id found neither here nor in the file gives an empty format.
    QHash<int, QString> numFmts{{0, QStringLiteral("General")}, {14, QStringLiteral("m/d/yyyy")}};
    QList<bool> fontBold;
    // These flags limit font and xf to their own sections. The styles part may hold fonts in
    // differential styles and xf elements in cellStyleXfs as well, and counting those would shift
    // the indexes.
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
                // The font can be looked up right away because the fonts section precedes cellXfs
                // in a styles part. With fonts {plain, bold}, an xf with fontId 1 appends true.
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
    // Keeps the reference of the latest c element. The v and t elements come as its children and
    // carry no reference of their own, so they are stored under this one.
    QString ref;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        const QXmlStreamAttributes a = xml.attributes();
        if (xml.name() == u"c") {
            ref = a.value(QLatin1String("r")).toString();
            // The value starts empty, so a cell that has a style but no content is still present
            // in the table.
            sheet.cells[ref] = Cell{a.value(QLatin1String("t")).toString(), QString(),
                                    a.value(QLatin1String("s")).toInt()};
        } else if (xml.name() == u"v") {
            sheet.cells[ref].value = xml.readElementText();
        } else if (xml.name() == u"t" && sheet.cells[ref].type == u"inlineStr") {
            // A text written in its cell (as a sheet written row by row holds them) is read
            // into the same table as the shared ones.
            sheet.cells[ref].type = QStringLiteral("s");
            // The size is taken before the text is appended, so it is the index the text is about
            // to get: with five strings in the table the cell gets "5" and the text becomes
            // strings[5].
            sheet.cells[ref].value = QString::number(sheet.strings.size());
            sheet.strings << xml.readElementText();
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

// The members are rebuilt around each test function and each data row, so a test may change
// columns, records and widths without undoing it.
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
    void printedTextsAreNeverCut();
    void previewCarriesTheTitle();
    void previewDrawsOnlyPagesInSight();
    void previewTurnsToTheLastPage();
    void orientationFitsTheColumns();
    void printsARangeWithProgress();
    void exportsTheGridAsShown();
    void exportWithoutChoiceWritesNothing();
    void exportFailureIsShown();
    void tickColumnIsLeftOut();
    void dateTimesReadBackExactly_data();
    void dateTimesReadBackExactly();
    void overlongTextIsRefused();
    void numbersASheetCannotHoldStayAsShown();
    void exactNumbersADoubleCannotHoldAreWrittenAsDigits();
    void tooManyRecordsAreRefused();
    void longExportShowsProgressAndStops_data();
    void longExportShowsProgressAndStops();
    void filesWrittenAreTheOwnersAlone();

private:
    // Owns the three objects below as their parent. Their pointers are not reset in cleanup() and
    // hold good only between init() and cleanup().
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
    // The records cover what the export checks look for: codes with leading zeros, a grouped
    // amount, a negative and a zero, three different states, and a flag both set and unset. The
    // checks count on this order, so a changed record changes the expected cells too.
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
    // Takes the grid, the data set and the data source along as its children.
    delete frame;
    frame = nullptr;
}

// A hint splits at the bar into tool tip and status tip. Without a bar the whole text serves as
// both, and it replaces the two parts set before.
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

// Pairs a grid display format with the Excel format expected for it. A leading comma, which asks
// for digit groups, becomes "#,##" before the zero.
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
    // Both sections are converted, the minus sign of the negative one staying in front.
    QTest::newRow("negative section") << ",0.000000000;-,0.000000000"
                                      << "#,##0.000000000;-#,##0.000000000";
    // Text that is not part of the number pattern has to be quoted in the Excel format.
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
    // The layout is asked for with the same printer that prints afterwards, so that its page count
    // can be compared with the pages in the file.
    const QList<TPrintPage> pages = print.Pages(&printer);
    QVERIFY(pages.size() > 1);
    // Walks the pages to show that they cover the records without gap or overlap: each starts
    // where the one before ended plus one, so after 200 records the next would be 201.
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
    // The pattern wants a character other than "s" after "/Page", which keeps the page tree node
    // out of the count.
    QCOMPARE(pageObjects, pages.size());
    // The action's title ends up as the printer's document name.
    QCOMPARE(printer.docName(), QStringLiteral("虚拟净值"));

    // Without a target there is nothing to print, and Print reports that by returning false.
    TRepPrintAction noTarget;
    QVERIFY(!noTarget.Print(&printer));
}

void tst_RepActions::fittingToThePageWidth()
{
    ds->setRecordset(manySecurities(300));
    // Five columns of 600 pixels make 3000, far wider than a page, so fitting them to the width
    // has to shrink a lot and the page count must drop.
    for (int i = 0; i < grid->ColumnCount(); ++i)
        grid->Column(i)->setWidth(600);
    TRepPrintAction print;
    // The target may be the grid itself, as here, or a window that contains it, as in the tests
    // that pass frame.
    print.setTarget(grid);
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    const qsizetype wide = print.Pages(&printer).size();
    print.setPrintOptions(TRepPrintAction::FitToPageWidth);
    const qsizetype fitted = print.Pages(&printer).size();
    // Shrunk to the page's width, more records go on each page.
    QVERIFY(fitted < wide);
}

void tst_RepActions::printedTextsAreNeverCut()
{
    // Names that the name column (110 pixels) cannot hold in the page's 12-pixel font.
    const QString fits = QStringLiteral("短名");
    // Slightly too long for the column: expected on one line in a smaller font.
    const QString shrinks = QStringLiteral("演示复核员二号演示复核");
    // Too long even for the smaller font on one line: expected to be shrunk and broken into two
    // lines.
    const QString wraps = QStringLiteral("一个远远超出这一列宽度的证券名称需要折成两行才能印全");
    ds->setRecordset(securities({{1, "000600", fits, 1, 1, false},
                                 {2, "600001", shrinks, 2, 1, false},
                                 {3, "000001", wraps, 3, 1, false}}));
    grid->Column(1)->setTitleCaption(QStringLiteral("证券名称（交易所公布的全称）"));
    TRepPrintAction print;
    print.setTarget(grid);
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    const TPrintLayout layout = print.Layout(&printer);
    // The layout measures in its own pixels and the recorder in device pixels, so page size and
    // positions are multiplied by layout.scale.
    TextRecorder page(layout.page.size().toSize() * layout.scale);
    {
        // The painter lives in a block of its own so that painting has ended before the recorded
        // texts are read.
        QPainter painter(&page);
        print.DrawPage(painter, layout, 0);
    }
    // The name column's cells in device pixels: titles, then one row a record.
    const qreal left = 90 * layout.scale;
    // The column is 110 layout pixels wide and starts at 90, so it ends at 200. A changed width of
    // either of the first two columns would move these bounds.
    const qreal right = 200 * layout.scale;
    // Collects the texts whose baseline lies in a row of the name column. The upper bound is
    // exclusive and the lower inclusive, so a baseline on a border counts for one row, not for
    // two.
    const auto cellTexts = [&](qreal top, qreal bottom) {
        QList<TextRecorder::Text> in;
        for (const TextRecorder::Text &t : page.texts()) {
            if (t.at.x() >= left && t.at.x() < right && t.at.y() > top && t.at.y() <= bottom)
                in << t;
        }
        // Sorts into reading order, by line and then from left to right, so that joining the
        // pieces gives back the text whatever order they were painted in.
        std::sort(in.begin(), in.end(), [](const auto &a, const auto &b) {
            return a.at.y() == b.at.y() ? a.at.x() < b.at.x() : a.at.y() < b.at.y();
        });
        return in;
    };
    const qreal headerTop = layout.titleHeight * layout.scale;
    const qreal firstRow = headerTop + layout.headerHeight * layout.scale;
    const qreal row = layout.rowHeight * layout.scale;
    struct Expected
    {
        QString text;
        qreal top;
        qreal bottom;
        // Whether the text is expected below the page's regular 12-pixel font.
        bool smaller;
        // Number of lines expected; 0 leaves it unchecked, as for the title.
        int lines;
    };
    const Expected cells[] = {
        {grid->Column(1)->TitleCaption(), headerTop, firstRow, true, 0},
        {fits, firstRow, firstRow + row, false, 1},
        {shrinks, firstRow + row, firstRow + 2 * row, true, 1},
        {wraps, firstRow + 2 * row, firstRow + 3 * row, true, 2},
    };
    for (const Expected &cell : cells) {
        const QList<TextRecorder::Text> drawn = cellTexts(cell.top, cell.bottom);
        QString whole;
        QList<qreal> baselines;
        for (const TextRecorder::Text &t : drawn) {
            whole += t.text;
            // Pieces painted side by side share a baseline, so the distinct baselines give the
            // number of lines.
            if (!baselines.contains(t.at.y()))
                baselines << t.at.y();
            // Nothing runs past the column's right edge.
            QVERIFY2(t.at.x() + t.width <= right + 1, qPrintable(t.text));
            QCOMPARE(t.pixelSize < 12, cell.smaller);
        }
        // The joined pieces must equal the full text, so a dropped character or an added ellipsis
        // fails here.
        QCOMPARE(whole, cell.text);
        if (cell.lines > 0)
            QCOMPARE(baselines.size(), cell.lines);
    }
}

void tst_RepActions::previewCarriesTheTitle()
{
    TRepPrintAction print;
    print.setObjectName(QStringLiteral("actReportPrint"));
    print.setTitle(QStringLiteral("外部交易流水"));
    QString seenTitle;
    bool seenPreview = false;
    // Runs from a zero timer inside the preview's own event loop, while trigger() is still
    // waiting. Closing the preview is what lets trigger() return; without it the test would hang.
    const auto closePreview = [&] {
        QWidget *modal = QApplication::activeModalWidget();
        if (auto *preview = qobject_cast<TRepPrintPreview *>(modal)) {
            seenPreview = true;
            seenTitle = preview->windowTitle();
            preview->reject();
        }
    };
    QTimer::singleShot(0, this, closePreview);
    print.trigger(); // no target: nothing opens
    QVERIFY(!seenPreview);
    // If no dialog ran an event loop, the first timer is still pending. It is spent here, with no
    // preview open, so that just the second timer can answer the second trigger.
    QCoreApplication::processEvents();

    print.setTarget(frame);
    QTimer::singleShot(0, this, closePreview);
    print.trigger();
    QVERIFY(seenPreview);
    QCOMPARE(seenTitle, QStringLiteral("外部交易流水"));
}

void tst_RepActions::previewDrawsOnlyPagesInSight()
{
    // Enough records for more than a thousand pages, so that drawing all of them and drawing the
    // visible ones cannot be confused.
    ds->setRecordset(manySecurities(100000));
    TRepPrintAction print;
    print.setTarget(frame);
    print.setTitle(QStringLiteral("虚拟净值"));
    QPrinter printer(QPrinter::HighResolution);
    TRepPrintPreview preview(&print, &printer);
    preview.resize(800, 600);
    preview.show();
    QVERIFY(QTest::qWaitForWindowExposed(&preview));
    // Pages are drawn when the window paints, which may come after it is exposed, so the check
    // keeps trying while events are handled.
    QTRY_VERIFY(!preview.DrawnPages().isEmpty());
    const int pages = preview.PageCount();
    QCOMPARE(pages, print.Pages(&printer).size());
    QVERIFY(pages > 1000);
    // Only the first pages are in sight, so only they were drawn.
    QVERIFY2(preview.DrawnPages().size() <= 3,
             qPrintable(QString::number(preview.DrawnPages().size())));
    QCOMPARE(preview.DrawnPages().first(), 0);
    QCOMPARE(preview.CurrentPage(), 0);

    preview.setCurrentPage(pages - 1);
    QTRY_VERIFY(preview.DrawnPages().contains(pages - 1));
    QCOMPARE(preview.CurrentPage(), pages - 1);
    // Allows three pages for each of the two places shown so far, the start and the end; the pages
    // between them must not have been drawn on the way.
    QVERIFY(preview.DrawnPages().size() <= 6);
    // The box counts from 1 and CurrentPage() from 0, so the last page is index pages - 1 and
    // shows as pages.
    const QSpinBox *number = preview.findChild<QSpinBox *>(QStringLiteral("PageNumber"));
    QVERIFY(number);
    QCOMPARE(number->value(), pages);
    QCOMPARE(number->maximum(), pages);

    // Another orientation lays the pages out again from the first.
    const QPageLayout::Orientation other = preview.Orientation() == QPageLayout::Portrait
                                               ? QPageLayout::Landscape
                                               : QPageLayout::Portrait;
    preview.setOrientation(other);
    QCOMPARE(printer.pageLayout().orientation(), other);
    // The other orientation changes the page height and with it the records per page, so the
    // number of pages has to change.
    QVERIFY(preview.PageCount() != pages);
    QCOMPARE(preview.CurrentPage(), 0);
}

void tst_RepActions::previewTurnsToTheLastPage()
{
    // Landscape pages lower than the view: the last page cannot reach the top of the view,
    // yet the tool bar's page turning counts it as the current page.
    ds->setRecordset(manySecurities(2000));
    TRepPrintAction print;
    print.setTarget(frame);
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageOrientation(QPageLayout::Landscape);
    TRepPrintPreview preview(&print, &printer);
    preview.resize(800, 900);
    preview.show();
    QVERIFY(QTest::qWaitForWindowExposed(&preview));
    const int pages = preview.PageCount();
    // With at least four pages, pages - 2 is at least 2, so the later step to the first page
    // really has to move.
    QVERIFY(pages > 3);
    auto *number = preview.findChild<QSpinBox *>(QStringLiteral("PageNumber"));
    QVERIFY(number);
    // Triggers the tool bar action with the given caption, as a click would. QFAIL inside the
    // lambda marks the test as failed but returns from the lambda alone, so the step's own check
    // still runs.
    const auto press = [&preview](const QString &caption) {
        for (QAction *item : preview.findChild<QToolBar *>()->actions()) {
            if (item->text() == caption)
                return item->trigger();
        }
        QFAIL(qPrintable(caption));
    };
    struct Step
    {
        const char *caption;
        int page; // 1-based, as the page number shows it
    };
    // Each step starts where the one before ended. Going forward on the last page stays there, and
    // the step back after it must give pages - 1: a press at the end may not be counted as a
    // hidden extra page.
    const Step steps[]
        = {{"末页", pages},       {"上一页", pages - 1}, {"下一页", pages}, {"下一页", pages},
           {"上一页", pages - 1}, {"上一页", pages - 2}, {"首页", 1},       {"下一页", 2}};
    int done = 0;
    for (const Step &step : steps) {
        press(QString::fromUtf8(step.caption));
        const QString shown = QStringLiteral("step %1 %2: page %3, shown %4, current %5")
                                  .arg(++done)
                                  .arg(QString::fromUtf8(step.caption))
                                  .arg(step.page)
                                  .arg(number->value())
                                  .arg(preview.CurrentPage() + 1);
        // The spin box and the preview's current page are checked together, since a step could
        // update one and leave the other behind.
        QVERIFY2(number->value() == step.page && preview.CurrentPage() == step.page - 1,
                 qPrintable(shown));
    }
    // Typing the last page's number shows it too.
    number->setValue(pages);
    QCOMPARE(preview.CurrentPage(), pages - 1);
    QCOMPARE(number->value(), pages);
}

void tst_RepActions::orientationFitsTheColumns()
{
    TRepPrintAction print;
    print.setTarget(grid);
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageSize(QPageSize(QPageSize::A4));
    // 420 pixels of columns fit a portrait A4 page (about 700 pixels of print width).
    QCOMPARE(print.FittingOrientation(&printer), QPageLayout::Portrait);
    // Five columns of 200 pixels make 1000, too wide for the roughly 700 of a portrait page.
    for (int i = 0; i < grid->ColumnCount(); ++i)
        grid->Column(i)->setWidth(200);
    QCOMPARE(print.FittingOrientation(&printer), QPageLayout::Landscape);
    // The question is the same whatever orientation the printer is in now.
    printer.setPageOrientation(QPageLayout::Landscape);
    QCOMPARE(print.FittingOrientation(&printer), QPageLayout::Landscape);
    grid->Column(1)->setVisible(false);
    grid->Column(2)->setVisible(false);
    grid->Column(3)->setVisible(false);
    // Hidden columns do not count: the two left make 400 pixels, which fit a portrait page again.
    QCOMPARE(print.FittingOrientation(&printer), QPageLayout::Portrait);

    // The preview opens in the orientation that fits.
    for (int i = 0; i < grid->ColumnCount(); ++i)
        grid->Column(i)->setVisible(true);
    // Starts as the orientation that is not expected, so the final check also fails when no
    // preview was seen.
    QPageLayout::Orientation opened = QPageLayout::Portrait;
    QTimer::singleShot(0, this, [&] {
        if (auto *preview = qobject_cast<TRepPrintPreview *>(QApplication::activeModalWidget())) {
            opened = preview->Orientation();
            preview->reject();
        }
    });
    print.trigger();
    QCOMPARE(opened, QPageLayout::Landscape);
}

void tst_RepActions::printsARangeWithProgress()
{
    ds->setRecordset(manySecurities(2000));
    TRepPrintAction print;
    print.setTarget(frame);
    QTemporaryDir dir;
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(dir.filePath(QStringLiteral("range.pdf")));
    const qsizetype all = print.Pages(&printer).size();
    // Makes sure the range chosen below lies well inside the document and leaves pages out on both
    // sides.
    QVERIFY(all > 20);
    printer.setPrintRange(QPrinter::PageRange);
    printer.setFromTo(3, 12);
    QWidget parent;
    parent.show();
    int progressSeen = 0;
    QTimer watch;
    // A timer without interval fires whenever events are handled. It can tick during Print only if
    // printing lets events through, and it then looks for a progress dialog below the given
    // parent.
    connect(&watch, &QTimer::timeout, this, [&] {
        if (parent.findChild<QProgressDialog *>())
            ++progressSeen;
    });
    watch.start(0);
    QVERIFY(print.Print(&printer, &parent));
    watch.stop();
    QVERIFY(progressSeen > 0);
    QFile pdf(printer.outputFileName());
    QVERIFY(pdf.open(QIODevice::ReadOnly));
    const qsizetype pageObjects
        = QString::fromLatin1(pdf.readAll())
              .count(QRegularExpression(QStringLiteral("/Type\\s*/Page[^s]")));
    // Both ends of the range are printed: pages 3 to 12 are 12 - 3 + 1 = 10.
    QCOMPARE(pageObjects, 10);
}

void tst_RepActions::exportsTheGridAsShown()
{
    grid->Column(1)->setVisible(false); // the name column is hidden: not exported
    // Counts the columns that are visible, so with the name hidden the second frozen one is the
    // amount.
    grid->setFrozenCols(2);             // code and amount stay in place
    TRepExportExcel excel;
    excel.setTarget(frame);
    excel.setTitle(QStringLiteral("虚拟净值"));
    // A sheet name may not contain a slash; the export is expected to put an underscore in its
    // place.
    excel.setSheetName(QStringLiteral("虚拟净值/2024"));
    excel.setExportOptions(TRepExportExcel::ExportTitle | TRepExportExcel::AutoFilter);
    QTemporaryDir dir;
    QString suggested;
    excel.ChooseFile = [&](QWidget *, const QString &proposal) {
        suggested = proposal;
        // The chosen name has no extension. The export has to add ".xlsx" itself, and the checks
        // below look for the file under that name.
        return dir.filePath(QStringLiteral("list"));
    };
    // Has to exist before the action runs, so that the message box at the end is recorded instead
    // of waiting for a user.
    MsgBoxScript boxes;
    excel.trigger();
    QVERIFY(suggested.endsWith(QStringLiteral("虚拟净值.xlsx")));
    const QString file = dir.filePath(QStringLiteral("list.xlsx"));
    QVERIFY(QFile::exists(file));
    // The user is told it is done: how many records went into which file.
    QCOMPARE(
        boxes.texts(),
        QStringList{
            QStringLiteral("已导出 3 条记录到 %1|导出|64").arg(QDir::toNativeSeparators(file))});

    const Sheet sheet = readSheet(file);
    QCOMPARE(sheet.sheetName, QStringLiteral("虚拟净值_2024"));
    QCOMPARE(sheet.text("A1"), QStringLiteral("虚拟净值"));
    // The title stretches over the four exported columns, A to D.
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
    // The title is in row 1 and the column titles are in row 2, so record n is in row n + 2: the
    // first in row 3 and the third in row 5.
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
    // Nothing may be written to the right of the fourth column or below the third record.
    QVERIFY(!sheet.cells.contains("E3"));
    QVERIFY(!sheet.cells.contains("A6"));
    // Two frozen columns, and two frozen rows because the title row stands above the column
    // titles.
    QCOMPARE(sheet.pane, QStringLiteral("2,2"));
    // The filter starts at the column titles, not at the sheet title, and ends with the last
    // record: 2 + 3 = row 5.
    QCOMPARE(sheet.autoFilter, QStringLiteral("A2:D5"));
}

void tst_RepActions::exportWithoutChoiceWritesNothing()
{
    TRepExportExcel excel;
    excel.setTarget(frame);
    int asked = 0;
    excel.ChooseFile = [&](QWidget *, const QString &) {
        ++asked;
        // An empty path means the user cancelled: the export ends quietly, with no message box.
        return QString();
    };
    MsgBoxScript boxes;
    excel.trigger();
    QCOMPARE(asked, 1);
    QVERIFY(boxes.boxes().isEmpty());

    // Without title option or frozen columns: header in row 1, nothing frozen sideways.
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("plain.xlsx"));
    QVERIFY_RESULT(excel.ExportTo(file));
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
        // The folders do not exist and the export is not expected to create them, so writing fails
        // and must be reported in one message box that names the file.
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

void tst_RepActions::tickColumnIsLeftOut()
{
    // The tick column of multi-select mode: a check box without a field, in front and frozen.
    TColumnEh *tick = grid->AddColumn();
    tick->setFieldName(QStringLiteral("_Select"));
    tick->setTitleCaption(QStringLiteral("选择"));
    tick->setCheckboxes(true);
    // Moves the tick column to the front, which shifts the data columns to the indexes 1 to 5 used
    // further down.
    tick->setIndex(0);
    tick->OnGetCellCheckState = [](int recNo) { return recNo == 2 ? Qt::Checked : Qt::Unchecked; };
    // The tick column is one of the two frozen ones, so leaving it out must reduce the frozen
    // columns of the sheet to one.
    grid->setFrozenCols(2);
    TRepExportExcel excel;
    excel.setTarget(frame);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("ticked.xlsx"));
    QVERIFY_RESULT(excel.ExportTo(file));
    const Sheet sheet = readSheet(file);
    QCOMPARE(sheet.text("A1"), QStringLiteral("证券代码"));
    QCOMPARE(sheet.text("E1"), QStringLiteral("标志"));
    // The five data columns fill A to E; an F1 would mean that the tick column had been written
    // after all.
    QVERIFY(!sheet.cells.contains("F1"));
    for (const Cell &cell : sheet.cells)
        QVERIFY(cell.type != u"s" || sheet.strings.value(cell.value.toInt()) != u"选择");
    // The data's own check boxes stay; only the code column is frozen with the tick column.
    QCOMPARE(sheet.cells["E2"].type, QStringLiteral("b"));
    QCOMPARE(sheet.pane, QStringLiteral("1,1"));

    // Printing leaves it out too: the code column is the first printed one.
    TRepPrintAction print;
    print.setTarget(frame);
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(dir.filePath(QStringLiteral("ticked.pdf")));
    QCOMPARE(print.PrintedColumns(),
             (QList<TColumnEh *>{grid->Column(1), grid->Column(2), grid->Column(3), grid->Column(4),
                                 grid->Column(5)}));
}

namespace {

// Builds a recordset with one row for each given time, numbered from 1 in l_id.
TRecordsetPtr datedRows(const QList<QDateTime> &when)
{
    std::vector<FieldDef> f(2);
    f[0] = {QStringLiteral("l_id"), FieldType::Integer};
    f[1] = {QStringLiteral("d_when"), FieldType::DateTime};
    TRecordsetBuilder b(f);
    int id = 0;
    for (const QDateTime &dt : when) {
        b.addRow();
        b.setInt(0, ++id);
        b.setValue(1, Variant(dt));
    }
    return b.finish();
}

// The date and time a sheet serial stands for, to the millisecond, as a reader that truncates
// would take it.
QDateTime fromSerial(double serial)
{
    const double days = std::floor(serial);
    // Cutting instead of rounding makes a serial that is slightly too small come out a millisecond
    // early. For one second past midnight 0.000011575 gives 1000.08, cut to 1000 ms, while
    // 0.00001157 would give 999.648, cut to 999. The export therefore has to write enough digits
    // and must not end below the true value.
    const auto ms = qint64((serial - days) * 86400000.0);
    // Counting from 30 December 1899 is right for dates from 1 March 1900 on: 45356.5 is 45356
    // days later, 5 March 2024, and half a day, 12:00.
    return QDateTime(QDate(1899, 12, 30).addDays(qint64(days)), QTime(0, 0).addMSecs(int(ms)));
}

} // namespace

void tst_RepActions::dateTimesReadBackExactly_data()
{
    QTest::addColumn<QDateTime>("when");
    QTest::addColumn<QString>("serial");
    QTest::newRow("half past five")
        << QDateTime(QDate(2026, 12, 23), QTime(17, 30)) << "46379.72916667";
    QTest::newRow("date only") << QDateTime(QDate(2026, 12, 23), QTime(0, 0)) << "46379";
    QTest::newRow("noon") << QDateTime(QDate(2024, 3, 5), QTime(12, 0)) << "45356.5";
    QTest::newRow("one second") << QDateTime(QDate(2024, 3, 5), QTime(0, 0, 1))
                                << "45356.000011575";
    QTest::newRow("last millisecond")
        << QDateTime(QDate(2024, 3, 5), QTime(23, 59, 59, 999)) << "45356.99999999";
    // Sheets count a 29 February 1900 that never existed, as day 60. Dates before it therefore
    // have a serial one less than their distance from 30 December 1899: 28 February is 60 days
    // away but has serial 59.
    QTest::newRow("before the leap day of 1900")
        << QDateTime(QDate(1900, 2, 28), QTime(6, 0)) << "59.25";
    // Two days after 30 December 1899, yet serial 1, for the same reason.
    QTest::newRow("the sheet's first day") << QDateTime(QDate(1900, 1, 1), QTime(0, 0)) << "1";
    QTest::newRow("the day after the leap day of 1900")
        << QDateTime(QDate(1900, 3, 1), QTime(0, 0)) << "61";
    QTest::newRow("before 1970, with a time")
        << QDateTime(QDate(1969, 12, 31), QTime(18, 0)) << "25568.75";
}

void tst_RepActions::dateTimesReadBackExactly()
{
    QFETCH(QDateTime, when);
    QFETCH(QString, serial);
    // A single record in a single column without a sheet title, so the value under test is in A2.
    ds->setRecordset(datedRows({when}));
    grid->ClearColumns();
    TColumnEh *column = grid->AddColumn();
    column->setFieldName(QStringLiteral("d_when"));
    column->setTitleCaption(QStringLiteral("确认时间"));
    TRepExportExcel excel;
    excel.setTarget(grid);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("dates.xlsx"));
    QVERIFY_RESULT(excel.ExportTo(file));
    const Sheet sheet = readSheet(file);
    QCOMPARE(sheet.cells["A2"].type, QString());
    // Compared as text, so that the number of digits written is fixed as well as the value.
    QCOMPARE(sheet.cells["A2"].value, serial);
    // Earlier dates are checked by their serial alone, since fromSerial would place them a day too
    // early.
    if (when.date() >= QDate(1900, 3, 1))
        QCOMPARE(fromSerial(sheet.cells["A2"].value.toDouble()), when);
    // Just the start is compared, because a time format may follow the date.
    QVERIFY(sheet.format("A2").startsWith(QStringLiteral("yyyy-mm-dd")));
}

void tst_RepActions::longExportShowsProgressAndStops_data()
{
    QTest::addColumn<int>("records");
    QTest::addColumn<bool>("stop");
    QTest::addColumn<int>("progressMaximum"); // -1: no progress shown
    // At the limit itself no dialog is expected, so the wish to stop finds nothing to cancel and
    // the file is written.
    QTest::newRow("as many as shown without progress")
        << TRepExportExcel::ProgressRecords() << true << -1;
    QTest::newRow("one more: progress, run to the end")
        << TRepExportExcel::ProgressRecords() + 1 << false
        << TRepExportExcel::ProgressRecords() + 1;
    QTest::newRow("one more: progress, stopped")
        << TRepExportExcel::ProgressRecords() + 1 << true << TRepExportExcel::ProgressRecords() + 1;
}

// Beyond the limit a progress dialog over the window shows the export; stopping it writes no
// file and shows no failure.
void tst_RepActions::longExportShowsProgressAndStops()
{
    QFETCH(int, records);
    QFETCH(bool, stop);
    QFETCH(int, progressMaximum);
    ds->setRecordset(manySecurities(records));
    TRepExportExcel excel;
    excel.setTarget(frame);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("long.xlsx"));
    excel.ChooseFile = [&](QWidget *, const QString &) { return file; };
    // Keeps -1 when no dialog is found, which is what the data row without progress expects.
    int shownMaximum = -1;
    // The dialog lets events through while it is up: the user's answer comes then.
    QTimer::singleShot(0, frame, [&] {
        if (auto *progress = frame->findChild<QProgressDialog *>()) {
            shownMaximum = progress->maximum();
            if (stop)
                progress->cancel();
        }
    });
    MsgBoxScript boxes;
    excel.trigger();
    QCoreApplication::processEvents(); // the timer has run, whether a dialog was up or not
    QCOMPARE(shownMaximum, progressMaximum);
    // A stop takes effect just where a dialog was expected; otherwise the export must have
    // finished and reported success.
    const bool stopped = stop && progressMaximum > 0;
    QCOMPARE(QFile::exists(file), !stopped);
    QCOMPARE(boxes.boxes().size(), stopped ? 0 : 1);
    if (!stopped) {
        QCOMPARE(boxes.boxes().first().flags, int(MsgBox::IconInformation));
        QVERIFY(
            boxes.boxes().first().text.startsWith(QStringLiteral("已导出 %1 条记录").arg(records)));
        // The column titles take row 1, so the last record is in row records + 1. Finding it there
        // shows that a long export reaches its end.
        QCOMPARE(readSheet(file).text(QStringLiteral("A%1").arg(records + 1)),
                 ds->displayText(1, records));
    }
    // The dialog must be gone in either case, whether the export ran through or was stopped.
    QVERIFY(!frame->findChild<QProgressDialog *>());
}

void tst_RepActions::overlongTextIsRefused()
{
    TRepExportExcel excel;
    excel.setTarget(frame);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("long.xlsx"));
    // At the limit the text goes in whole; one character more is refused, and no file stays.
    for (const qsizetype length : {qsizetype(32767), qsizetype(32768)}) {
        ds->setRecordset(securities(
            {{1, "000600", QString(length, u'长'), 1, 1, true}, {2, "000601", "乙", 2, 1, false}}));
        const Result<void> exported = excel.ExportTo(file);
        const bool ok = exported.ok();
        const QString &error = exported.error();
        QCOMPARE(ok, length == 32767);
        if (ok) {
            const Sheet sheet = readSheet(file);
            QCOMPARE(sheet.text("B2").size(), 32767);
            // Clears the way for the second pass, whose check that no file exists would otherwise
            // find this one.
            QVERIFY(QFile::remove(file));
        } else {
            // The message has to tell the user where to look: the record's number and the column's
            // title, and below it the length found.
            QVERIFY2(error.contains(QStringLiteral("第 1 条记录的“证券名称”")), qPrintable(error));
            QVERIFY(error.contains(QStringLiteral("32768")));
            QVERIFY(!QFile::exists(file));
        }
    }
    // Through the action, the user is told.
    excel.ChooseFile = [&](QWidget *, const QString &) { return file; };
    MsgBoxScript boxes;
    excel.trigger();
    QCOMPARE(boxes.boxes().size(), 1);
    QVERIFY(boxes.boxes().first().text.contains(QStringLiteral("32767")));
}

// NaN and the infinities have no number in a sheet (a reader refuses the whole file): they go
// in as the text the grid shows, and the finite numbers as numbers.
void tst_RepActions::numbersASheetCannotHoldStayAsShown()
{
    std::vector<FieldDef> f(1);
    f[0] = {QStringLiteral("en_rate"), FieldType::Double};
    TRecordsetBuilder b(f);
    // HUGE_VAL is infinity for a double, so there is one finite value followed by the three that a
    // sheet cannot hold as numbers.
    const double values[] = {1.5, std::nan(""), HUGE_VAL, -HUGE_VAL};
    for (double v : values) {
        b.addRow();
        b.setDouble(0, v);
    }
    ds->setRecordset(b.finish());
    grid->ClearColumns();
    TColumnEh *column = grid->AddColumn();
    column->setFieldName(QStringLiteral("en_rate"));
    TRepExportExcel excel;
    excel.setTarget(grid);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("rates.xlsx"));
    QVERIFY_RESULT(excel.ExportTo(file));
    const Sheet sheet = readSheet(file);
    QCOMPARE(sheet.cells["A2"].type, QString());
    QCOMPARE(sheet.cells["A2"].value.toDouble(), 1.5);
    for (int recNo = 2; recNo <= 4; ++recNo) {
        const QString ref = QStringLiteral("A%1").arg(recNo + 1);
        QCOMPARE(sheet.cells[ref].type, QStringLiteral("s"));
        // Rules out that the comparison below passes merely because both texts are empty.
        QVERIFY(!column->DisplayText(recNo).isEmpty());
        QCOMPARE(sheet.text(ref), column->DisplayText(recNo));
    }
}

void tst_RepActions::exactNumbersADoubleCannotHoldAreWrittenAsDigits()
{
    // Decimals of 28 digits and whole numbers to 2^64 - 1 keep every digit in the sheet: as their
    // digits where its numbers (doubles) would round them, as numbers where they would not.
    std::vector<FieldDef> f(2);
    // 28 digits in all, 10 of them after the decimal point. The first amount below uses all of
    // them, while a double holds about 15 to 17 significant digits.
    f[0] = {QStringLiteral("en_amount"), FieldType::Decimal, 28, 10};
    f[1] = {QStringLiteral("l_counter"), FieldType::BigInt};
    TRecordsetBuilder b(f);
    const char *amounts[] = {"999999999999999999.9999999999", "12.5", "-0.0000000001"};
    // The largest unsigned 64-bit number, a small one, and 2^53 + 1, the first whole number that a
    // double cannot hold and would round to 9007199254740992.
    const Variant counters[] = {Variant::fromUnsigned(18446744073709551615ULL), Variant(7),
                                Variant(qint64(9007199254740993LL))};
    for (int r = 0; r < 3; ++r) {
        b.addRow();
        // The results are checked so that a value refused by the recordset fails here and not
        // later as a puzzling cell.
        QVERIFY(b.setValue(0, Variant(*Decimal::parse(std::string_view(amounts[r])))));
        QVERIFY(b.setValue(1, counters[r]));
    }
    ds->setRecordset(b.finish());
    grid->ClearColumns();
    grid->AddColumn()->setFieldName(QStringLiteral("en_amount"));
    grid->AddColumn()->setFieldName(QStringLiteral("l_counter"));
    TRepExportExcel excel;
    excel.setTarget(grid);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("exact.xlsx"));
    QVERIFY_RESULT(excel.ExportTo(file));
    const Sheet sheet = readSheet(file);
    QCOMPARE(sheet.cells["A2"].type, QStringLiteral("s"));
    QCOMPARE(sheet.text("A2"), QStringLiteral("999999999999999999.9999999999"));
    QCOMPARE(sheet.cells["A3"].type, QString());
    QCOMPARE(sheet.cells["A3"].value.toDouble(), 12.5);
    QCOMPARE(sheet.cells["A4"].type, QString()); // the double's shortest text is the decimal
    QCOMPARE(sheet.cells["A4"].value.toDouble(), -1e-10);
    QCOMPARE(sheet.text("B2"), QStringLiteral("18446744073709551615"));
    QCOMPARE(sheet.cells["B3"].value.toDouble(), 7.0);
    QCOMPARE(sheet.cells["B4"].type, QStringLiteral("s"));
    QCOMPARE(sheet.text("B4"), QStringLiteral("9007199254740993"));
}

void tst_RepActions::tooManyRecordsAreRefused()
{
    // One row more than the sheet holds below its column titles.
    std::vector<FieldDef> f(1);
    f[0] = {QStringLiteral("l_id"), FieldType::Integer};
    TRecordsetBuilder b(f);
    // A sheet has 1048576 rows and the column titles take the first, which leaves 1048575 for
    // records. This loop adds one more than that.
    for (int i = 1; i <= 1048576; ++i) {
        b.addRow();
        b.setInt(0, i);
    }
    ds->setRecordset(b.finish());
    grid->ClearColumns();
    grid->AddColumn()->setFieldName(QStringLiteral("l_id"));
    TRepExportExcel excel;
    excel.setTarget(grid);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("huge.xlsx"));
    const Result<void> exported = excel.ExportTo(file);
    QVERIFY(!exported);
    const QString &error = exported.error();
    // The figure is both the number of rows in a sheet and the number of records here, so the
    // check holds whichever of them the message gives.
    QVERIFY2(error.contains(QStringLiteral("1048576")), qPrintable(error));
    QVERIFY(!QFile::exists(file));
}

void tst_RepActions::filesWrittenAreTheOwnersAlone()
{
    // With this mask a new file is normally readable by group and others. A stricter mask in the
    // environment would hide an export that leaves the permissions to the default.
    const mode_t saved = ::umask(022);
    // The mask belongs to the whole process, and a failed check returns early, so a guard puts it
    // back on every way out.
    const auto restore = qScopeGuard([saved] { ::umask(saved); });
    constexpr QFileDevice::Permissions Others = QFileDevice::ReadGroup | QFileDevice::WriteGroup
                                                | QFileDevice::ExeGroup | QFileDevice::ReadOther
                                                | QFileDevice::WriteOther | QFileDevice::ExeOther;
    QTemporaryDir dir;
    const QString fresh = dir.filePath(QStringLiteral("new.xlsx"));
    const QString old = dir.filePath(QStringLiteral("old.xlsx"));
    // A file that exists already and is readable by others: writing over it must take that right
    // away and not carry it over.
    QFile shared(old);
    QVERIFY(shared.open(QIODevice::WriteOnly));
    shared.close();
    QVERIFY(shared.setPermissions(shared.permissions() | QFileDevice::ReadOther));

    TRepExportExcel excel;
    excel.setTarget(frame);
    for (const QString &file : {fresh, old}) {
        QVERIFY(excel.ExportTo(file));
        // Masks out the owner's rights; what is left for group and others must be nothing.
        QCOMPARE(QFile::permissions(file) & Others, QFileDevice::Permissions());
        QCOMPARE(readSheet(file).text("A1"), QStringLiteral("证券代码"));
    }

    TRepPrintAction print;
    print.setTarget(frame);
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(dir.filePath(QStringLiteral("grid.pdf")));
    QVERIFY(print.Print(&printer));
    // The PDF is held to the same rule as the workbook, and the check after it shows that the file
    // still has its content.
    QCOMPARE(QFile::permissions(printer.outputFileName()) & Others, QFileDevice::Permissions());
    QFile pdf(printer.outputFileName());
    QVERIFY(pdf.open(QIODevice::ReadOnly));
    QVERIFY(pdf.readAll().startsWith("%PDF"));
}

// Creates the QApplication that the widgets need and runs the slots. The class is declared in a
// source file, so the moc output for Q_OBJECT has to be included after it.
QTEST_MAIN(tst_RepActions)
#include "tst_repactions.moc"
