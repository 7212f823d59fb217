// Opening the print preview of 100,000 records, until its first page is on the screen,
// against showing that first page alone: a plain window of the same size that paints the same
// texts (from a prepared vector of strings) in the same boxes with QPainter. Then the preview
// closes and the process's resident size is compared with its size before.
// --smoke: 2,000 records, one run. --grab FILE: saves the open preview as an image.

#include "bench/core/benchutil.h"

#include "platform/core/dataset.h"
#include "platform/core/recordset.h"
#include "platform/ui/tdbgrideh.h"
#include "platform/ui/trepactions.h"
#include "platform/ui/trepprintpreview.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPainter>
#include <QPrinter>
#include <QVBoxLayout>

#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

namespace {

// Resident and peak resident size of this process, in MiB.
double statusMiB(const char *key)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(key))
            return line.mid(int(std::strlen(key))).trimmed().split(' ').first().toDouble() / 1024;
    }
    return 0;
}

struct Column
{
    const char *field;
    const char *title;
    int width;
};

// The virtual NAV list's columns, as wide as the list frame declares them.
const Column kColumns[] = {
    {"l_xgbz", "状态", 40},
    {"vc_ztbh", "账套编号", 80},
    {"vc_ztmc", "账套名称", 100},
    {"d_hqrq", "行情日期", 80},
    {"vc_zqdm", "证券代码", 80},
    {"vc_zqjc", "证券名称", 100},
    {"en_xnjz", "虚拟净值", 100},
    {"l_qrzt", "确认状态", 80},
    {"vc_wbjjzh", "外部基金账号", 100},
    {"vc_wbkhmc", "外部客户名称", 100},
    {"vc_wbjjdm", "外部基金代码", 100},
    {"vc_wbjjmc", "外部基金名称", 100},
    {"en_fe", "份额余额", 100},
};

TRecordsetPtr makeRecords(int rows)
{
    std::vector<FieldDef> f;
    for (const Column &c : kColumns) {
        const QString name = QString::fromUtf8(c.field);
        FieldType type = FieldType::String;
        if (name.startsWith(u"l_"))
            type = FieldType::Integer;
        else if (name.startsWith(u"en_"))
            type = FieldType::Double;
        else if (name.startsWith(u"d_"))
            type = FieldType::DateTime;
        f.push_back({name, type});
    }
    TRecordsetBuilder b(f);
    b.reserve(rows);
    const QDateTime day(QDate(2026, 12, 23), QTime(0, 0));
    for (int r = 0; r < rows; ++r) {
        b.addRow();
        b.setInt(0, r % 4);
        b.setText(1, QString::number(100 + r % 50));
        b.setText(2, QStringLiteral("价值精选%1").arg(r % 50));
        b.setValue(3, Variant(day.addDays(-(r % 300))));
        b.setText(4, QStringLiteral("%1").arg(160000 + r % 9000));
        b.setText(5, QStringLiteral("润和成长%1").arg(r % 97));
        b.setDouble(6, 1 + r / 1e6);
        b.setInt(7, 1 + r % 3);
        b.setText(8, QStringLiteral("WB%1").arg(r, 8, 10, QChar(u'0')));
        b.setText(9, QStringLiteral("机构客户%1号").arg(r % 60));
        b.setText(10, QStringLiteral("OF%1").arg(r % 9000, 5, 10, QChar(u'0')));
        b.setText(11, QStringLiteral("外部基金%1期").arg(r % 300));
        b.setDouble(12, r * 10.4729);
    }
    return b.finish();
}

// The plain drawing of one page: title, column titles and `rows` rows of prepared texts in
// boxes, scaled from screen pixels to the printer's, on a white page of `size`.
void drawPlainPage(QPainter &p, QSize size, qreal scale, const QString &title,
                   const std::vector<std::vector<QString>> &rows, int rowHeight)
{
    p.fillRect(QRect(QPoint(0, 0), size), Qt::white);
    p.scale(scale, scale);
    QFont font(QStringLiteral("宋体"));
    font.setPixelSize(12);
    QFont bold = font;
    bold.setBold(true);
    QFont big = bold;
    big.setPixelSize(18);
    p.setFont(big);
    p.drawText(QRectF(0, 0, size.width() / scale, 32), Qt::AlignCenter, title);
    qreal y = 32;
    p.setFont(bold);
    qreal x = 0;
    for (const Column &c : kColumns) {
        const QRectF cell(x, y, c.width, rowHeight + 4);
        p.fillRect(cell, QColor(230, 230, 230));
        p.drawText(cell.adjusted(2, 1, -2, -1), Qt::AlignLeft | Qt::AlignVCenter,
                   QString::fromUtf8(c.title));
        p.drawRect(cell);
        x += c.width;
    }
    y += rowHeight + 4;
    p.setFont(font);
    for (const std::vector<QString> &row : rows) {
        x = 0;
        for (size_t i = 0; i < row.size(); ++i) {
            const QRectF cell(x, y, kColumns[i].width, rowHeight);
            p.drawText(cell.adjusted(2, 1, -2, -1), Qt::AlignLeft | Qt::AlignVCenter, row[i]);
            p.drawRect(cell);
            x += kColumns[i].width;
        }
        y += rowHeight;
    }
}

