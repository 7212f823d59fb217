// Speed of the list frame against baselines measured in the same run, printed as ratios:
// sorting by a title (against ranking each distinct text once by the same collation and sorting
// the row indexes by rank), reloading with many ticked records (against the same reload with
// none), finding with no match (against one memmem over the shown texts in one UTF-8 buffer) and
// scrolling the grid page by page (against a small list). What each baseline leaves out is said
// where it is built. `--smoke` runs everything once on a tiny list.

#include "framework/ui/tbaselistframe.h"
#include "platform/core/dataset.h"
#include "platform/core/recordset.h"
#include "platform/core/xmlrecordset.h"

#include <QApplication>
#include <QCollator>
#include <QElapsedTimer>
#include <QScrollBar>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <numeric>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace {

// One table drives both sides: makeList builds the record fields from it and BenchFrame the grid
// columns. A field's position here is also the column number makeList passes to its setters, so
// inserting or moving an entry means renumbering those calls.
struct FieldSpec
{
    const char *name;
    FieldType type;
    const char *spec; // column specification; none for fields without a column
};

// The fields of a virtual NAV list, with the columns its frame declares.
const FieldSpec kFields[] = {
    {"l_id", FieldType::Integer, nullptr},
    {"l_ztbh", FieldType::Integer, "width=100;title=账套编号;align=left"},
    {"vc_name", FieldType::String, "width=100;title=账套名称;align=left"},
    {"d_hqrq", FieldType::DateTime, "width=80;title=行情日期;align=center"},
    {"l_zqnm", FieldType::Integer, nullptr},
    {"vc_zqdm", FieldType::String, "width=100;title=证券代码;align=left"},
    {"vc_zqjc", FieldType::String, "width=100;title=证券名称;align=left"},
    {"en_xnjz", FieldType::Decimal, "width=100;title=虚拟净值;align=right"},
    {"l_qrzt", FieldType::Integer, "width=80;title=确认状态;align=left"},
    {"vc_wbjjzh", FieldType::String, "width=100;title=外部基金账号;align=left"},
    {"vc_wbkhmc", FieldType::String, "width=100;title=外部客户名称;align=left"},
    {"vc_wbjjdm", FieldType::String, "width=100;title=外部基金代码;align=left"},
    {"vc_wbjjmc", FieldType::String, "width=100;title=外部基金名称;align=left"},
    {"en_feye", FieldType::Decimal, "width=100;title=份额余额;align=right"},
    {"vc_glyjbh", FieldType::String, "width=100;title=关联邮件编号;align=left"},
    {"vc_wjmc", FieldType::String, "width=100;title=文件名称;align=left"},
    {"d_qrsj", FieldType::DateTime, "width=120;title=确认时间;align=left"},
    {"vc_qrr", FieldType::String, "width=60;title=确认人;align=left"},
    {"d_modify", FieldType::DateTime, "width=120;title=修改时间;align=left"},
    {"vc_maker", FieldType::String, "width=60;title=修改人;align=left"},
    {"d_check", FieldType::DateTime, "width=120;title=复核时间;align=left"},
    {"vc_fhr", FieldType::String, "width=60;title=复核人;align=left"},
    {"l_xgbz", FieldType::Integer, nullptr},
};
constexpr int kFieldCount = int(std::size(kFields));

