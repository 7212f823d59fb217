// The export of a list of 100,000 records (--million: 1,000,000) to .xlsx through the grid's
// export action, against the tightest plain form of the same file: libxlsxwriter in its
// constant-memory mode writing the same cells (texts, numbers and dates with the same formats,
// the bold column titles) from values prepared beforehand. The baseline leaves out reading the
// record set (its cells are prepared untimed) and the checks of every write. Both are timed
// until the file is closed, and the memory each takes at its peak above the process before it
// is printed against the record set's size (goal <= 1.5 for the export).
// --smoke: 2,000 records, one run.

#include "bench/core/benchutil.h"

#include "platform/core/dataset.h"
#include "platform/core/recordset.h"
#include "platform/core/rowstore.h"
#include "platform/ui/tdbgrideh.h"
#include "platform/ui/trepactions.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <sys/resource.h>
#include <xlsxwriter.h>

#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

namespace {

// The process's resident size now ("VmRSS:") or at its peak since the last reset ("VmHWM:").
double statusBytes(const char *key)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(key))
            return line.mid(int(std::strlen(key))).trimmed().split(' ').first().toDouble() * 1024;
    }
    return 0;
}

// From here on the peak counts from the memory held now.
void resetPeak()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

struct Column
{
    const char *field;
    const char *title;
    FieldType type;
};

// The virtual NAV list's exported columns.
const Column kColumns[] = {
    {"l_ztbh", "账套编号", FieldType::Integer},
    {"vc_name", "账套名称", FieldType::String},
    {"d_hqrq", "行情日期", FieldType::DateTime},
    {"vc_zqdm", "证券代码", FieldType::String},
    {"vc_zqjc", "证券名称", FieldType::String},
    {"en_xnjz", "虚拟净值", FieldType::Decimal},
    {"l_qrzt", "确认状态", FieldType::Integer},
    {"vc_wbjjzh", "外部基金账号", FieldType::String},
    {"vc_wbkhmc", "外部客户名称", FieldType::String},
    {"en_feye", "份额余额", FieldType::Decimal},
    {"d_qrsj", "确认时间", FieldType::DateTime},
    {"vc_qrr", "确认人", FieldType::String},
};
constexpr int kStateColumn = 6;
const char *const kStates[] = {"未确认", "确认成功", "弃用"};

TRecordsetPtr makeRecords(int rows)
{
    std::vector<FieldDef> fields;
    for (const Column &c : kColumns) {
        FieldDef def{QString::fromUtf8(c.field), c.type};
        if (c.type == FieldType::Decimal) {
            def.precision = 18;
            def.scale = 4;
        }
        fields.push_back(def);
    }
    TRecordsetBuilder b(fields);
    b.reserve(rows);
    const qint64 day = 86400000;
    const qint64 base = qint64(20454) * day; // 2026-01-01, wall clock
    for (int r = 0; r < rows; ++r) {
        b.addRow();
        b.setInt(0, 100 + r % 50);
        b.setText(1, QStringLiteral("价值精选%1").arg(r % 50));
        b.setDateTime(2, base - qint64(r % 300) * day);
        b.setText(3, QStringLiteral("%1").arg(160000 + r % 9000));
        b.setText(4, QStringLiteral("润和成长%1").arg(r % 97));
        b.setDecimal(5, Decimal{10000 + r % 30000, 4});
        b.setInt(6, 1 + r % 3);
        b.setText(7, QStringLiteral("WB%1").arg(r, 8, 10, QChar(u'0')));
        b.setText(8, QStringLiteral("机构客户%1号").arg(r % 60));
        b.setDecimal(9, Decimal{qint64(r) * 104729, 4});
        b.setDateTime(10, base + qint64(r % 1000) * 3600000 + 1000);
        b.setText(11, QString::number(1001 + r % 20));
    }
    return b.finish();
}

// One cell of the baseline: a text, or a number in one of the formats.
struct Cell
{
    enum Kind { Text, Number, Date, DateTime } kind = Text;
    std::string text;
    double number = 0;
};

// The cells the export writes, read out of the record set beforehand (dates as serials).
std::vector<Cell> prepareCells(const TRecordset &rs)
{
    const pz::RowStore &store = rs.store();
    std::vector<Cell> cells;
    cells.reserve(size_t(rs.recordCount()) * std::size(kColumns));
    for (int r = 0; r < rs.recordCount(); ++r) {
        for (int c = 0; c < int(std::size(kColumns)); ++c) {
            Cell cell;
            switch (kColumns[c].type) {
            case FieldType::String:
                cell.text = std::string(store.bytesAt(c, r));
                break;
            case FieldType::DateTime: {
                const qint64 ms = store.intAt(c, r);
                cell.kind = ms % 86400000 ? Cell::DateTime : Cell::Date;
                cell.number = double(ms) / 86400000.0 + 25569;
                break;
            }
            default:
                if (c == kStateColumn) {
                    cell.text = kStates[store.intAt(c, r) - 1];
                } else {
                    cell.kind = Cell::Number;
                    cell.number = kColumns[c].type == FieldType::Decimal
                                      ? store.decimalAt(c, r).toDouble()
                                      : double(store.intAt(c, r));
                }
                break;
            }
            cells.push_back(std::move(cell));
        }
    }
    return cells;
}

