/*
 * Fetches a list's records in a fixed order: ask for the parameters, call the service, read the
 * answer, and only then replace the rows on display. RecordListRefresh wraps this as the reload
 * handler of a list frame.
 */
#include "recordlistloader.h"

#include "platform/core/business.h"
#include "platform/core/businessresult.h"
#include "platform/core/dataset.h"
#include "platform/core/msgbox.h"

#include <QVariant>

namespace {

const QString kLoadCaption = QStringLiteral("获取数据错误");

} // namespace

TListLoad LoadRecordList(const TRecordListKind &kind, const TGetParamsFunc &getParams,
                         TADODataSet &dataSet)
{
    QString params;
    if (!getParams)
        return TListLoad::NotAsked;
    if (!getParams(params)) {
        // No account set chosen: the list shows what the filter says, nothing.
        dataSet.close();
        return TListLoad::NotAsked;
    }
    QVariant result;
    QString message;
    if (BussinessMethod(kind.listMethod, params, result, message) < 0) {
        pzMsgBox(message, kLoadCaption, MsgBox::IconError);
        return TListLoad::Failed;
    }
    // An answer that cannot be read is a failed load, not an empty list.
    Result<TRecordsetPtr> rs = readResultRecordSet(result);
    if (!rs) {
        pzMsgBox(QStringLiteral("%1无法读取：%2").arg(kind.caption, rs.error()), kLoadCaption,
                 MsgBox::IconError);
        return TListLoad::Failed;
    }
    dataSet.setRecordset(std::move(rs).value());
    for (const TDisplayFormat &format : kind.displayFormats) {
        // Looked up after setRecordset, so the fields tested are those of the new answer.
        if (dataSet.fieldIndex(format.field) >= 0)
            dataSet.setDisplayFormat(format.field, format.format);
    }
    return TListLoad::Loaded;
}

TRefreshEvent RecordListRefresh(const TRecordListKind &kind, const TGetParamsFunc &getParams,
                                TADODataSet &dataSet)
{
    return [&kind, &getParams, &dataSet](TADODataSet *&shown) {
        // Left alone, `shown` is still the data set the frame passed in;
        // TListFrameCore::RefreshData goes on with that one and, if it was closed here, clears the
        // ticks.
        if (LoadRecordList(kind, getParams, dataSet) != TListLoad::NotAsked)
            shown = &dataSet;
    };
}
