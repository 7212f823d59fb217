// One idle round of the main window's six record-action updates (view, confirm, edit, delete,
// verify, undo) on a list of 100,000 records with 10,000 ticked, against the tightest plain
// form of the same work: the ticked keys in a standard hash set, one pass over the list's
// columns (plain vectors), and for each ticked record all five rules with the maker's text.
// Rounds are timed after a tick (the records are known, the ticks changed), with nothing
// changed, and after a reload (every ticked record is looked up again in records of a new
// store, built untimed, so that no key index of the old records is reused). The baseline leaves
// out reading the list into its vectors.

#include "bench/core/benchutil.h"
#include "framework/core/tlistframecore.h"
#include "platform/core/accountsetright.h"
#include "platform/core/dataset.h"
#include "platform/core/recordset.h"
#include "shell/core/eligibility.h"

#include <QElapsedTimer>
#include <QHash>
#include <QRandomGenerator>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <numeric>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

using namespace Shell;

namespace {

// Times in nanoseconds, as the rounds are reported.
double bestInNs(int runs, const std::function<void()> &work)
{
    return bench::best(runs, work) * 1e9;
}

// The list as the service sends it: ordered by account set and date, so the keys are not in
// key order.
TRecordsetPtr makeList(int rows, QRandomGenerator &rng)
{
    std::vector<qint64> ids(static_cast<size_t>(rows));
    std::iota(ids.begin(), ids.end(), 1);
    std::shuffle(ids.begin(), ids.end(), rng);
    TRecordsetBuilder b({{QStringLiteral("l_id"), FieldType::Integer},
                         {QStringLiteral("l_ztbh"), FieldType::Integer},
                         {QStringLiteral("vc_zqdm"), FieldType::String},
                         {QStringLiteral("l_zqnm"), FieldType::Integer},
                         {QStringLiteral("l_qrzt"), FieldType::Integer},
                         {QStringLiteral("vc_maker"), FieldType::String},
                         {QStringLiteral("l_xgbz"), FieldType::Integer}});
    b.reserve(rows);
    for (int r = 0; r < rows; ++r) {
        const qint64 id = ids[size_t(r)];
        b.addRow();
        b.setInt(0, id);
        b.setInt(1, 101 + id % 31);
        b.setText(2, QStringLiteral("51%1").arg(id % 9000, 4, 10, QChar(u'0')));
        if (id % 20 != 7)
            b.setInt(3, 1 + id % 200);
        b.setInt(4, id % 12 == 5 ? 2 : (id % 12 == 6 ? 3 : 1));
        b.setText(5, id % 12 >= 10 ? QStringLiteral("1002") : QStringLiteral("1001"));
        b.setInt(6, id % 12 >= 7 && id % 12 <= 11 ? 1 + id % 3 : 0);
    }
    return b.finish();
}

} // namespace