// The plain loop: the same cells in the same formats, constant-memory mode.
bool plainExport(const std::vector<Cell> &cells, const char *file)
{
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    lxw_workbook *book = workbook_new_opt(file, &options);
    lxw_worksheet *ws = workbook_add_worksheet(book, nullptr);
    lxw_format *header = workbook_add_format(book);
    format_set_bold(header);
    format_set_border(header, LXW_BORDER_THIN);
    format_set_align(header, LXW_ALIGN_CENTER);
    lxw_format *number = workbook_add_format(book);
    format_set_num_format(number, "#,##0.0000");
    lxw_format *date = workbook_add_format(book);
    format_set_num_format(date, "yyyy-mm-dd");
    lxw_format *dateTime = workbook_add_format(book);
    format_set_num_format(dateTime, "yyyy-mm-dd hh:mm:ss");
    const int columns = int(std::size(kColumns));
    for (int c = 0; c < columns; ++c)
        worksheet_write_string(ws, 0, lxw_col_t(c), kColumns[c].title, header);
    for (size_t i = 0; i < cells.size(); ++i) {
        const Cell &cell = cells[i];
        const auto row = lxw_row_t(1 + i / size_t(columns));
        const auto col = lxw_col_t(i % size_t(columns));
        switch (cell.kind) {
        case Cell::Text:
            worksheet_write_string(ws, row, col, cell.text.c_str(), nullptr);
            break;
        case Cell::Number:
            worksheet_write_number(ws, row, col, cell.number, number);
            break;
        case Cell::Date:
            worksheet_write_number(ws, row, col, cell.number, date);
            break;
        case Cell::DateTime:
            worksheet_write_number(ws, row, col, cell.number, dateTime);
            break;
        }
    }
    return workbook_close(book) == LXW_NO_ERROR;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const bool smoke = bench::smoke(argc, argv);
    const bool million = app.arguments().contains(QStringLiteral("--million"));
    const int records = smoke ? 2000 : million ? 1000000 : 100000;
    const int runs = smoke ? 1 : million ? 1 : 3;

    QWidget frame;
    auto *layout = new QVBoxLayout(&frame);
    auto *grid = new TDBGridEh(&frame);
    layout->addWidget(grid);
    TADODataSet ds;
    TDataSource source;
    ds.setDisplayFormat(QStringLiteral("en_xnjz"), QStringLiteral(",##0.0000"));
    ds.setDisplayFormat(QStringLiteral("en_feye"), QStringLiteral(",##0.0000"));
    ds.setRecordset(makeRecords(records));
    source.setDataSet(&ds);
    for (const Column &c : kColumns) {
        TColumnEh *column = grid->AddColumn();
        column->setFieldName(QString::fromUtf8(c.field));
        column->setTitleCaption(QString::fromUtf8(c.title));
        column->setWidth(100);
    }
    grid->Column(kStateColumn)->setKeyList({"1", "2", "3"});
    grid->Column(kStateColumn)->setPickList({"未确认", "确认成功", "弃用"});
    grid->setDataSource(&source);
    TRepExportExcel excel;
    excel.setTarget(&frame);
    const double recordSet = double(ds.recordset()->store().allocatedBytes());

    QTemporaryDir dir;
    const QString productFile = dir.filePath(QStringLiteral("product.xlsx"));
    const QByteArray plainFile = QFile::encodeName(dir.filePath(QStringLiteral("plain.xlsx")));

    // The product first, its peak measured from the memory held before it.
    const double before = statusBytes("VmRSS:");
    resetPeak();
    bool exported = true;
    const double product = bench::best(
        runs, [&] { exported = static_cast<bool>(excel.ExportTo(productFile)) && exported; });
    const double productPeak = statusBytes("VmHWM:") - before;

    double plainPeak = 0;
    double plain = 1e300;
    bool written = true;
    for (int run = 0; run < runs; ++run) {
        std::vector<Cell> cells = prepareCells(*ds.recordset());
        const double held = statusBytes("VmRSS:");
        resetPeak();
        plain = std::min(plain, bench::best(1, [&] {
                             written = plainExport(cells, plainFile.constData()) && written;
                         }));
        plainPeak = std::max(plainPeak, statusBytes("VmHWM:") - held);
    }
    if (!exported || !written) {
        std::fprintf(stderr, "an export failed\n");
        return 1;
    }
    std::printf("export of %d records, %d columns (best of %d): %.1f ms, %.1f MiB file; plain "
                "libxlsxwriter loop %.1f ms, %.1f MiB file\n",
                records, int(std::size(kColumns)), runs, product * 1e3,
                double(QFile(productFile).size()) / 1048576.0, plain * 1e3,
                double(QFile(QString::fromLocal8Bit(plainFile)).size()) / 1048576.0);
    std::printf("  record set %.1f MiB; peak above the process before: export %.1f MiB, plain "
                "loop %.1f MiB (beside its prepared cells)\n",
                recordSet / 1048576.0, productPeak / 1048576.0, plainPeak / 1048576.0);
    bool met
        = bench::report("export / libxlsxwriter constant-memory loop", product / plain, 1.3, true);
    met = bench::report("memory an export takes at its peak / record set", productPeak / recordSet,
                        1.5, true)
          && met;
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("peak memory of the process: %.1f MiB\n", double(usage.ru_maxrss) / 1024.0);
    Q_UNUSED(met);
    return 0;
}
