#include "recordcommand.h"

#include <algorithm>

namespace {

// The names in the order of TRecordOperation, Confirm to Undo.
const QString &judgedName(int op)
{
    static const QString names[kJudgedOperationCount]
        = {QStringLiteral("actqr"), QStringLiteral("edit"), QStringLiteral("delete"),
           QStringLiteral("verify"), QStringLiteral("undo")};
    return names[op];
}

} // namespace

QString RecordOperationName(TRecordOperation op)
{
    const int index = int(op);
    return index >= 0 && index < kJudgedOperationCount ? judgedName(index) : QString();
}

TRecordOperation RecordOperationOfName(const QString &name)
{
    for (int i = 0; i < kJudgedOperationCount; ++i) {
        if (name.compare(judgedName(i), Qt::CaseInsensitive) == 0)
            return TRecordOperation(i);
    }
    return TRecordOperation::None;
}

QList<qint64> EligibleRecords(const Variant &answer)
{
    QList<qint64> records;
    if (!answer.isArray())
        return records;
    // A count beyond the keys the answer holds reads only the keys there are.
    const int k = int(std::min<qint64>(answer.at(0).toInt(), answer.count() - 1));
    records.reserve(std::max(k, 0));
    for (int i = 1; i <= k; ++i)
        records.append(answer.at(i).toInt());
    return records;
}
