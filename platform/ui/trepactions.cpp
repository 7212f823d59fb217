// The print and the export action, kept together (over 600 lines): both take the columns and
// cell texts of the list from the top of this file, so what is printed and what is exported
// cannot drift apart.

#include "trepactions.h"

#include "platform/core/dataset.h"
#include "platform/core/msgbox.h"
#include "platform/core/rowstore.h"
#include "screenmetrics.h"
#include "tdbgrideh.h"
#include "trepprintpreview.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHash>
#include <QPainter>
#include <QPrinter>
#include <QProgressDialog>

#include <xlsxwriter.h>

#include <charconv>
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Exports and printed files hold the records: they are their owner's alone, as the database
// is, whatever the umask. The file is made (or an old one emptied) before it is written.
bool ownerOnlyFile(const QString &fileName)
{
    constexpr QFileDevice::Permissions OwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    QFile file(fileName);
    if (!file.open(QIODevice::WriteOnly, OwnerOnly))
        return false;
    file.close();
    return file.setPermissions(OwnerOnly);
}

// A check-box column without a field of the data set shows the user's own ticks (the records
// chosen in multi-select mode), not the records' data.
bool isSelectionColumn(const TColumnEh *column)
{
    return column->Checkboxes() && column->field() < 0;
}

// The columns printed and exported: the visible ones that show the records' data.
QList<TColumnEh *> shownColumns(const TDBGridEh *grid)
{
    QList<TColumnEh *> columns;
    for (int i = 0; i < grid->ColumnCount(); ++i) {
        TColumnEh *column = grid->Column(i);
        if (column->Visible() && !isSelectionColumn(column))
            columns << column;
    }
    return columns;
}

int recordCount(const TDBGridEh *grid)
{
    const TADODataSet *ds = grid->DataSet();
    // A missing or closed data set counts as empty, so printing still gives a page with headings
    // and exporting a sheet with headings.
    return ds && ds->active() ? ds->recordCount() : 0;
}

// The text a cell shows; check boxes print as a tick mark.
QString shownText(const TColumnEh *column, int recNo)
{
    if (column->Checkboxes())
        return column->CheckState(recNo) == Qt::Checked ? QStringLiteral("√") : QString();
    return column->DisplayText(recNo);
}

bool isPlaceholder(QChar c)
{
    return c == u'0' || c == u'#';
}

// Makes the text around a number safe from being read as format codes. Text made up only of the
// characters listed below stays bare, and anything else is put in quotes after its own quotes are
// removed. A "%" is thus shown as it is, where a bare one would make Excel multiply the number by
// 100.
QString literalPart(const QString &text)
{
    if (text.isEmpty())
        return {};
    for (QChar c : text) {
        if (!QStringView(u"-+()$ ").contains(c))
            return u'"' + QString(text).remove(u'"') + u'"';
    }
    return text;
}

} // namespace

// Translates each section between semicolons on its own: the digits part is rebuilt in Excel's
// form and the text before and after it goes through literalPart. For "¥#,##0.00元" the digits part
// is "#,##0.00", and the result is "¥"#,##0.00"元" with both signs quoted.
QString ExcelNumberFormat(const QString &displayFormat)
{
    if (displayFormat.isEmpty())
        return QStringLiteral("General");
    QStringList sections;
    for (const QString &section : displayFormat.split(u';')) {
        qsizetype first = -1;
        qsizetype last = -1;
        for (qsizetype i = 0; i < section.size(); ++i) {
            if (isPlaceholder(section[i]) || section[i] == u',' || section[i] == u'.') {
                if (first < 0)
                    first = i;
                if (isPlaceholder(section[i]))
                    last = i;
            }
        }
        // A section without a digit placeholder is plain text. An empty one stays empty but is
        // still added, so the sections after it keep their position and with it their meaning.
        if (first < 0 || last < first) {
            sections << literalPart(section);
            continue;
        }
        const QString body = section.mid(first, last - first + 1);
        const qsizetype point = body.indexOf(u'.');
        const QString whole = point < 0 ? body : body.left(point);
        QString fraction;
        if (point >= 0) {
            // Other characters between the decimals are dropped; "0" and "#" keep their order, so
            // "0.0#" keeps the decimals "0#".
            for (QChar c : body.mid(point + 1)) {
                if (isPlaceholder(c))
                    fraction += c;
            }
        }
        // A comma anywhere in the whole part turns on grouping by thousands. At least one "0" is
        // written, so "#.##" becomes "0.##" and ".00" becomes "0.00", and a value below one shows
        // its leading zero.
        QString excel = whole.contains(u',') ? QStringLiteral("#,##") : QString();
        excel += QString(std::max<qsizetype>(1, whole.count(u'0')), u'0');
        if (!fraction.isEmpty())
            excel += u'.' + fraction;
        sections << literalPart(section.left(first)) + excel + literalPart(section.mid(last + 1));
    }
    return sections.join(u';');
}