// A window that shows one page drawn plainly, and knows when it has.
class PlainPageWindow : public QWidget
{
public:
    std::function<void(QPainter &)> draw;
    bool painted = false;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        draw(p);
        painted = true;
    }
};

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const bool smoke = bench::smoke(argc, argv);
    QString grab;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--grab") == 0)
            grab = QString::fromLocal8Bit(argv[i + 1]);
    }
    const int records = smoke ? 2000 : 100000;
    const int runs = smoke ? 1 : 5;

    // The list frame's parts: a grid over a data set of the records.
    QWidget frame;
    auto layout = new QVBoxLayout(&frame);
    auto grid = new TDBGridEh(&frame);
    layout->addWidget(grid);
    TADODataSet ds;
    TDataSource source;
    ds.setRecordset(makeRecords(records));
    source.setDataSet(&ds);
    for (const Column &c : kColumns) {
        TColumnEh *column = grid->AddColumn();
        column->setFieldName(QString::fromUtf8(c.field));
        column->setTitleCaption(QString::fromUtf8(c.title));
        column->setWidth(c.width);
    }
    grid->Column(7)->setKeyList({"1", "2", "3"});
    grid->Column(7)->setPickList({"未确认", "确认成功", "弃用"});
    grid->setDataSource(&source);
    TRepPrintAction print;
    print.setTarget(&frame);
    print.setTitle(QStringLiteral("虚拟净值"));
    print.setPrintOptions(TRepPrintAction::FitToPageWidth);

    QPrinter printer(QPrinter::HighResolution);
    printer.setPageOrientation(print.FittingOrientation(&printer));
    const TPrintLayout pageLayout = print.Layout(&printer);

    // Baseline: the first page's texts prepared beforehand, shown alone in a plain window at
    // the preview's scale.
    const QSize previewSize(900, 700);
    const qreal viewScale = qreal(previewSize.width() - 40) / pageLayout.paperSize.width();
    const QSize pageSize(int(pageLayout.paperSize.width() * viewScale),
                         int(pageLayout.paperSize.height() * viewScale));
    std::vector<std::vector<QString>> firstRows;
    for (int recNo = 1; recNo <= pageLayout.Page(0).lastRecNo; ++recNo) {
        std::vector<QString> row;
        for (int c = 0; c < grid->ColumnCount(); ++c)
            row.push_back(grid->Column(c)->DisplayText(recNo));
        firstRows.push_back(std::move(row));
    }
    const double plain = bench::best(runs, [&] {
        PlainPageWindow window;
        window.draw = [&](QPainter &p) {
            drawPlainPage(p, pageSize, viewScale * pageLayout.scale, print.Title(), firstRows,
                          int(pageLayout.rowHeight));
        };
        window.resize(previewSize);
        window.show();
        while (!window.painted)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        window.close();
    });

    // The preview: made, shown, and timed until its first page has been drawn.
    const double before = statusMiB("VmRSS:");
    double during = 0;
    int pageCount = 0;
    const double preview = bench::best(runs, [&] {
        TRepPrintPreview dialog(&print, &printer);
        dialog.resize(previewSize);
        dialog.show();
        while (dialog.DrawnPages().isEmpty())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        pageCount = dialog.PageCount();
        during = std::max(during, statusMiB("VmRSS:"));
        if (!grab.isEmpty())
            dialog.grab().save(grab);
        dialog.close();
    });
    QCoreApplication::processEvents();
    const double after = statusMiB("VmRSS:");

    std::printf("print preview of %d records (%d pages, %s), best of %d\n", records, pageCount,
                printer.pageLayout().orientation() == QPageLayout::Landscape ? "landscape"
                                                                             : "portrait",
                runs);
    std::printf("  first page alone in a plain window      %10.3f ms\n", plain * 1e3);
    std::printf("  preview opened, first page on screen    %10.3f ms\n", preview * 1e3);
    std::printf("  resident size: before %.1f MiB, open %.1f MiB, after closing %.1f MiB "
                "(peak %.1f MiB)\n",
                before, during, after, statusMiB("VmHWM:"));
    bool met = bench::report("preview opening / first page alone", preview / plain, 2.0, true);
    met = bench::report("resident size after closing / before opening", after / before, 1.1, true)
          && met;
    return smoke || met ? 0 : 1;
}