int main(int argc, char **argv)
{
    bool smoke = false;
    for (int i = 1; i < argc; ++i)
        smoke = smoke || std::strcmp(argv[i], "--smoke") == 0;
    const int rows = smoke ? 2000 : 100000;
    const int ticked = smoke ? 200 : 10000;
    const int runs = smoke ? 1 : 7;

    QRandomGenerator rng(20261222);
    TRecordsetPtr list = makeList(rows, rng);

    TDataSource source;
    TADODataSet ds;
    source.setDataSet(&ds);
    ds.setRecordset(list);
    TListFrameCore frame;
    frame.SetDataSource(&source);
    frame.SetLookField(QStringLiteral("l_id"));
    frame.ApplyVerifyEnabled(true);
    frame.ApplyMultiSelect(true);
    std::vector<qint64> keys;
    while (int(keys.size()) < ticked) {
        const qint64 key = 1 + rng.bounded(rows);
        if (frame.SelectedIDs()->IndexOf(Variant(key)) < 0) {
            frame.SelectedIDs()->Add(Variant(key));
            keys.push_back(key);
        }
    }

    // The rights the account-set picker holds, one hash look-up per question.
    QHash<int, int> grants;
    for (int book = 101; book < 132; ++book)
        grants.insert(book, book % 7 == 3 ? AccountSetRight::Edit
                                          : AccountSetRight::Edit | AccountSetRight::Delete
                                                | AccountSetRight::Confirm);
    EligibilityContext context;
    context.frameIsSelected = true;
    context.currentUserId = 1001;
    context.bookGrant = [&grants](int book) { return grants.value(book); };

    // Baseline: the list's columns as plain vectors (read once, untimed); a round puts the
    // ticked keys in a hash set, passes over the key column once and judges each ticked record
    // by all five rules, the maker compared as text, collecting the keys of each operation.
    const RecordStateFields fields = recordStateFields(*list);
    struct Columns
    {
        std::vector<qint64> id, book, confirm, change;
        std::vector<char> hasBook, hasSecurity;
        std::vector<std::string> maker;
    } col;
    for (int r = 0; r < rows; ++r) {
        col.id.push_back(list->rowValue(0, r).toInt());
        const Variant book = list->rowValue(fields.book, r);
        col.hasBook.push_back(!book.isEmpty());
        col.book.push_back(book.toInt());
        col.confirm.push_back(list->rowValue(fields.confirmState, r).toInt());
        col.change.push_back(list->rowValue(fields.changeFlag, r).toInt());
        col.maker.push_back(list->rowValue(fields.maker, r).toString().toStdString());
        col.hasSecurity.push_back(!list->rowValue(fields.security, r).isEmpty());
    }
    std::unordered_map<int, int> rights;
    for (int book = 101; book < 132; ++book)
        rights.emplace(book, grants.value(book));
    const std::string user = std::to_string(context.currentUserId);
    long sink = 0;
    const double baseline = bestInNs(runs, [&] {
        std::unordered_set<qint64> tickedKeys(keys.begin(), keys.end());
        std::vector<qint64> eligible[5];
        for (size_t r = 0; r < col.id.size(); ++r) {
            if (!tickedKeys.count(col.id[r]))
                continue;
            const int grant = col.hasBook[r] ? rights[int(col.book[r])] : 0;
            const auto right = [&](int bit) { return !col.hasBook[r] || (grant & bit) != 0; };
            const bool nothingPending = col.change[r] == 0;
            const bool confirm = col.hasBook[r] && (grant & AccountSetRight::Confirm) != 0
                                 && col.confirm[r] == 1 && col.hasSecurity[r] && nothingPending;
            const bool edit
                = right(AccountSetRight::Edit) && col.confirm[r] == 1 && col.change[r] != 3;
            const bool remove
                = right(AccountSetRight::Delete) && col.confirm[r] != 2 && nothingPending;
            const bool verify
                = right(AccountSetRight::Verify) && !nothingPending && col.maker[r] != user;
            const bool undo = right(AccountSetRight::Edit) && !nothingPending;
            const bool judged[5] = {confirm, edit, remove, verify, undo};
            for (int op = 0; op < 5; ++op) {
                if (judged[op])
                    eligible[op].push_back(col.id[r]);
            }
        }
        for (const auto &keysOfOperation : eligible)
            sink += long(keysOfOperation.size());
    });

    EligibilityCache cache;
    const auto idleRound = [&] {
        sink += openEnabled(frame, context.frameIsSelected);
        sink += operationEnabled(cache, frame, RecordOperation::Confirm, context);
        sink += editEnabled(cache, frame, context);
        sink += operationEnabled(cache, frame, RecordOperation::Delete, context);
        sink += operationEnabled(cache, frame, RecordOperation::Verify, context);
        sink += operationEnabled(cache, frame, RecordOperation::Undo, context);
    };
    idleRound(); // the records are looked up once

    // A tick and an untick between rounds: the records are known, the ticks changed.
    TVariantList &selection = *frame.SelectedIDs();
    const Variant extra(qint64(rows + 1));
    const double afterTick = bestInNs(runs, [&] {
        const int at = selection.IndexOf(extra);
        if (at >= 0)
            selection.Delete(at);
        else
            selection.Add(extra);
        idleRound();
    });
    const double unchanged = bestInNs(runs, idleRound);
    // A reload of the same records into a new store: every ticked key is looked up again.
    TRecordsetPtr reloaded;
    const double afterReload = bench::best(
                                   runs,
                                   [&] {
                                       ds.setRecordset(reloaded);
                                       idleRound();
                                   },
                                   [&] {
                                       QRandomGenerator again(20261222);
                                       reloaded = makeList(rows, again);
                                   })
                               * 1e9;

    // The kept answers equal a judgement afresh.
    bool equal = true;
    for (int op = 0; op < kRecordOperationCount; ++op) {
        equal = equal
                && cache.collect(frame, RecordOperation(op), context)
                       == collectEligible(frame, RecordOperation(op), context);
    }

    std::printf("eligibility: %d records, %d ticked (%d runs, best of each)\n", rows, ticked, runs);
    std::printf("  baseline (hash set, one pass, 5 rules) %9.3f ms\n", baseline / 1e6);
    std::printf("  idle round after a tick               %10.3f ms  ratio %6.2f  (goal <= 1)\n",
                afterTick / 1e6, afterTick / baseline);
    std::printf("  idle round after a reload (new store) %10.3f ms  ratio %6.2f  (goal <= 2)\n",
                afterReload / 1e6, afterReload / baseline);
    std::printf("  idle round, nothing changed           %10.3f ms  ratio %6.3f  (goal <= 0.3, a "
                "tenth of 3)\n",
                unchanged / 1e6, unchanged / baseline);
    std::printf("  cached answers equal fresh ones: %s\n", equal ? "yes" : "NO");
    std::printf("  (sink %ld)\n", sink);
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("peak memory: %.1f MiB\n", double(usage.ru_maxrss) / 1024.0);
    return equal ? 0 : 1;
}