// ---------------------------------------------------------------------------------------------

TRepExportAction::TRepExportAction(QObject *parent) : QAction(parent)
{
    connect(this, &QAction::triggered, this, [this] { ExecuteTarget(); });
}

TDBGridEh *TRepExportAction::Grid() const
{
    if (!m_target)
        return nullptr;
    if (auto *grid = qobject_cast<TDBGridEh *>(m_target.data()))
        return grid;
    // A target that is not a grid itself, such as a form, is searched through all its descendants.
    return m_target->findChild<TDBGridEh *>();
}

void TRepExportAction::setHint(const QString &hint)
{
    m_hint = hint;
    // The part before the bar is the tool tip and the rest the status text: "Print|Prints the
    // list" gives "Print" and "Prints the list". Without a bar both show the whole hint.
    const qsizetype bar = hint.indexOf(u'|');
    setToolTip(bar < 0 ? hint : hint.left(bar));
    setStatusTip(bar < 0 ? hint : hint.mid(bar + 1));
}

// ---------------------------------------------------------------------------------------------

int TPrintLayout::PageCount() const
{
    // Rounds up: 41 records at 20 a page give (41 + 19) / 20 = 3 pages. No records still give one
    // page, which carries title and headings.
    return recordCount <= 0 ? 1 : (recordCount + recordsPerPage - 1) / recordsPerPage;
}

TPrintPage TPrintLayout::Page(int index) const
{
    // Last before first makes the record loop in DrawPage run zero times.
    if (recordCount <= 0)
        return TPrintPage{1, 0};
    // Pages count from 0 and records from 1: page 2 of 41 records at 20 a page starts at 41 and is
    // cut to end at 41.
    const int first = index * recordsPerPage + 1;
    return TPrintPage{first, std::min(recordCount, first + recordsPerPage - 1)};
}

TRepPrintAction::TRepPrintAction(QObject *parent) : TRepExportAction(parent) {}

namespace {

/**
 * Draws a cell's text whole: in the cell's font when it fits, else in the largest smaller size
 * that holds it on one line or wrapped over the lines the cell's height takes, down to half the
 * size; only a text even that cannot hold ends with "…".
 */
void drawWhole(QPainter &painter, const QRectF &room, int align, const QString &text)
{
    const QFont cellFont = painter.font();
    const int size = cellFont.pixelSize() > 0 ? cellFont.pixelSize() : 12;
    const int oneLine = align | Qt::AlignVCenter | Qt::TextSingleLine;
    const int wrapped = align | Qt::AlignVCenter | Qt::TextWrapAnywhere;
    QFont font = cellFont;
    for (int pixels = size; pixels * 2 >= size; --pixels) {
        font.setPixelSize(pixels);
        const QFontMetricsF metrics(font, painter.device());
        if (metrics.horizontalAdvance(text) <= room.width()) {
            painter.setFont(font);
            painter.drawText(room, oneLine, text);
            painter.setFont(cellFont);
            return;
        }
        if (metrics.lineSpacing() * 2 <= room.height()
            && metrics.boundingRect(room, wrapped, text).height() <= room.height()) {
            painter.setFont(font);
            painter.drawText(room, wrapped, text);
            painter.setFont(cellFont);
            return;
        }
    }
    painter.setFont(font);
    painter.drawText(room, oneLine,
                     QFontMetricsF(font, painter.device())
                         .elidedText(text, Qt::ElideRight, std::max<qreal>(0, room.width())));
    painter.setFont(cellFont);
}

qreal totalWidth(const QList<TColumnEh *> &columns)
{
    qreal total = 0;
    // A negative width counts as 0, just as DrawPage draws it, so the sum matches the drawn row.
    for (const TColumnEh *column : columns)
        total += std::max(0, column->Width());
    return total;
}

} // namespace

