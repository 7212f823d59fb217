// 10,000 one-field Locate calls of TpsADOData on a record set of 1,000,000 rows sorted by that
// key, against a loop of std::unordered_map look-ups of the same keys: record ids without gaps
// (the goal) and, for comparison, ids scattered over 31 bits. Also the first evaluation after a
// reload (a new record set: sort, index and the first Locate, then the look-ups), against
// building the unordered_map of the keys and looking them up.

#include "benchutil.h"

#include "service/core/psadodb.h"

#include <QRandomGenerator>

#include <algorithm>
#include <cstdio>
#include <numeric>
#include <unordered_map>
#include <vector>

namespace {

struct Timings
{
    double setup = 0;    // SetRecordset: clone sorted and indexed
    double first = 0;    // the first Locate, which also collects the runs of the sorted order
    double warm = 1e300; // the look-ups, best run
    double cold = 1e300;
    double mapWarm = 1e300;
    double mapCold = 1e300;
    double afterReload = 1e300; // set-up, first Locate and the look-ups on a new record set
    double mapBuilt = 1e300;    // the map built and the look-ups
    bool allFound = false;
};

// `keys` in store order (shuffled, as a list sorted by another column arrives); `wanted` are
// keys that the record set holds.
TRecordsetPtr makeList(const std::vector<qint32> &keys)
{
    FieldDef id;
    id.name = QStringLiteral("l_id");
    id.type = FieldType::Integer;
    FieldDef state;
    state.name = QStringLiteral("l_qrzt");
    state.type = FieldType::Integer;
    TRecordsetBuilder b({id, state});
    b.reserve(int(keys.size()));
    for (size_t r = 0; r < keys.size(); ++r) {
        b.addRow();
        b.setInt(0, keys[r]);
        b.setInt(1, 1 + int(r % 3));
    }
    return b.finish();
}

Timings measure(const std::vector<qint32> &keys, const std::vector<qint64> &wanted, int runs,
                size_t flushBytes)
{
    TRecordsetPtr list = makeList(keys);
    std::unordered_map<qint64, int> map;
    map.reserve(keys.size());
    for (size_t r = 0; r < keys.size(); ++r)
        map.emplace(keys[r], int(r));

    Timings t;
    // The evaluation's set-up happens once per reload; it is timed apart.
    TRecordsetPtr clone = list->clone();
    TpsADOData data;
    data.SetSortFields(QStringLiteral("l_id"));
    t.setup = bench::best(1, [&] { data.SetRecordset(clone); });
    long found = 0;
    t.first = bench::best(1, [&] { found += data.Locate(Variant(wanted.front()), 1) ? 1 : 0; });

    const auto locateAll = [&] {
        for (qint64 k : wanted)
            found += data.Locate(Variant(k), 1) ? 1 : 0;
    };
    long hits = 0;
    const auto lookUpAll = [&] {
        for (qint64 k : wanted) {
            const auto it = map.find(k);
            hits += it != map.end() ? 1 : 0;
        }
    };
    // Cold: caches flushed by walking a buffer larger than the last-level cache before each run.
    std::vector<char> flush(flushBytes, 1);
    long sink = 0;
    const auto evict = [&] {
        for (size_t i = 0; i < flush.size(); i += 64)
            sink += ++flush[i];
    };
    // Both loops take turns, run for run, so that a busy machine slows them alike; each keeps its
    // best run. A warm run follows an untimed one over the same keys.
    for (int r = 0; r < runs; ++r) {
        t.cold = std::min(t.cold, bench::best(1, locateAll, evict));
        t.mapCold = std::min(t.mapCold, bench::best(1, lookUpAll, evict));
        t.warm = std::min(t.warm, bench::best(1, locateAll, locateAll));
        t.mapWarm = std::min(t.mapWarm, bench::best(1, lookUpAll, lookUpAll));
    }
    long calls = 1 + long(wanted.size()) * runs * 3;
    t.allFound = found == calls && hits == long(wanted.size()) * runs * 3 && sink != 0;

    // After a reload: each run gets a new record set (made untimed), as a reload brings one.
    const int reloads = std::max(1, runs / 4);
    long reloadFound = 0;
    long mapFound = 0;
    for (int r = 0; r < reloads; ++r) {
        TRecordsetPtr fresh;
        t.afterReload = std::min(t.afterReload,
                                 bench::best(
                                     1,
                                     [&] {
                                         TpsADOData records;
                                         records.SetSortFields(u"l_id"_qs);
                                         records.SetRecordset(fresh->clone());
                                         for (qint64 k : wanted)
                                             reloadFound += records.Locate(Variant(k), 1) ? 1 : 0;
                                     },
                                     [&] { fresh = makeList(keys); }));
        t.mapBuilt = std::min(t.mapBuilt, bench::best(1, [&] {
                                  std::unordered_map<qint64, int> built;
                                  built.reserve(keys.size());
                                  for (size_t i = 0; i < keys.size(); ++i)
                                      built.emplace(keys[i], int(i));
                                  for (qint64 k : wanted)
                                      mapFound += built.count(k) ? 1 : 0;
                              }));
    }
    calls = long(wanted.size()) * reloads;
    t.allFound = t.allFound && reloadFound == calls && mapFound == calls;
    if (!t.allFound)
        std::printf("Locate found %ld of %ld keys, the map %ld\n", found, calls, hits);
    return t;
}

void print(const char *what, const Timings &t, size_t rows, size_t lookups)
{
    std::printf("%s: %zu rows; sort and index once %.1f ms, first Locate %.1f ms; %zu Locate "
                "%.2f ms warm, %.2f ms cold; unordered_map %.2f ms warm, %.2f ms cold\n",
                what, rows, t.setup * 1e3, t.first * 1e3, lookups, t.warm * 1e3, t.cold * 1e3,
                t.mapWarm * 1e3, t.mapCold * 1e3);
}

} // namespace