// The generator starts from the same seed on every call, so two lists of the same length hold
// equal records. The reload benchmark can therefore build its list anew each time and still load
// the same data. Every field of every row is set, so no nulls arise.
TRecordsetPtr makeList(int rows)
{
    std::vector<FieldDef> fields;
    for (const FieldSpec &f : kFields) {
        FieldDef def;
        def.name = QString::fromLatin1(f.name);
        def.type = f.type;
        // The scale matches the 4 given with each Decimal value set below.
        if (f.type == FieldType::Decimal) {
            def.precision = 18;
            def.scale = 4;
        }
        fields.push_back(def);
    }
    TRecordsetBuilder b(fields);
    b.reserve(rows);
    const qint64 day = 86400000LL;
    // Local midnight, since the QDateTime carries no other time zone. Adding up to 364 days gives
    // dates from 1 January to 30 December 2024, a leap year.
    const qint64 base = QDateTime(QDate(2024, 1, 1), QTime(0, 0)).toMSecsSinceEpoch();
    // A fixed pseudo-random sequence: codes and amounts in no particular order.
    quint32 seed = 12345;
    // The multiplication wraps modulo 2^32 by the rules of unsigned arithmetic. The shift drops
    // the low bits, which repeat after short periods in such a generator, and leaves values below
    // 16777216.
    const auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return seed >> 8;
    };
    for (int i = 1; i <= rows; ++i) {
        // One draw feeds all fields of a record, which ties them together. The first draw is
        // 13884438: l_ztbh becomes 39, vc_zqdm "884438" and l_qrzt 1.
        const quint32 r = next();
        b.addRow();
        b.setInt(0, i);
        b.setInt(1, 1 + int(r % 50));
        b.setText(2, QStringLiteral("账套%1").arg(r % 50));
        b.setDateTime(3, base + qint64(r % 365) * day);
        b.setInt(4, int(r % 5000));
        // Zero padding to six digits, so 42 becomes "000042" and text order agrees with numeric
        // order.
        b.setText(5, QStringLiteral("%1").arg(r % 1000000, 6, 10, QChar(u'0')));
        b.setText(6, QStringLiteral("基金%1").arg(r % 7919));
        b.setDecimal(7, Decimal{qint64(r % 3000000), 4});
        // Stays within 1 to 3, the keys BenchFrame gives the l_qrzt column; another value would
        // have no pick text there.
        b.setInt(8, 1 + int(r % 3));
        b.setText(9, QStringLiteral("WB%1").arg(r % 99991));
        b.setText(10, QStringLiteral("客户%1").arg(r % 997));
        b.setText(11, QStringLiteral("F%1").arg(r % 65521));
        b.setText(12, QStringLiteral("外部基金%1").arg(r % 4093));
        b.setDecimal(13, Decimal{qint64(r % 900000000), 4});
        b.setText(14, QStringLiteral("M%1").arg(r % 99991));
        b.setText(15, QStringLiteral("nav_%1.xlsx").arg(r % 311));
        b.setDateTime(16, base + qint64(r % 1000) * 3600000LL);
        b.setText(17, QString::number(r % 20));
        b.setDateTime(18, base + qint64(r % 2000) * 3600000LL);
        b.setText(19, QString::number(r % 20));
        b.setDateTime(20, base + qint64(r % 3000) * 3600000LL);
        b.setText(21, QString::number(r % 20));
        b.setInt(22, int(r % 4));
    }
    return b.finish();
}

// The list as the business service sends it.
QByteArray listXml(const TRecordset &list)
{
    std::vector<FieldDef> fields;
    for (int c = 0; c < list.fieldCount(); ++c)
        fields.push_back(list.fieldDef(c));
    // The writer gets the fields in the list's own order, so the same index c addresses a column
    // in both.
    RowsetXmlWriter writer(fields);
    for (int r = 0; r < list.recordCount(); ++r) {
        writer.beginRow();
        for (int c = 0; c < list.fieldCount(); ++c) {
            // Rows of a record set count from 0 here, whereas the records of a TADODataSet in the
            // functions below count from 1.
            const Variant v = list.valueAt(c, r);
            switch (fields[size_t(c)].type) {
            case FieldType::Integer:
                writer.setInt(c, v.toInt());
                break;
            case FieldType::Decimal:
                writer.setDecimal(c, v.toDecimal());
                break;
            case FieldType::DateTime:
                writer.setDateTime(c, v.toMSecs());
                break;
            default:
                writer.setText(c, v.toString());
                break;
            }
        }
        writer.endRow();
    }
    return writer.finishUtf8();
}