QPageLayout::Orientation TRepPrintAction::FittingOrientation(QPrinter *printer) const
{
    // A copy is turned to portrait, so the printer's own setting neither changes here nor affects
    // the answer.
    QPageLayout portrait = printer->pageLayout();
    portrait.setOrientation(QPageLayout::Portrait);
    // Brings the printable width into screen pixels, the unit of the column widths. With 4800
    // device pixels at 600 per inch and 96 screen pixels per inch this is 768: columns of 800 in
    // total ask for landscape, columns of exactly 768 stay in portrait.
    const qreal screenWidth = portrait.paintRectPixels(printer->resolution()).width()
                              * ScreenPixelsPerInch() / qreal(printer->resolution());
    return totalWidth(PrintedColumns()) > screenWidth ? QPageLayout::Landscape
                                                      : QPageLayout::Portrait;
}

// Works out everything about the pages that does not depend on the page number. Print does this
// once and hands the same layout to DrawPage for each page, so page breaks and page count agree
// throughout a job. Without a grid the layout comes back with a null grid, which callers have to
// check.
TPrintLayout TRepPrintAction::Layout(QPrinter *printer) const
{
    TPrintLayout l;
    l.grid = Grid();
    if (!l.grid)
        return l;
    l.columns = shownColumns(l.grid);
    // Column widths are screen pixels: the page is laid out in them and scaled to the device.
    l.scale = printer->resolution() / qreal(ScreenPixelsPerInch());
    const QPageLayout page = printer->pageLayout();
    const QRect paint = page.paintRectPixels(printer->resolution());
    l.paintOffset = paint.topLeft();
    l.paperSize = page.fullRectPixels(printer->resolution()).size();
    const qreal total = totalWidth(l.columns);
    const qreal pageWidth = paint.width() / l.scale;
    // Only shrinks, never enlarges. At scale 6.25 a printable width of 4800 is 768 screen pixels;
    // columns of 1536 halve the scale to 3.125.
    if (m_options.testFlag(FitToPageWidth) && total > pageWidth)
        l.scale *= pageWidth / total;
    // Has to follow the shrinking: the smaller scale makes the page larger in layout units, so it
    // holds more rows as well as wider columns.
    l.page = QRectF(0, 0, paint.width() / l.scale, paint.height() / l.scale);
    // At least 1, because the room for records is divided by it below.
    l.rowHeight = std::max(1, l.grid->RowHeight());
    l.headerHeight = l.rowHeight + 4;
    l.titleHeight = m_title.isEmpty() ? 0 : 32;
    l.footerHeight = 20;
    const qreal room = l.page.height() - l.titleHeight - l.headerHeight - l.footerHeight;
    // Counts whole rows only: a room of 924 with rows of 20 holds 46. At least one record goes on
    // a page however small it is, which also keeps PageCount from dividing by zero.
    l.recordsPerPage = std::max(1, int(std::floor(room / l.rowHeight)));
    l.recordCount = recordCount(l.grid);
    return l;
}

QList<TColumnEh *> TRepPrintAction::PrintedColumns() const
{
    const TDBGridEh *grid = Grid();
    return grid ? shownColumns(grid) : QList<TColumnEh *>();
}

QList<TPrintPage> TRepPrintAction::Pages(QPrinter *printer) const
{
    const TPrintLayout l = Layout(printer);
    QList<TPrintPage> pages;
    for (int page = 0; page < l.PageCount(); ++page)
        pages << l.Page(page);
    return pages;
}

