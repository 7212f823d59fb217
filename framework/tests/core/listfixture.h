#pragma once

// Small lists for the list-frame tests: records with a key, a code, an amount and the two
// state fields, built straight into record sets.

#include "framework/core/tlistframecore.h"
#include "platform/core/dataset.h"
#include "platform/core/recordset.h"

#include <QList>
#include <QString>

#include <deque>
#include <vector>

struct Row
{
    int id;
    QString code;
    double amount = 0;
    int qrzt = 1;
    int xgbz = 0;
};

inline std::vector<FieldDef> listFields()
{
    std::vector<FieldDef> f(5);
    f[0].name = QStringLiteral("l_id");
    f[0].type = FieldType::Integer;
    f[1].name = QStringLiteral("vc_code");
    f[1].type = FieldType::String;
    f[2].name = QStringLiteral("en_amount");
    f[2].type = FieldType::Decimal;
    f[2].precision = 18;
    f[2].scale = 2;
    f[3].name = QStringLiteral("L_QRZT");
    f[3].type = FieldType::Integer;
    f[4].name = QStringLiteral("L_XGBZ");
    f[4].type = FieldType::Integer;
    return f;
}

inline TRecordsetPtr makeRows(const QList<Row> &rows)
{
    TRecordsetBuilder b(listFields());
    for (const Row &r : rows) {
        b.addRow();
        b.setInt(0, r.id);
        b.setText(1, r.code);
        b.setValue(2, Variant(r.amount));
        b.setInt(3, r.qrzt);
        b.setInt(4, r.xgbz);
    }
    return b.finish();
}

/** Rows with the given keys, codes "c<id>". */
inline TRecordsetPtr makeIds(const QList<int> &ids)
{
    QList<Row> rows;
    for (int id : ids)
        rows << Row{id, QStringLiteral("c%1").arg(id)};
    return makeRows(rows);
}

/**
 * A list frame over one data set whose OnRefresh hands out the queued record sets in turn
 * (the last one again when the queue is empty), as a business frame loading from the service
 * would. Columns are the record set's fields in order.
 */
class TestListFrame : public TListFrameCore
{
public:
    TestListFrame()
    {
        SetDataSource(&source);
        OnRefresh = [this](TADODataSet *&ds) {
            ++refreshCount;
            if (!pending.empty()) {
                last = pending.front();
                pending.pop_front();
            }
            dataSet.setRecordset(last);
            ds = &dataSet;
        };
    }
    ~TestListFrame() override { SetDataSource(nullptr); }

    /** Queues record sets and loads the first one. */
    void load(TRecordsetPtr rs)
    {
        pending.push_back(std::move(rs));
        RefreshList();
    }
    int currentId() const { return int(dataSet.fieldValue(u"l_id").toInt()); }

    TDataSource source;
    TADODataSet dataSet;
    std::deque<TRecordsetPtr> pending;
    TRecordsetPtr last;
    int refreshCount = 0;
    int selectionChanges = 0;
    int verifyColumnSwitches = 0;
    int sortDrops = 0;
    QList<TListColumn> columns;

protected:
    void selectionChanged() override { ++selectionChanges; }
    void verifyColumnsSwitched(bool) override { ++verifyColumnSwitches; }
    void sortDropped() override { ++sortDrops; }
    std::vector<TListColumn> listColumns() const override
    {
        if (!columns.isEmpty())
            return {columns.begin(), columns.end()};
        std::vector<TListColumn> out;
        for (int i = 0; i < dataSet.fieldCount(); ++i)
            out.push_back({dataSet.fieldName(i), dataSet.fieldName(i), true, {}});
        return out;
    }
};

/** Ids of the ticked records, in tick order. */
inline QList<int> tickedIds(const TListFrameCore &frame)
{
    QList<int> out;
    if (const TVariantList *ids = frame.SelectedIDs()) {
        for (int i = 0; i < ids->Count(); ++i)
            out << int(ids->Get(i).toInt());
    }
    return out;
}