// A list frame as the virtual NAV frame builds it.
class BenchFrame : public TBaseListFrame
{
public:
    BenchFrame()
    {
        // The two decimal columns show four and two places with grouping, so formatting numbers is
        // part of what painting and DisplayText cost.
        dataSet.setDisplayFormat(QStringLiteral("en_xnjz"), QStringLiteral(",##0.0000"));
        dataSet.setDisplayFormat(QStringLiteral("en_feye"), QStringLiteral(",##0.00"));
        // makeList numbers this field from 1 to the row count without repeats, so a value picks
        // out exactly one record; benchReload ticks records by these numbers.
        SetLookField(QStringLiteral("l_id"));
        for (const FieldSpec &f : kFields) {
            if (f.spec)
                ApplyColumnSpec(FindColumn(QString::fromLatin1(f.name), true),
                                QString::fromUtf8(f.spec));
        }
        // Must follow the loop above, which sets up this column; the result is used without a null
        // check.
        TColumnEh *state = FindColumn(QStringLiteral("l_qrzt"), false);
        // Keys and pick texts pair up by position: a stored 2 goes with the second text.
        state->setKeyList({"1", "2", "3"});
        state->setPickList({"未确认", "确认成功", "弃用"});
        DBGridEh1->setFrozenCols(3);
        // Each refresh pulls a list from `load`, puts it into the frame's own data set and hands
        // back that data set's address. The lambda holds `this`, so a frame has to stay at one
        // address. Without a `load` the data set gets a null record set.
        OnRefresh = [this](TADODataSet *&ds) {
            TRecordsetPtr rs = load ? load() : nullptr;
            dataSet.setRecordset(rs);
            ds = &dataSet;
        };
    }
    // Owned by the frame, which receives only a pointer to it on refresh. `load` has to be
    // assigned before the first RefreshList, and whatever it captures by reference must live as
    // long as refreshes can come.
    TADODataSet dataSet;
    std::function<TRecordsetPtr()> load;
};

// Elapsed wall time, not processor time, so anything else the machine does meanwhile counts too;
// best and median exist to damp that.
double msecs(const std::function<void()> &work)
{
    QElapsedTimer t;
    t.start();
    work();
    return t.nsecsElapsed() / 1e6;
}

// The best of a few runs: the least disturbed by the rest of the machine.
double best(int runs, const std::function<void()> &work)
{
    // Larger than any real timing, so the first run always replaces it.
    double b = 1e300;
    for (int i = 0; i < runs; ++i)
        b = std::min(b, msecs(work));
    return b;
}

// Set when a part got a wrong result: the program then ends with 1, whatever the timings.
bool g_wrong = false;

// Only prints: a ratio over its goal does not touch g_wrong or the exit code. For example, 30 ms
// against a baseline of 20 ms gives 1.50, which is ok for a goal of 2.0.
void report(const char *what, double ms, double baselineMs, double goal)
{
    const double ratio = ms / baselineMs;
    std::printf("%-58s %9.2f ms / %9.2f ms = %5.2f (goal <= %.1f) %s\n", what, ms, baselineMs,
                ratio, goal, ratio <= goal ? "ok" : "OVER");
}

// The records the data set shows stand in ascending order of the field (texts by the user's
// locale, as the list compares them).
bool ascending(const TADODataSet &ds, const QString &fieldName)
{
    const int f = ds.fieldIndex(fieldName);
    const bool text = ds.fieldDef(f).type == FieldType::String;
    // Records count from 1, so the walk starts at the second and compares each with the one before
    // it. Equal neighbours pass, as only a result above 0 fails.
    for (int r = 2; r <= ds.recordCount(); ++r) {
        const Variant a = ds.fieldValueAt(f, r - 1);
        const Variant b = ds.fieldValueAt(f, r);
        if ((text ? compareLocaleText(a.toString(), b.toString()) : VarCompareValue(a, b)) > 0)
            return false;
    }
    // A list with fewer than two records counts as a failure, because it proves nothing about the
    // order.
    return f >= 0 && ds.recordCount() > 1;
}