void TRepPrintAction::DrawPage(QPainter &painter, const TPrintLayout &l, int page) const
{
    if (!l.grid)
        return;
    painter.save();
    painter.scale(l.scale, l.scale);
    QFont font = l.grid->font();
    font.setPixelSize(12);
    QFont bold = font;
    bold.setBold(true);
    const QPen line(QColor(128, 128, 128), 0);

    qreal y = 0;
    if (l.titleHeight > 0) {
        QFont titleFont = bold;
        titleFont.setPixelSize(18);
        painter.setFont(titleFont);
        painter.setPen(Qt::black);
        painter.drawText(QRectF(0, 0, l.page.width(), l.titleHeight), Qt::AlignCenter, m_title);
        y = l.titleHeight;
    }
    const auto cells = [&](qreal top, qreal height, const auto &draw) {
        qreal x = 0;
        for (const TColumnEh *column : l.columns) {
            const QRectF cell(x, top, std::max(0, column->Width()), height);
            draw(column, cell);
            painter.setPen(line);
            painter.setBrush(Qt::NoBrush);
            painter.drawRect(cell);
            x += cell.width();
        }
    };
    painter.setFont(bold);
    cells(y, l.headerHeight, [&](const TColumnEh *column, const QRectF &cell) {
        painter.fillRect(cell, QColor(230, 230, 230));
        painter.setPen(Qt::black);
        drawWhole(painter, cell.adjusted(2, 1, -2, -1),
                  int(column->TitleAlignment() & Qt::AlignHorizontal_Mask), column->TitleCaption());
    });
    y += l.headerHeight;
    painter.setFont(font);
    const TPrintPage records = l.Page(page);
    // A preview draws part of a page: rows outside the painter's clip are not read.
    const QRectF visible = painter.hasClipping() ? painter.clipBoundingRect() : QRectF();
    for (int recNo = records.firstRecNo; recNo <= records.lastRecNo; ++recNo) {
        if (!visible.isNull() && (y + l.rowHeight < visible.top() || y > visible.bottom())) {
            y += l.rowHeight;
            continue;
        }
        cells(y, l.rowHeight, [&](const TColumnEh *column, const QRectF &cell) {
            painter.setPen(Qt::black);
            const int align = column->Checkboxes()
                                  ? int(Qt::AlignHCenter)
                                  : int(column->Alignment() & Qt::AlignHorizontal_Mask);
            // A text wider than its column is shrunk or wrapped, never cut.
            drawWhole(painter, cell.adjusted(2, 1, -2, -1), align, shownText(column, recNo));
        });
        y += l.rowHeight;
    }
    painter.setPen(Qt::black);
    painter.drawText(QRectF(0, l.page.height() - l.footerHeight, l.page.width(), l.footerHeight),
                     Qt::AlignRight | Qt::AlignVCenter,
                     QStringLiteral("第 %1 页，共 %2 页").arg(page + 1).arg(l.PageCount()));
    painter.restore();
}

bool TRepPrintAction::Print(QPrinter *printer, QWidget *progressParent) const
{
    const TPrintLayout l = Layout(printer);
    if (!l.grid)
        return false;
    int first = 0;
    int last = l.PageCount() - 1;
    if (printer->printRange() == QPrinter::PageRange && printer->fromPage() > 0) {
        first = std::min(last, printer->fromPage() - 1);
        last = std::clamp(printer->toPage() > 0 ? printer->toPage() - 1 : last, first, last);
    }
    printer->setDocName(m_title);
    if (!printer->outputFileName().isEmpty() && !ownerOnlyFile(printer->outputFileName()))
        return false;
    QPainter painter;
    if (!painter.begin(printer))
        return false;
    // A job of a few pages is done before the user would look; a longer one shows how far it
    // is and can be stopped.
    constexpr int kQuietPages = 5;
    std::unique_ptr<QProgressDialog> progress;
    if (progressParent && last - first + 1 > kQuietPages) {
        progress
            = std::make_unique<QProgressDialog>(QStringLiteral("正在打印…"), QStringLiteral("取消"),
                                                0, last - first + 1, progressParent);
        progress->setWindowTitle(m_title.isEmpty() ? QStringLiteral("打印") : m_title);
        progress->setWindowModality(Qt::WindowModal);
        progress->setMinimumDuration(0);
    }
    for (int page = first; page <= last; ++page) {
        if (progress) {
            progress->setLabelText(QStringLiteral("正在打印第 %1 页，共 %2 页")
                                       .arg(page - first + 1)
                                       .arg(last - first + 1));
            progress->setValue(page - first);
            if (progress->wasCanceled()) {
                printer->abort();
                painter.end();
                return false;
            }
        }
        if (page > first)
            printer->newPage();
        DrawPage(painter, l, page);
    }
    return painter.end();
}

void TRepPrintAction::ExecuteTarget()
{
    if (!Grid())
        return;
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(m_title);
    // Set before the preview receives the printer, so it opens with the orientation that suits the
    // columns.
    printer.setPageOrientation(FittingOrientation(&printer));
    TRepPrintPreview preview(this, &printer, Target() ? Target()->window() : nullptr);
    preview.exec();
}

// ---------------------------------------------------------------------------------------------

