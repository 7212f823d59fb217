#pragma once

// A grid over a small list of securities: code (text, leading zeros), name, amount (decimal
// shown with groups), state (code with a lookup list) and a flag shown as a check box.

#include "platform/core/dataset.h"
#include "platform/core/recordset.h"
#include "platform/ui/tdbgrideh.h"

#include <QMouseEvent>
#include <QTest>

struct SecurityRow
{
    int id;
    QString code;
    QString name;
    double amount;
    int state;
    bool flag;
};

inline TRecordsetPtr securities(const QList<SecurityRow> &rows)
{
    std::vector<FieldDef> f(6);
    f[0] = {QStringLiteral("l_id"), FieldType::Integer};
    f[1] = {QStringLiteral("vc_zqdm"), FieldType::String};
    f[2] = {QStringLiteral("vc_zqjc"), FieldType::String};
    f[3] = {QStringLiteral("en_amount"), FieldType::Decimal, 18, 2};
    f[4] = {QStringLiteral("l_qrzt"), FieldType::Integer};
    f[5] = {QStringLiteral("b_flag"), FieldType::Boolean};
    TRecordsetBuilder b(f);
    for (const SecurityRow &r : rows) {
        b.addRow();
        b.setInt(0, r.id);
        b.setText(1, r.code);
        b.setText(2, r.name);
        b.setValue(3, Variant(r.amount));
        b.setInt(4, r.state);
        b.setBool(5, r.flag);
    }
    return b.finish();
}

inline TRecordsetPtr manySecurities(int n)
{
    QList<SecurityRow> rows;
    for (int i = 1; i <= n; ++i)
        rows << SecurityRow{i,
                            QStringLiteral("%1").arg(i, 6, 10, QChar(u'0')),
                            QStringLiteral("证券%1").arg(i),
                            i * 1000.5,
                            1 + i % 3,
                            i % 2 == 0};
    return securities(rows);
}

/** Declares the grid's columns: code, name, amount, state (lookup), flag (check box). */
inline void declareColumns(TDBGridEh &grid)
{
    const struct
    {
        const char *field;
        const char *title;
        int width;
        Qt::Alignment align;
    } columns[] = {
        {"vc_zqdm", "证券代码", 90, Qt::AlignLeft}, {"vc_zqjc", "证券名称", 110, Qt::AlignLeft},
        {"en_amount", "金额", 100, Qt::AlignRight}, {"l_qrzt", "确认状态", 80, Qt::AlignLeft},
        {"b_flag", "标志", 40, Qt::AlignHCenter},
    };
    for (const auto &c : columns) {
        TColumnEh *column = grid.AddColumn();
        column->setFieldName(QString::fromUtf8(c.field));
        column->setTitleCaption(QString::fromUtf8(c.title));
        column->setWidth(c.width);
        column->setAlignment(c.align);
    }
    grid.Column(3)->setKeyList({"1", "2", "3"});
    grid.Column(3)->setPickList({"未确认", "确认成功", "弃用"});
    grid.Column(4)->setCheckboxes(true);
}

/** Presses the mouse where a user would: on the widget under the grid point. */
inline void clickGrid(TDBGridEh &grid, const QPoint &gridPos,
                      Qt::MouseButton button = Qt::LeftButton, Qt::KeyboardModifiers keys = {},
                      bool doubleClick = false)
{
    QWidget *target = grid.childAt(gridPos);
    QVERIFY2(target, "nothing under the point");
    const QPoint local = target->mapFrom(&grid, gridPos);
    if (doubleClick)
        QTest::mouseDClick(target, button, keys, local);
    else
        QTest::mouseClick(target, button, keys, local);
}