void benchSort(int rows, int runs)
{
    for (const char *field : {"vc_zqdm", "vc_zqjc", "en_feye"}) {
        // Each run sorts a fresh frame and list: the record set keeps the orders it made, and
        // a frame would carry its sort text over to the next list.
        double sorting = 1e300;
        TRecordsetPtr list;
        for (int run = 0; run < runs; ++run) {
            BenchFrame frame;
            list = makeList(rows);
            frame.load = [&] { return list; };
            frame.SetSortEnabled(true);
            frame.RefreshList();
            frame.dataSet.setRecNo(rows / 3);
            TColumnEh *column = frame.FindColumn(QString::fromLatin1(field), false);
            const Variant before = frame.CurrentNodeID();
            sorting = std::min(sorting, msecs([&] {
                                   frame.DBGridEh1TitleBtnClick(frame.DBGridEh1, column->Index(),
                                                                column);
                               }));
            if (frame.CurrentNodeID() != before || !ascending(frame.dataSet, column->FieldName())) {
                std::printf("  WRONG: the sort by %s lost the cursor or left the records out of "
                            "order\n",
                            field);
                g_wrong = true;
            }
        }
        const int f = list->fieldIndex(QString::fromLatin1(field));
        double baseline = 0;
        std::vector<int> order(static_cast<size_t>(rows));
        if (list->fieldDef(f).type == FieldType::String) {
            // The tight form: each distinct text ranked once by the same collation (its sort
            // key), then the row indexes sorted by rank. Reading the texts out of the list is left
            // out.
            std::vector<std::string> values;
            values.reserve(size_t(rows));
            for (int r = 0; r < rows; ++r)
                values.push_back(list->rowValue(f, r).toString().toStdString());
            baseline = best(runs, [&] {
                std::unordered_map<std::string_view, int> distinct;
                std::vector<int> textOf(values.size());
                std::vector<QString> texts;
                for (size_t r = 0; r < values.size(); ++r) {
                    const auto [it, added] = distinct.try_emplace(values[r], int(texts.size()));
                    if (added)
                        texts.push_back(QString::fromStdString(values[r]));
                    textOf[r] = it->second;
                }
                QCollator collator{QLocale()};
                collator.setCaseSensitivity(Qt::CaseSensitive);
                std::vector<QCollatorSortKey> keys;
                keys.reserve(texts.size());
                for (const QString &t : texts)
                    keys.push_back(collator.sortKey(t));
                std::vector<int> byText(texts.size());
                std::iota(byText.begin(), byText.end(), 0);
                std::sort(byText.begin(), byText.end(), [&](int a, int b) {
                    return keys[size_t(a)].compare(keys[size_t(b)]) < 0;
                });
                std::vector<int> rank(texts.size());
                for (size_t i = 0; i < byText.size(); ++i)
                    rank[size_t(byText[i])] = int(i);
                std::iota(order.begin(), order.end(), 0);
                std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
                    return rank[size_t(textOf[size_t(a)])] < rank[size_t(textOf[size_t(b)])];
                });
            });
        } else {
            // The tight form: the row indexes sorted by value (reading the values out is left
            // out).
            std::vector<double> values;
            values.reserve(size_t(rows));
            for (int r = 0; r < rows; ++r)
                values.push_back(list->rowValue(f, r).toDouble());
            baseline = best(runs, [&] {
                std::iota(order.begin(), order.end(), 0);
                std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
                    return values[size_t(a)] < values[size_t(b)];
                });
            });
        }
        const QByteArray what = QStringLiteral("sort by title %1, cursor kept / ranked index sort")
                                    .arg(QString::fromLatin1(field))
                                    .toUtf8();
        report(what.constData(), sorting, baseline, 2.0);
    }
}

