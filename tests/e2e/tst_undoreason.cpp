// End to end: maker and checker on one file; the checker undoes a change with a reason, the
// maker reads it in the record's history and when opening the record.

#include "tradewindowtest.h"

class tst_UndoReason : public TradeWindowTest
{
    Q_OBJECT

private slots:
    void checkerUndoesWithAReasonTheMakerReads();
};

void tst_UndoReason::checkerUndoesWithAReasonTheMakerReads()
{
    QVERIFY(m_dir.isValid());
    // An account set on which the checker may verify and undo and the maker edit.
    QVERIFY(openTrades(true));
    QSet<int> checkable;
    for (const TpzComboBook::Book &b : books()->Books()) {
        if (b.kind != 3 && (b.grant & 5) == 5)
            checkable.insert(b.id);
    }
    QVERIFY(openTrades(false));
    QString chosen;
    for (const TpzComboBook::Book &b : books()->Books()) {
        if (b.kind != 3 && (b.grant & 1) && checkable.contains(b.id)) {
            chosen = QString::number(b.id);
            break;
        }
    }
    QVERIFY(!chosen.isEmpty());
    QVERIFY(openTrades(false, chosen));
    const TADODataSet *ds = m_grid->DataSet();
    qint64 trade = 0;
    for (int recNo = 1; recNo <= ds->recordCount() && trade == 0; ++recNo) {
        const qint64 id = ds->fieldValueAt(ds->fieldIndex(u"l_id"), recNo).toInt();
        if (value("l_ztbh", id).toString() == chosen && value("l_qrzt", id).toInt() == 1
            && value("l_xgbz", id).toInt() == 0 && !value("l_zqnm", id).isNull())
            trade = id;
    }
    QVERIFY(trade != 0);
    const QString typeBefore = shown("l_jylx", trade);

    // The maker changes the trade's type: a pending modification.
    clickTrade(trade);
    QVERIFY(enabledOnceIdle("btnEdit", true));
    const int type = int(value("l_jylx", trade).toInt());
    inDialog("btnEdit", [type](QDialog *dialog) {
        auto *kind = dialog->findChild<TpzComboBoxValue *>(QStringLiteral("cbbJYLX"));
        kind->setCurrentIndex(type % 3);
        QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("BBtnOK")),
                          Qt::LeftButton);
    });
    QTRY_COMPARE(shown("l_xgbz", trade), QStringLiteral("修改"));
    // The list shows the pending value beside the one in force.
    QCOMPARE(shown("l_jylx", trade), typeBefore + QStringLiteral(" → ") + kTypes.value(type % 3));

    // The checker takes it back, saying why: the demo database asks a reason of every undo.
    QVERIFY(openTrades(true, chosen));
    clickTrade(trade);
    QVERIFY(enabledOnceIdle("btnUndo", true));
    QStringList asked;
    answerUndoReason(QStringLiteral("来源更正"), &asked);
    QTest::mouseClick(button("btnUndo"), Qt::LeftButton);
    QCOMPARE(m_boxes->texts(),
             QStringList{QStringLiteral("请确认是否撤销修改当前所选的记录？|撤销修改|289")});
    QCOMPARE(asked, QStringList{QStringLiteral("撤销这条记录的修改，须填写原因：")});
    QTRY_COMPARE(shown("l_xgbz", trade), QString());
    QCOMPARE(shown("l_jylx", trade), typeBefore);

    // The maker reads it in the record's history: the change, then the undo with its reason.
    QVERIFY(openTrades(false, chosen));
    clickTrade(trade);
    QVERIFY(enabledOnceIdle("btnHistory", true));
    inDialog("btnHistory", [&](QDialog *dialog) {
        QCOMPARE(dialog->objectName(), QStringLiteral("HistoryDialog"));
        auto *grid = dialog->findChild<TDBGridEh *>(QStringLiteral("grdHistory"));
        QVERIFY(grid);
        const int rows = grid->DataSet()->recordCount();
        QVERIFY(rows >= 2);
        const auto cell = [grid](const char *field, int recNo) {
            for (int i = 0; i < grid->ColumnCount(); ++i) {
                if (grid->Column(i)->FieldName() == QLatin1String(field))
                    return grid->Column(i)->DisplayText(recNo);
            }
            return QStringLiteral("<no column>");
        };
        QCOMPARE(cell("vc_event", rows - 1), QStringLiteral("修改（待复核）"));
        QCOMPARE(cell("l_jylx", rows - 1), kTypes.value(type % 3));
        QCOMPARE(cell("vc_event", rows), QStringLiteral("撤销修改"));
        QCOMPARE(cell("vc_reason", rows), QStringLiteral("来源更正"));
        QVERIFY(cell("vc_user", rows).endsWith(QStringLiteral("（1002）")));
        QCOMPARE(cell("l_jylx", rows), typeBefore);
        // The type the undo restored is drawn as changed; the amount, unchanged, is not.
        for (int i = 0; i < grid->ColumnCount(); ++i) {
            TColumnEh *column = grid->Column(i);
            if (column->FieldName() != QLatin1String("l_jylx")
                && column->FieldName() != QLatin1String("en_je"))
                continue;
            TGridCellParams params;
            params.FontColor = QColor(Qt::black);
            grid->OnGetCellParams(grid, column, rows, params);
            QCOMPARE(params.FontColor == QColor(Qt::black),
                     column->FieldName() == QLatin1String("en_je"));
        }
        QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("btnClose")),
                          Qt::LeftButton);
    });
    // And when opening the record.
    QVERIFY(enabledOnceIdle("BtnOpen", true));
    inDialog("BtnOpen", [](QDialog *dialog) {
        auto *reason = dialog->findChild<QLabel *>(QStringLiteral("lblUndoReason"));
        QVERIFY(reason);
        QVERIFY(reason->isVisibleTo(dialog));
        QCOMPARE(reason->text(), QStringLiteral("上次撤销原因：来源更正"));
        dialog->reject();
    });
    m_host.reset();
}

QTEST_MAIN(tst_UndoReason)
#include "tst_undoreason.moc"