namespace {

// Frees the workbook on every path that does not close it, writing nothing: a failed export
// leaves no half-written file behind.
struct Workbook
{
    // Owned here until workbook_close takes it over; ExportTo then sets it to null so that it is
    // not freed twice.
    lxw_workbook *book = nullptr;
    ~Workbook()
    {
        if (book)
            lxw_workbook_free(book);
    }
};

// Excel's limits: characters (UTF-16 units) in one cell, rows in one sheet.
constexpr qsizetype kMaxCellText = 32767;
// Held in 64 bits, so that adding the heading rows to the record count cannot overflow in the
// comparison.
constexpr qint64 kMaxSheetRows = LXW_ROW_MAX;

// Replaces the characters Excel forbids in sheet names and cuts to its limit of 31, so "2024/05"
// becomes "2024_05". The cut is made before the conversion to UTF-8, because the limit counts
// characters, not bytes.
QByteArray sheetName(const QString &name)
{
    QString out;
    for (QChar c : name)
        out += QStringView(u"[]:*?/\\").contains(c) ? QChar(u'_') : c;
    return out.left(31).toUtf8();
}

// The sheet's date serial of a wall-clock time (days since 1899-12-30, Excel's leap day of 1900
// counted) as the shortest decimal text that reads back to the same millisecond, never below it:
// 17:30:00 is written 0.72916667, which reads 17:30:00.000 whether a reader rounds or truncates.
// Worked out from the stored wall-clock milliseconds alone, no time zone read. None before
// 1900-01-01, which the sheet cannot hold.
std::optional<double> dateSerial(qint64 wallClockMSecs)
{
    constexpr qint64 msPerDay = 86400000;
    // Days from 1899-12-30 (the sheet's day 0); 1970-01-01 is day 25569.
    qint64 days = wallClockMSecs / msPerDay;
    qint64 ms = wallClockMSecs % msPerDay;
    if (ms < 0) {
        ms += msPerDay;
        --days;
    }
    days += 25569;
    if (days < 2) // before 1900-01-01
        return std::nullopt;
    if (days < 61) // before 1900-03-01: the sheet counts a 1900-02-29 that never was
        --days;
    char text[40];
    char *end = std::to_chars(text, text + sizeof text, days).ptr;
    if (ms != 0) {
        qint64 scale = 1;
        for (int digits = 1; digits <= 9; ++digits) {
            scale *= 10;
            // Fraction digits q / scale >= ms / msPerDay, by less than half a millisecond.
            const qint64 q = (ms * scale + msPerDay - 1) / msPerDay;
            if (2 * (q * msPerDay - ms * scale) < scale) {
                char fraction[12];
                char *last = std::to_chars(fraction, fraction + sizeof fraction, q).ptr;
                *end++ = '.';
                for (int pad = digits - int(last - fraction); pad > 0; --pad)
                    *end++ = '0';
                while (last > fraction && last[-1] == '0')
                    --last;
                end = std::copy(fraction, last, end);
                break;
            }
        }
    }
    double serial = 0;
    std::from_chars(text, end, serial);
    return serial;
}

// The digits of an exact number (a whole number, a decimal) that a sheet's number, a double,
// would not give back: the number is then written as this text. Empty when the double holds it.
QString digitsBeyondDouble(const Variant &value)
{
    const Variant::Type type = value.type();
    if (type != Variant::Integer && type != Variant::UnsignedInteger
        && type != Variant::DecimalNumber)
        return {};
    const Decimal exact = value.toDecimal();
    // Fifteen significant digits or fewer always come back from a double.
    constexpr Decimal::Units fifteenDigits = 1000000000000000;
    if (exact.units > -fifteenDigits && exact.units < fifteenDigits)
        return {};
    const double number = exact.toDouble();
    const QString shortest = QString::number(number, 'f', QLocale::FloatingPointShortest);
    const auto back = Decimal::parse(QStringView(shortest));
    if (std::isfinite(number) && back && back->compare(exact) == 0)
        return {};
    char text[Decimal::TextMax];
    return QString::fromLatin1(text, exact.writeText(text, true));
}

// Date display formats use "n" for minutes; the sheet uses "m" after an hour.
QString excelDateFormat(const QString &displayFormat, bool withTime)
{
    // Without a display format the choice is made for each value, so a date at midnight shows no
    // time.
    if (displayFormat.isEmpty())
        return withTime ? QStringLiteral("yyyy-mm-dd hh:mm:ss") : QStringLiteral("yyyy-mm-dd");
    return QString(displayFormat).replace(u'n', u'm').replace(u'N', u'm');
}

} // namespace

TRepExportExcel::TRepExportExcel(QObject *parent) : TRepExportAction(parent) {}