void benchReload(int rows, int ticked, int runs)
{
    const TRecordsetPtr list = makeList(rows);
    const QByteArray xml = listXml(*list);
    for (const bool fromXml : {true, false}) {
        BenchFrame frame;
        frame.load = [&]() -> TRecordsetPtr {
            if (!fromXml)
                return makeList(rows);
            Result<TRecordsetPtr> rs = XmlToRecordSetUtf8(xml);
            return rs ? std::move(rs).value() : TRecordsetPtr();
        };
        frame.ApplyVerifyEnabled(true);
        frame.RefreshList();
        frame.ApplyMultiSelect(true);
        frame.dataSet.setRecNo(rows / 2);
        const double plain = best(runs, [&] { frame.RefreshData(Variant::null()); });
        if (frame.dataSet.recordCount() != rows)
            std::printf("  the reload gave %d records\n", frame.dataSet.recordCount());
        // Every tenth record ticked, in no particular order.
        frame.SelectedIDs()->Clear();
        for (int i = 0; i < ticked; ++i)
            frame.SelectedIDs()->Add(1 + int((qint64(i) * 7919) % rows));
        const double withTicks = best(runs, [&] { frame.RefreshData(Variant::null()); });
        if (frame.SelectedIDs()->Count() != ticked)
            std::printf("  ticks lost on reload: %d of %d kept\n", frame.SelectedIDs()->Count(),
                        ticked);
        report(fromXml ? "reload from record-set XML, ticked / none ticked"
                       : "reload of a built record set, ticked / none ticked",
               withTicks, plain, 1.3);
    }
}

void benchFind(int rows, int runs)
{
    BenchFrame frame;
    const TRecordsetPtr list = makeList(rows);
    frame.load = [&] { return list; };
    frame.ApplyVerifyEnabled(true);
    frame.RefreshList();
    TDBGridEh *grid = frame.DBGridEh1;
    const QString text = QStringLiteral("no such text");
    std::vector<const TColumnEh *> searched;
    for (int i = 0; i < grid->ColumnCount(); ++i) {
        const TColumnEh *c = grid->Column(i);
        if (c->Visible() && c->FieldName().compare(u"L_XGBZ", Qt::CaseInsensitive) != 0)
            searched.push_back(c);
    }
    // The baseline: one memmem over the texts the grid shows, formatted beforehand (untimed,
    // left out of the baseline) into one UTF-8 buffer, one line per cell.
    std::string shown;
    for (int r = 1; r <= rows; ++r) {
        for (const TColumnEh *c : searched) {
            shown += c->DisplayText(r).toStdString();
            shown += '\n';
        }
    }
    const std::string needle = text.toStdString();
    int hits = 0;
    const double scan = best(runs, [&] {
        hits += memmem(shown.data(), shown.size(), needle.data(), needle.size()) != nullptr;
    });
    frame.dataSet.setRecNo(1);
    const double finding = best(runs, [&] { frame.FindNextMatch(QStringLiteral("All"), text); });
    if (hits != 0 || frame.dataSet.recNo() != 1)
        std::printf("  unexpected match\n");
    std::printf("  shown texts: %.1f MiB in %d cells\n", double(shown.size()) / 1048576.0,
                rows * int(searched.size()));
    report("find with no match / one memmem over the shown bytes", finding, scan, 3.0);
}

// A frame showing a list, laid out as on screen, ready to be paged through.
std::unique_ptr<BenchFrame> shownFrame(int rows)
{
    // On the heap, because OnRefresh holds the frame's address, which must survive the return.
    auto frame = std::make_unique<BenchFrame>();
    const TRecordsetPtr list = makeList(rows);
    // Captures the pointer by value, unlike the other benchmarks, because the local `list` ends
    // with this function while the frame lives on.
    frame->load = [list] { return list; };
    frame->ApplyVerifyEnabled(true);
    // Both lists get the same window size, so a page covers the same number of rows in each and
    // their times compare.
    frame->resize(1200, 700);
    frame->show();
    frame->RefreshList();
    // Lets the pending layout and first paint finish here, so they don't fall into the first timed
    // page.
    QCoreApplication::processEvents();
    return frame;
}

// One page down and the grid painted again, frozen columns included.
double pageDown(TDBGridEh *grid)
{
    // repaint paints at once, whereas update would only queue the work and leave it outside the
    // timing.
    return msecs([grid] {
        grid->verticalScrollBar()->triggerAction(QAbstractSlider::SliderPageStepAdd);
        grid->viewport()->repaint();
        grid->FrozenView()->viewport()->repaint();
    });
}

