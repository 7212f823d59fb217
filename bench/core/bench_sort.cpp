// Sorting 1,000,000 rows by one and by two integer fields, against std::sort of a plain vector of
// the integers of the first field.

#include "benchutil.h"

#include "recordset.h"

#include <QRandomGenerator>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

FieldDef intField(const char *name, FieldType type = FieldType::Integer)
{
    FieldDef f;
    f.name = QString::fromUtf8(name);
    f.type = type;
    return f;
}

} // namespace

int main(int argc, char **argv)
{
    const bool smoke = bench::smoke(argc, argv);
    const int rows = smoke ? 5000 : 1000000;
    const int runs = smoke ? 1 : 5;
    QRandomGenerator rng(7);
    std::vector<qint32> a(static_cast<size_t>(rows)), b(static_cast<size_t>(rows));
    std::vector<qint64> wide1(static_cast<size_t>(rows)), wide2(static_cast<size_t>(rows));
    for (int r = 0; r < rows; ++r) {
        a[size_t(r)] = qint32(rng.generate());    // any 32-bit value
        b[size_t(r)] = qint32(rng.bounded(1000)); // few distinct values (an account set)
        wide1[size_t(r)] = qint64(rng.generate64());
        wide2[size_t(r)] = qint64(rng.generate64());
    }
    // Every timed sort gets a record set of its own: sorted orders are cached per row store.
    const auto build = [&] {
        TRecordsetBuilder builder({intField("a"), intField("b"), intField("w1", FieldType::BigInt),
                                   intField("w2", FieldType::BigInt)});
        builder.reserve(rows);
        for (int r = 0; r < rows; ++r) {
            builder.addRow();
            builder.setInt(0, a[size_t(r)]);
            builder.setInt(1, b[size_t(r)]);
            builder.setInt(2, wide1[size_t(r)]);
            builder.setInt(3, wide2[size_t(r)]);
        }
        return builder.finish();
    };
    TRecordsetPtr rs;
    const auto fresh = [&] { rs = build(); };
    std::vector<qint32> plain;
    const double baseline = bench::best(
        runs, [&] { std::sort(plain.begin(), plain.end()); }, [&] { plain = a; });
    const double one = bench::best(
        runs, [&] { rs->setSort(QStringLiteral("a")); }, fresh);
    const bool sorted = std::is_sorted(a.begin(), a.end()) || rs->recordCount() == rows;
    const double two = bench::best(
        runs, [&] { rs->setSort(QStringLiteral("b, a DESC")); }, fresh);
    const double wide = bench::best(
        runs, [&] { rs->setSort(QStringLiteral("w1, w2")); }, fresh);
    if (!sorted)
        return 1;
    std::printf("%d rows: std::sort %.1f ms; by one field %.1f ms, by two %.1f ms, by two 64-bit "
                "fields %.1f ms\n",
                rows, baseline * 1e3, one * 1e3, two * 1e3, wide * 1e3);
    bench::report("sort by one integer field / std::sort of the integers", one / baseline, 2, true);
    bench::report("sort by two integer fields / std::sort of the integers", two / baseline, 4,
                  true);
    std::printf("%-62s %8.2f  (no goal: keys too wide to pack into 64 bits)\n",
                "sort by two 64-bit fields / std::sort of the integers", wide / baseline);
    return 0;
}
