// One idle round of the main window's six record-action updates (view, confirm, edit, delete,
// verify, undo) on a list of 100,000 records with 10,000 ticked, against a baseline loop of
// 10,000 hash look-ups of the ticked keys plus the rule evaluation of those records.
// Rounds are timed after a tick (the records are known, the ticks changed), with nothing
// changed, and after a reload (every ticked record is looked up again in the new records).

#include "dataset.h"
#include "eligibility.h"
#include "recordset.h"
#include "tlistframecore.h"

#include <QElapsedTimer>
#include <QHash>
#include <QRandomGenerator>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <numeric>
#include <vector>

using namespace Shell;

namespace {

double bestOf(int runs, const std::function<void()> &work)
{
    double best = 1e300;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        work();
        best = std::min(best, double(t.nsecsElapsed()));
    }
    return best;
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

    // Baseline: each ticked key found by a hash look-up, its state read and judged once.
    QHash<qint64, int> rowOfKey;
    rowOfKey.reserve(rows);
    for (int r = 0; r < rows; ++r)
        rowOfKey.insert(list->rowValue(0, r).toInt(), r);
    const RecordStateFields fields = recordStateFields(*list);
    const QString user = QString::number(context.currentUserId);
    long sink = 0;
    const double baseline = bestOf(runs, [&] {
        for (qint64 key : keys) {
            const int row = rowOfKey.value(key, -1);
            if (row < 0)
                continue;
            RecordState s;
            const Variant book = list->rowValue(fields.book, row);
            s.hasBook = !book.isEmpty();
            s.book = int(book.toInt());
            s.confirmState = list->rowValue(fields.confirmState, row).toInt();
            s.hasChangeFlag = true;
            s.changeFlag = list->rowValue(fields.changeFlag, row).toInt();
            s.hasMaker = true;
            s.maker = list->rowValue(fields.maker, row).toString();
            s.hasSecurity = !list->rowValue(fields.security, row).isEmpty();
            sink += recordQualifies(RecordOperation::Confirm, s, context.bookGrant(s.book), true,
                                    user);
        }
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
    const double afterTick = bestOf(runs, [&] {
        const int at = selection.IndexOf(extra);
        if (at >= 0)
            selection.Delete(at);
        else
            selection.Add(extra);
        idleRound();
    });
    const double unchanged = bestOf(runs, idleRound);
    // A reload of the same records: every ticked key is looked up again.
    const double afterReload = bestOf(runs, [&] {
        ds.setRecordset(list->clone(false));
        idleRound();
    });

    // The kept answers equal a judgement afresh.
    bool equal = true;
    for (int op = 0; op < kRecordOperationCount; ++op) {
        equal = equal
                && cache.collect(frame, RecordOperation(op), context)
                       == collectEligible(frame, RecordOperation(op), context);
    }

    std::printf("eligibility: %d records, %d ticked (%d runs, best of each)\n", rows, ticked, runs);
    std::printf("  baseline (hash look-ups + one rule)   %10.3f ms\n", baseline / 1e6);
    std::printf("  idle round after a tick               %10.3f ms  ratio %6.2f  (goal <= 3)\n",
                afterTick / 1e6, afterTick / baseline);
    std::printf("  idle round after a reload             %10.3f ms  ratio %6.2f  (goal <= 3)\n",
                afterReload / 1e6, afterReload / baseline);
    std::printf("  idle round, nothing changed           %10.3f ms  ratio %6.3f  (goal <= 0.3, a "
                "tenth of 3)\n",
                unchanged / 1e6, unchanged / baseline);
    std::printf("  cached answers equal fresh ones: %s\n", equal ? "yes" : "NO");
    std::printf("  (sink %ld)\n", sink);
    return equal ? 0 : 1;
}