// NOLINTNEXTLINE(readability-function-size): the sheet top to bottom, every write checked
Result<void> TRepExportExcel::ExportTo(const QString &fileName, QWidget *progressParent) const
{
    const auto fail = [](const QString &why) { return Result<void>::failure(why); };
    const TDBGridEh *grid = Grid();
    if (!grid)
        return fail(QStringLiteral("没有可导出的表格"));
    const QList<TColumnEh *> columns = shownColumns(grid);
    const TADODataSet *ds = grid->DataSet();
    const int count = recordCount(grid);
    const bool withTitle = m_options.testFlag(ExportTitle) && !m_title.isEmpty();
    const lxw_row_t headerRow = withTitle ? 1 : 0;
    // Refused before anything is written: the records would not all fit on the sheet.
    if (qint64(headerRow) + 1 + count > kMaxSheetRows) {
        return fail(QStringLiteral("共 %1 条记录，超过 Excel 工作表最多 %2 条记录的限制，未导出。"
                                   "请缩小查询范围后分批导出。")
                        .arg(count)
                        .arg(kMaxSheetRows - headerRow - 1));
    }
    if (columns.size() > LXW_COL_MAX)
        return fail(QStringLiteral("列数超过 Excel 工作表的限制，未导出。"));

    Workbook workbook;
    // Rows go to the file as they are written: the memory an export takes does not grow with
    // the records.
    lxw_workbook_options bookOptions{};
    bookOptions.constant_memory = LXW_TRUE;
    workbook.book = workbook_new_opt(QFile::encodeName(fileName).constData(), &bookOptions);
    if (!workbook.book)
        return fail(QStringLiteral("无法创建文件 %1").arg(QDir::toNativeSeparators(fileName)));
    const QByteArray sheet = sheetName(m_sheetName);
    lxw_worksheet *ws
        = workbook_add_worksheet(workbook.book, sheet.isEmpty() ? nullptr : sheet.constData());
    if (!ws)
        return fail(QStringLiteral("无法创建工作表"));

    lxw_format *header = workbook_add_format(workbook.book);
    format_set_bold(header);
    format_set_border(header, LXW_BORDER_THIN);
    format_set_align(header, LXW_ALIGN_CENTER);
    lxw_format *titleFormat = workbook_add_format(workbook.book);
    format_set_bold(titleFormat);
    format_set_font_size(titleFormat, 14);
    format_set_align(titleFormat, LXW_ALIGN_CENTER);
    QHash<QString, lxw_format *> numberFormats;
    const auto numberFormat = [&](const QString &excel) -> lxw_format * {
        if (excel == u"General")
            return nullptr;
        lxw_format *&format = numberFormats[excel];
        if (!format) {
            format = workbook_add_format(workbook.book);
            format_set_num_format(format, excel.toUtf8().constData());
        }
        return format;
    };
    // How each column's cells are written, and in which formats, decided once per column.
    struct ColumnPlan
    {
        enum Kind { Check, StoredText, ShownText, Boolean, Date, Number } kind = ShownText;
        int field = -1;
        lxw_format *date = nullptr;     // a date without a time
        lxw_format *dateTime = nullptr; // a date with a time
        lxw_format *number = nullptr;
    };
    std::vector<ColumnPlan> plans;
    for (const TColumnEh *column : columns) {
        ColumnPlan plan;
        plan.field = column->field();
        const FieldType type = plan.field >= 0 ? ds->fieldDef(plan.field).type : FieldType::String;
        const QString display = plan.field >= 0 ? ds->displayFormat(plan.field) : QString();
        if (column->Checkboxes())
            plan.kind = ColumnPlan::Check;
        else if (plan.field < 0 || column->hasLookup() || type == FieldType::LongBinary)
            plan.kind = ColumnPlan::ShownText;
        else if (type == FieldType::String)
            plan.kind = ColumnPlan::StoredText; // a text shows as it is stored
        else if (type == FieldType::Boolean)
            plan.kind = ColumnPlan::Boolean;
        else if (type == FieldType::DateTime) {
            plan.kind = ColumnPlan::Date;
            plan.date = numberFormat(excelDateFormat(display, false));
            plan.dateTime = numberFormat(excelDateFormat(display, true));
        } else {
            plan.kind = ColumnPlan::Number;
            plan.number = numberFormat(ExcelNumberFormat(display));
        }
        plans.push_back(plan);
    }

    // Every write is checked: nothing is dropped while the export reports success.
    QString failure;
    const auto written = [&](lxw_error result, const QString &where) {
        if (result == LXW_NO_ERROR)
            return true;
        failure = QStringLiteral("%1无法写入工作表：%2")
                      .arg(where, QString::fromUtf8(lxw_strerror(result)));
        return false;
    };
    const auto textFits = [&](const QString &text, const QString &where) {
        if (text.size() <= kMaxCellText)
            return true;
        failure = QStringLiteral("%1有 %2 个字符，超过 Excel 单元格最多 %3 个字符的限制，未导出。")
                      .arg(where)
                      .arg(text.size())
                      .arg(kMaxCellText);
        return false;
    };
    const auto writeText = [&](lxw_row_t row, lxw_col_t col, const QString &text,
                               lxw_format *format, const QString &where) {
        return textFits(text, where)
               && written(worksheet_write_string(ws, row, col, text.toUtf8().constData(), format),
                          where);
    };

    const lxw_col_t lastColumn = lxw_col_t(std::max<qsizetype>(0, columns.size() - 1));
    if (withTitle) {
        const QString where = QStringLiteral("标题");
        if (!textFits(m_title, where))
            return fail(failure);
        const QByteArray title = m_title.toUtf8();
        const lxw_error result
            = columns.size() > 1
                  ? worksheet_merge_range(ws, 0, 0, 0, lastColumn, title.constData(), titleFormat)
                  : worksheet_write_string(ws, 0, 0, title.constData(), titleFormat);
        if (!written(result, where))
            return fail(failure);
    }
    for (qsizetype c = 0; c < columns.size(); ++c) {
        const QString where = QStringLiteral("列标题“%1”").arg(columns[c]->TitleCaption());
        if (!writeText(headerRow, lxw_col_t(c), columns[c]->TitleCaption(), header, where)
            || !written(worksheet_set_column_pixels(ws, lxw_col_t(c), lxw_col_t(c),
                                                    uint32_t(std::max(0, columns[c]->Width())),
                                                    nullptr),
                        where))
            return fail(failure);
    }
    const TRecordset &rs = *ds->recordset();
    const pz::RowStore &store = rs.store();
    std::string cellText; // a stored text with its terminating zero, as the sheet takes it
    // A long export shows how far it is and can be stopped; nothing is written then.
    std::unique_ptr<QProgressDialog> progress;
    if (progressParent && count > ProgressRecords()) {
        progress = std::make_unique<QProgressDialog>(
            QStringLiteral("正在导出…"), QStringLiteral("取消"), 0, count, progressParent);
        progress->setWindowTitle(QStringLiteral("导出"));
        progress->setWindowModality(Qt::WindowModal);
        progress->setMinimumDuration(0);
    }
    constexpr int kProgressStep = 1000;
    lxw_row_t row = headerRow;
    for (int recNo = 1; recNo <= count; ++recNo) {
        if (progress && recNo % kProgressStep == 1) {
            progress->setLabelText(
                QStringLiteral("正在导出第 %1 条记录，共 %2 条").arg(recNo).arg(count));
            progress->setValue(recNo - 1);
            if (progress->wasCanceled())
                return fail(CanceledMessage());
        }
        ++row;
        const int storeRow = rs.rowAt(recNo - 1);
        for (qsizetype c = 0; c < columns.size(); ++c) {
            const TColumnEh *column = columns[c];
            const ColumnPlan &plan = plans[size_t(c)];
            const lxw_col_t col = lxw_col_t(c);
            const auto where = [&] {
                return QStringLiteral("第 %1 条记录的“%2”").arg(recNo).arg(column->TitleCaption());
            };
            const int field = plan.field;
            lxw_error result = LXW_NO_ERROR;
            switch (plan.kind) {
            case ColumnPlan::Check:
                result = worksheet_write_boolean(ws, row, col,
                                                 column->CheckState(recNo) == Qt::Checked, nullptr);
                break;
            case ColumnPlan::ShownText: {
                if (field >= 0 && store.isNull(field, storeRow))
                    continue;
                const QString text = column->DisplayText(recNo);
                if (!text.isEmpty() && !writeText(row, col, text, nullptr, where()))
                    return fail(failure);
                continue;
            }
            case ColumnPlan::StoredText: {
                const std::string_view bytes = store.bytesAt(field, storeRow);
                if (bytes.empty())
                    continue;
                // UTF-8 bytes are at least as many as UTF-16 units: only a long text is counted.
                if (bytes.size() > size_t(kMaxCellText)
                    && !textFits(store.textAt(field, storeRow), where()))
                    return fail(failure);
                cellText.assign(bytes);
                result = worksheet_write_string(ws, row, col, cellText.c_str(), nullptr);
                break;
            }
            case ColumnPlan::Boolean:
                if (store.isNull(field, storeRow))
                    continue;
                result = worksheet_write_boolean(ws, row, col, store.intAt(field, storeRow) != 0,
                                                 nullptr);
                break;
            case ColumnPlan::Date: {
                if (store.isNull(field, storeRow))
                    continue;
                const qint64 msecs = store.intAt(field, storeRow);
                const std::optional<double> serial = dateSerial(msecs);
                if (!serial) {
                    // Before the sheet's first day: kept as the text the grid shows.
                    if (!writeText(row, col, column->DisplayText(recNo), nullptr, where()))
                        return fail(failure);
                    continue;
                }
                const bool withTime = msecs % 86400000 != 0;
                result = worksheet_write_number(ws, row, col, *serial,
                                                withTime ? plan.dateTime : plan.date);
                break;
            }
            case ColumnPlan::Number: {
                if (store.isNull(field, storeRow))
                    continue;
                // The record set's own value: the data set may hand decimals on as doubles.
                const QString digits = digitsBeyondDouble(rs.rowValue(field, storeRow));
                if (!digits.isEmpty()) {
                    if (!writeText(row, col, digits, nullptr, where()))
                        return fail(failure);
                    continue;
                }
                const double number = ds->fieldValueAt(field, recNo).toDouble();
                if (!std::isfinite(number)) {
                    // A sheet has no number for NaN or infinity: the grid's text stands instead.
                    if (!writeText(row, col, column->DisplayText(recNo), nullptr, where()))
                        return fail(failure);
                    continue;
                }
                result = worksheet_write_number(ws, row, col, number, plan.number);
                break;
            }
            }
            if (!written(result, where()))
                return fail(failure);
        }
    }
    // The columns frozen in the grid are the leading visible ones; those of them exported (not
    // the tick column) stay frozen.
    int frozen = 0;
    for (int i = 0, seen = 0; i < grid->ColumnCount() && seen < grid->FrozenCols(); ++i) {
        if (!grid->Column(i)->Visible())
            continue;
        ++seen;
        frozen += isSelectionColumn(grid->Column(i)) ? 0 : 1;
    }
    worksheet_freeze_panes(ws, headerRow + 1, lxw_col_t(frozen));
    if (m_options.testFlag(AutoFilter) && !columns.isEmpty()
        && !written(worksheet_autofilter(ws, headerRow, 0, std::max(headerRow, row), lastColumn),
                    QStringLiteral("筛选")))
        return fail(failure);

    if (!ownerOnlyFile(fileName))
        return fail(QStringLiteral("无法创建文件 %1").arg(QDir::toNativeSeparators(fileName)));
    const lxw_error result = workbook_close(workbook.book);
    workbook.book = nullptr;
    if (result != LXW_NO_ERROR) {
        return fail(
            QStringLiteral("无法写入文件 %1：%2")
                .arg(QDir::toNativeSeparators(fileName), QString::fromUtf8(lxw_strerror(result))));
    }
    return success();
}