// Takes its own copy to sort. With an even count it returns the upper of the two middle values, so
// 1, 2, 3, 4 gives 3. A few slow pages hardly move it, unlike a mean.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// The large list is paged from its top to its bottom; pages of the small list (from its top
// to its bottom, again and again) are taken in turn with them, so both see the same machine.
void benchScroll(int smallRows, int largeRows)
{
    const auto small = shownFrame(smallRows);
    const auto large = shownFrame(largeRows);
    TDBGridEh *smallGrid = small->DBGridEh1;
    TDBGridEh *largeGrid = large->DBGridEh1;
    QScrollBar *smallBar = smallGrid->verticalScrollBar();
    QScrollBar *largeBar = largeGrid->verticalScrollBar();
    for (int i = 0; i < 20; ++i) // warms fonts and caches
        pageDown(smallGrid);
    // Back to the top, so the measured pages start from a known place.
    smallBar->setValue(0);
    std::vector<double> smallPages;
    std::vector<double> largePages;
    while (largeBar->value() < largeBar->maximum()) {
        // At the bottom a page step would not move the grid and would time a mere repaint, so the
        // small list wraps before its page is taken.
        if (smallBar->value() >= smallBar->maximum())
            smallBar->setValue(0);
        smallPages.push_back(pageDown(smallGrid));
        largePages.push_back(pageDown(largeGrid));
    }
    const QByteArray what = QStringLiteral("page by page (median), %1 rows (%2 pages) / %3 rows")
                                .arg(largeRows)
                                .arg(largePages.size())
                                .arg(smallRows)
                                .toUtf8();
    // The tight goal checks that a page costs about the same however long the list is.
    report(what.constData(), median(largePages), median(smallPages), 1.2);
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const bool smoke = app.arguments().contains(QStringLiteral("--smoke"));
    const int rows = smoke ? 2000 : app.arguments().contains(u"--million"_qs) ? 1000000 : 100000;
    // --runs N times each part N times (the best counts), as bench_listreload does.
    const int runsAt = int(app.arguments().indexOf(QStringLiteral("--runs")));
    const int runsAsked = runsAt > 0 ? app.arguments().value(runsAt + 1).toInt() : 0;
    const int runs = smoke ? 1 : runsAsked > 0 ? runsAsked : 5;
    std::printf("list frame, %d rows of %d fields%s\n", rows, kFieldCount,
                smoke ? " (smoke: too small for the ratios to mean anything)" : "");
    // Names given on the command line (sort, reload, find, scroll) run only those parts.
    QStringList parts = app.arguments().mid(1);
    parts.removeAll(QStringLiteral("--smoke"));
    parts.removeAll(QStringLiteral("--million"));
    if (const qsizetype at = parts.indexOf(QStringLiteral("--runs")); at >= 0)
        parts.remove(at, std::min<qsizetype>(2, parts.size() - at));
    const char *const names[] = {"sort", "reload", "find", "scroll"};
    for (const QString &part : parts) {
        if (std::none_of(std::begin(names), std::end(names),
                         [&](const char *name) { return part == QLatin1String(name); })) {
            std::fprintf(stderr,
                         "bench_framework: no part \"%s\" (parts: sort, reload, find, "
                         "scroll; options: --smoke, --million, --runs N)\n",
                         qPrintable(part));
            return 2;
        }
    }
    const auto wanted = [&parts](const char *name) {
        return parts.isEmpty() || parts.contains(QLatin1String(name));
    };
    if (wanted("sort"))
        benchSort(rows, runs);
    if (wanted("reload"))
        benchReload(rows, smoke ? 200 : 10000, smoke ? 1 : 3);
    if (wanted("find"))
        benchFind(rows, runs);
    if (wanted("scroll"))
        benchScroll(smoke ? 200 : 1000, rows);
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("peak memory: %.1f MiB\n", double(usage.ru_maxrss) / 1024.0);
    return g_wrong ? 1 : 0;
}