int main(int argc, char **argv)
{
    const bool smoke = bench::smoke(argc, argv);
    const int rows = smoke ? 2000 : 1000000;
    const int lookups = smoke ? 200 : 10000;
    const int runs = smoke ? 1 : 11;
    const size_t flushBytes = smoke ? size_t(1) << 16 : size_t(256) << 20;

    QRandomGenerator rng(42);
    std::vector<qint32> dense(static_cast<size_t>(rows));
    std::iota(dense.begin(), dense.end(), 1000);
    std::shuffle(dense.begin(), dense.end(), rng);
    std::vector<qint32> scattered(static_cast<size_t>(rows));
    for (qint32 &k : scattered)
        k = qint32(rng.generate() & 0x7fffffff);
    std::vector<qint64> wantedDense(static_cast<size_t>(lookups));
    std::vector<qint64> wantedScattered(static_cast<size_t>(lookups));
    for (int i = 0; i < lookups; ++i) {
        wantedDense[size_t(i)] = dense[rng.bounded(rows)];
        wantedScattered[size_t(i)] = scattered[rng.bounded(rows)];
    }

    const Timings d = measure(dense, wantedDense, runs, flushBytes);
    const Timings s = measure(scattered, wantedScattered, runs, flushBytes);
    print("ids without gaps", d, dense.size(), wantedDense.size());
    print("scattered ids", s, scattered.size(), wantedScattered.size());
    bench::report("Locate (one-field key) / unordered_map look-up, warm", d.warm / d.mapWarm, 3,
                  true);
    std::printf("after a reload: Locate set-up, first and %d more %.1f ms; map built and looked "
                "up %.1f ms\n",
                lookups, d.afterReload * 1e3, d.mapBuilt * 1e3);
    bench::report("first Locate after a reload + look-ups / map built + look-ups",
                  d.afterReload / d.mapBuilt, 3, true);
    std::printf("%-62s %8.2f  (for comparison)\n", "Locate / unordered_map look-up, caches cold",
                d.cold / d.mapCold);
    std::printf("%-62s %8.2f  (for comparison)\n", "scattered ids: Locate / look-up, warm",
                s.warm / s.mapWarm);
    std::printf("%-62s %8.2f  (for comparison)\n", "scattered ids: Locate / look-up, caches cold",
                s.cold / s.mapCold);
    return d.allFound && s.allFound ? 0 : 1;
}
