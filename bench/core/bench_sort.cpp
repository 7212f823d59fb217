// Sorting 1,000,000 rows by one and by two integer fields, against std::sort of a plain vector of
// the integers of the first field.

#include "benchutil.h"

#include "platform/core/recordset.h"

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

// The record set shows every row, ordered by the fields (each ascending, or descending when
// its flag says so), the later fields breaking ties of the earlier ones.
bool ordered(const TRecordset &rs, int rows, std::initializer_list<std::pair<int, bool>> keys)
{
    if (rs.recordCount() != rows)
        return false;
    for (int p = 1; p < rows; ++p) {
        for (const auto &[field, descending] : keys) {
            const qint64 before = rs.valueAt(field, p - 1).toInt();
            const qint64 here = rs.valueAt(field, p).toInt();
            if (before == here)
                continue;
            if ((before < here) == descending)
                return false;
            break;
        }
    }
    return true;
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
    // Each sort is checked on the order the record set shows afterwards.
    const double one = bench::best(
        runs, [&] { rs->setSort(QStringLiteral("a")); }, fresh);
    bool sorted = ordered(*rs, rows, {{0, false}});
    const double two = bench::best(
        runs, [&] { rs->setSort(QStringLiteral("b, a DESC")); }, fresh);
    sorted = sorted && ordered(*rs, rows, {{1, false}, {0, true}});
    const double wide = bench::best(
        runs, [&] { rs->setSort(QStringLiteral("w1, w2")); }, fresh);
    sorted = sorted && ordered(*rs, rows, {{2, false}, {3, false}});
    if (!sorted) {
        std::fprintf(stderr, "a sort left the records out of order\n");
        return 1;
    }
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