void TRepExportExcel::ExecuteTarget()
{
    if (!Grid())
        return;
    QWidget *parent = Target() ? Target()->window() : nullptr;
    const QDir folder
        = !m_folder.isEmpty() && QDir(m_folder).exists() ? QDir(m_folder) : QDir::home();
    const QString suggested = folder.filePath(
        (m_title.isEmpty() ? QStringLiteral("export") : m_title) + QStringLiteral(".xlsx"));
    QString fileName;
    if (ChooseFile) {
        fileName = ChooseFile(parent, suggested);
    } else {
        fileName = QFileDialog::getSaveFileName(parent, QStringLiteral("导出到Excel文件"),
                                                suggested, QStringLiteral("Excel 文件 (*.xlsx)"));
    }
    if (fileName.isEmpty())
        return;
    if (QFileInfo(fileName).suffix().compare(u"xlsx", Qt::CaseInsensitive) != 0)
        fileName += QStringLiteral(".xlsx");
    if (const Result<void> exported = ExportTo(fileName, parent); !exported) {
        if (exported.error() != CanceledMessage())
            pzMsgBox(exported.error(), QStringLiteral("导出"), MsgBox::IconWarning);
        return;
    }
    pzMsgBox(QStringLiteral("已导出 %1 条记录到 %2")
                 .arg(recordCount(Grid()))
                 .arg(QDir::toNativeSeparators(fileName)),
             QStringLiteral("导出"), MsgBox::IconInformation);
    const QString used = QFileInfo(fileName).absolutePath();
    if (used != m_folder) {
        m_folder = used;
        emit folderChanged(used);
    }
}
