// 10,000 one-field Locate calls of TpsADOData on a record set of 1,000,000 rows sorted by that
// key, against a loop of std::unordered_map look-ups of the same keys.

#include "benchutil.h"

#include "psadodb.h"

#include <QRandomGenerator>

#include <algorithm>
#include <cstdio>
#include <numeric>
#include <unordered_map>
#include <vector>

int main(int argc, char **argv)
{
    const bool smoke = bench::smoke(argc, argv);
    const int rows = smoke ? 2000 : 1000000;
    const int lookups = smoke ? 200 : 10000;
    const int runs = smoke ? 1 : 7;

    // Keys l_id in shuffled store order, as a list sorted by another column arrives.
    QRandomGenerator rng(42);
    std::vector<qint32> keys(static_cast<size_t>(rows));
    std::iota(keys.begin(), keys.end(), 1000);
    std::shuffle(keys.begin(), keys.end(), rng);
    FieldDef id;
    id.name = QStringLiteral("l_id");
    id.type = FieldType::Integer;
    FieldDef state;
    state.name = QStringLiteral("l_qrzt");
    state.type = FieldType::Integer;
    TRecordsetBuilder b({id, state});
    b.reserve(rows);
    for (int r = 0; r < rows; ++r) {
        b.addRow();
        b.setInt(0, keys[size_t(r)]);
        b.setInt(1, 1 + r % 3);
    }
    TRecordsetPtr list = b.finish();
    std::vector<qint64> wanted(static_cast<size_t>(lookups));
    for (qint64 &k : wanted)
        k = 1000 + rng.bounded(rows);

    std::unordered_map<qint64, int> map;
    map.reserve(size_t(rows));
    for (int r = 0; r < rows; ++r)
        map.emplace(keys[size_t(r)], r);

    // The evaluation's set-up (clone, sort, index) happens once per reload; it is timed apart.
    TRecordsetPtr clone = list->clone();
    TpsADOData data;
    data.SetSortFields(QStringLiteral("l_id"));
    const double setup = bench::best(1, [&] { data.SetRecordset(clone); });

    long found = 0;
    const auto locateAll = [&] {
        for (qint64 k : wanted)
            found += data.Locate(Variant(k), 1) ? 1 : 0;
    };
    long hits = 0;
    const auto lookUpAll = [&] {
        for (qint64 k : wanted) {
            const auto it = map.find(k);
            hits += it != map.end() ? it->second & 1 : 0;
        }
    };
    // Cold: caches flushed by walking a buffer larger than the last-level cache before each run.
    std::vector<char> flush(smoke ? 1 << 16 : 256 << 20, 1);
    long sink = 0;
    const auto evict = [&] {
        for (size_t i = 0; i < flush.size(); i += 64)
            sink += ++flush[i];
    };
    // Both loops take turns, run for run, so that a busy machine slows them alike; each keeps its
    // best run. A warm run follows an untimed one over the same keys.
    double ours = 1e300, baseline = 1e300, oursCold = 1e300, baselineCold = 1e300;
    for (int r = 0; r < runs; ++r) {
        oursCold = std::min(oursCold, bench::best(1, locateAll, evict));
        baselineCold = std::min(baselineCold, bench::best(1, lookUpAll, evict));
        ours = std::min(ours, bench::best(1, locateAll, locateAll));
        baseline = std::min(baseline, bench::best(1, lookUpAll, lookUpAll));
    }
    const long calls = long(lookups) * runs * 3;
    if (found != calls) {
        std::printf("Locate missed keys: %ld of %ld\n", calls - found, calls);
        return 1;
    }
    std::printf("%d rows; sort and index once %.1f ms; %d Locate %.2f ms warm, %.2f ms cold; "
                "unordered_map %.2f ms warm, %.2f ms cold; best of %d (%ld)\n",
                rows, setup * 1e3, lookups, ours * 1e3, oursCold * 1e3, baseline * 1e3,
                baselineCold * 1e3, runs, hits + sink % 2);
    bench::report("Locate (one-field key) / unordered_map look-up, warm", ours / baseline, 3, true);
    std::printf("%-62s %8.2f  (for comparison)\n", "Locate / unordered_map look-up, caches cold",
                oursCold / baselineCold);
    return 0;
}
