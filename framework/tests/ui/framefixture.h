#pragma once

// A list frame as a business frame builds it: its own data set, a key field, declared columns
// and an OnRefresh that loads the queued record sets in turn.

#include "framework/tests/core/listfixture.h"
#include "framework/ui/tbaselistframe.h"

#include <QMainWindow>
#include <QTest>

class SampleFrame : public TBaseListFrame
{
public:
    explicit SampleFrame(QWidget *parent = nullptr) : TBaseListFrame(parent)
    {
        SetLookField(QStringLiteral("l_id"));
        OnRefresh = [this](TADODataSet *&ds) {
            ++refreshCount;
            if (!pending.empty()) {
                dataSet.setRecordset(pending.front());
                pending.pop_front();
            }
            ds = &dataSet;
        };
        ApplyColumnSpec(FindColumn(QStringLiteral("vc_code"), true),
                        QStringLiteral("width=100;title=证券代码;align=left"));
        ApplyColumnSpec(FindColumn(QStringLiteral("en_amount"), true),
                        QStringLiteral("width=100;title=金额;align=right"));
        TColumnEh *state = FindColumn(QStringLiteral("l_qrzt"), true);
        ApplyColumnSpec(state, QStringLiteral("width=80;title=确认状态;align=left"));
        state->setKeyList(splitLookupList(u"1,2,3"));
        state->setPickList(splitLookupList(u"未确认,确认成功,弃用"));
    }

    void load(TRecordsetPtr rs)
    {
        pending.push_back(std::move(rs));
        RefreshList();
    }
    int currentId() const { return int(dataSet.fieldValue(u"l_id").toInt()); }

    TADODataSet dataSet;
    std::deque<TRecordsetPtr> pending;
    int refreshCount = 0;
};

/** Ten records: ids 1..10, codes "c1".., state 2 for even ids, pending change 2 on id 3. */
inline TRecordsetPtr tenRows()
{
    QList<Row> rows;
    for (int i = 1; i <= 10; ++i)
        rows << Row{i, QStringLiteral("c%1").arg(i), i * 10.0, i % 2 == 0 ? 2 : 1, i == 3 ? 2 : 0};
    return makeRows(rows);
}

/** Presses the mouse where a user would: on the widget under the grid point. */
inline void clickAt(TDBGridEh *grid, const QPoint &gridPos, Qt::MouseButton button = Qt::LeftButton,
                    Qt::KeyboardModifiers keys = {})
{
    QWidget *target = grid->childAt(gridPos);
    QVERIFY2(target, "nothing under the point");
    QTest::mouseClick(target, button, keys, target->mapFrom(grid, gridPos));
}

inline void doubleClickAt(TDBGridEh *grid, const QPoint &gridPos)
{
    QWidget *target = grid->childAt(gridPos);
    QVERIFY2(target, "nothing under the point");
    QTest::mouseDClick(target, Qt::LeftButton, {}, target->mapFrom(grid, gridPos));
}

/** Index of the column showing a field, -1 when none. */
inline int columnOf(TBaseListFrame &frame, const QString &field)
{
    TColumnEh *column = frame.FindColumn(field, false);
    return column ? column->Index() : -1;
}

/** Shows a new sample frame filling `window`; nullptr when the window never shows. */
inline SampleFrame *showFrame(QMainWindow *window)
{
    auto *frame = new SampleFrame(window);
    window->setCentralWidget(frame);
    window->resize(700, 400);
    window->show();
    return QTest::qWaitForWindowExposed(window) ? frame : nullptr;
}
