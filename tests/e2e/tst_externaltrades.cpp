// External trades in the host's window on one embedded database, as the maker and the checker
// meet them in turn: the leaf, the confirmation-date filter, confirm, edit, verify and undo, each
// seen by the other user when his window loads the list again.

#include "tradewindowtest.h"

class tst_ExternalTrades : public TradeWindowTest
{
    Q_OBJECT

private slots:
    void makerAndCheckerWorkTheTrades();
};

void tst_ExternalTrades::makerAndCheckerWorkTheTrades()
{
    QVERIFY(m_dir.isValid());
    // An account set on which the checker may verify and the maker edit and confirm.
    QVERIFY(openTrades(true));
    QSet<int> checkable;
    for (const TpzComboBook::Book &b : books()->Books()) {
        if (b.kind != 3 && (b.grant & 4))
            checkable.insert(b.id);
    }
    QVERIFY(openTrades(false));
    QString chosen;
    for (const TpzComboBook::Book &b : books()->Books()) {
        if (b.kind != 3 && (b.grant & 9) == 9 && checkable.contains(b.id)) {
            chosen = QString::number(b.id);
            break;
        }
    }
    QVERIFY(!chosen.isEmpty());
    QVERIFY(openTrades(false, chosen));
    QCOMPARE(m_window->findChild<QLabel *>(QStringLiteral("Label3"))->text(),
             QStringLiteral("确认日期"));

    // The date range picks trades by their confirmation date.
    const QDate today = lastDay();
    const TADODataSet *ds = m_grid->DataSet();
    const auto confirmedOn
        = [ds](int recNo) { return ds->fieldValueAt(ds->fieldIndex(u"d_qrrq"), recNo).toDate(); };
    int recent = 0;
    QList<qint64> plain;
    for (int recNo = 1; recNo <= ds->recordCount(); ++recNo) {
        const QDate day = confirmedOn(recNo);
        QVERIFY2(day >= today.addDays(-13) && day <= today, qPrintable(day.toString()));
        recent += day >= today.addDays(-2) ? 1 : 0;
        const qint64 id = ds->fieldValueAt(ds->fieldIndex(u"l_id"), recNo).toInt();
        if (value("l_ztbh", id).toString() == chosen && value("l_qrzt", id).toInt() == 1
            && value("l_xgbz", id).toInt() == 0 && !value("l_zqnm", id).isNull())
            plain << id;
    }
    QVERIFY(recent > 0 && recent < ds->recordCount());
    setFirstDay(today.addDays(-2));
    QTRY_COMPARE(m_grid->DataSet()->recordCount(), recent);
    for (int recNo = 1; recNo <= ds->recordCount(); ++recNo)
        QVERIFY(confirmedOn(recNo) >= today.addDays(-2));
    setFirstDay(today.addDays(-13));
    QTRY_VERIFY(m_grid->DataSet()->recordCount() > recent);

    QVERIFY(plain.size() >= 3);
    const qint64 confirmed = plain[0], edited = plain[1], undone = plain[2];
    const QString undoneType = shown("l_jylx", undone);
    QVERIFY(kTypes.contains(undoneType));

    // The maker confirms one trade and changes the type of two others.
    clickTrade(confirmed);
    QVERIFY(enabledOnceIdle("btnAdd", true));
    QTest::mouseClick(button("btnAdd"), Qt::LeftButton);
    QCOMPARE(m_boxes->texts(),
             QStringList{QStringLiteral("请确定是否确认当前所选的记录？|确认|289")});
    m_boxes->clear();
    QTRY_COMPARE(shown("l_qrzt", confirmed), QStringLiteral("确认成功"));
    QVERIFY(enabledOnceIdle("btnAdd", false));
    QVERIFY(enabledOnceIdle("btnEdit", false));

    QString editedType;
    for (qint64 id : {edited, undone}) {
        clickTrade(id);
        QVERIFY(enabledOnceIdle("btnEdit", true));
        const int type = int(value("l_jylx", id).toInt());
        inDialog("btnEdit", [type](QDialog *dialog) {
            QCOMPARE(dialog->windowTitle(), QStringLiteral("外部交易流水－编辑"));
            auto *kind = dialog->findChild<TpzComboBoxValue *>(QStringLiteral("cbbJYLX"));
            QCOMPARE(kind->Value(), QString::number(type));
            kind->setCurrentIndex(type % 3); // the next type
            QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("BBtnOK")),
                              Qt::LeftButton);
        });
        QVERIFY2(m_boxes->boxes().isEmpty(), qPrintable(m_boxes->texts().join(u'\n')));
        QTRY_COMPARE(shown("l_xgbz", id), QStringLiteral("修改"));
        if (id == edited)
            editedType = kTypes.value(type % 3);
    }
    // The maker may take his change back; verifying it is not his to do.
    QVERIFY(enabledOnceIdle("btnUndo", true));
    QVERIFY(enabledOnceIdle("btnVerify", false));

    // The checker sees the confirmation and the pending changes, and verifies one.
    QVERIFY(openTrades(true, chosen));
    QCOMPARE(shown("l_qrzt", confirmed), QStringLiteral("确认成功"));
    QCOMPARE(shown("l_xgbz", edited), QStringLiteral("修改"));
    QCOMPARE(shown("l_xgbz", undone), QStringLiteral("修改"));
    clickTrade(edited);
    QVERIFY(enabledOnceIdle("btnVerify", true));
    inDialog("btnVerify", [&](QDialog *dialog) {
        QCOMPARE(dialog->windowTitle(), QStringLiteral("外部交易流水－修改复核"));
        QVERIFY(dialog->findChild<QWidget *>(QStringLiteral("VerifyPanel"))->isVisibleTo(dialog));
        auto *kind = dialog->findChild<TpzComboBoxValue *>(QStringLiteral("cbbJYLX"));
        QCOMPARE(kind->currentText(), editedType);
        QCOMPARE(kind->palette().color(QPalette::Text), QColor(255, 0, 0));
        QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("BBtnOK")),
                          Qt::LeftButton);
    });
    QVERIFY2(m_boxes->boxes().isEmpty(), qPrintable(m_boxes->texts().join(u'\n')));
    QTRY_COMPARE(shown("l_xgbz", edited), QString());
    QCOMPARE(shown("l_qrzt", edited), QStringLiteral("确认成功"));
    QCOMPARE(shown("l_jylx", edited), editedType);
    QVERIFY(enabledOnceIdle("btnVerify", false));

    // The maker sees the verified trade and undoes his other change.
    QVERIFY(openTrades(false, chosen));
    QCOMPARE(shown("l_xgbz", edited), QString());
    QCOMPARE(shown("l_qrzt", edited), QStringLiteral("确认成功"));
    QCOMPARE(shown("l_jylx", edited), editedType);
    clickTrade(undone);
    QVERIFY(enabledOnceIdle("btnUndo", true));
    // The demo database asks a reason of every undo.
    answerUndoReason(QStringLiteral("来源更正"));
    QTest::mouseClick(button("btnUndo"), Qt::LeftButton);
    QCOMPARE(m_boxes->texts(),
             QStringList{QStringLiteral("请确认是否撤销修改当前所选的记录？|撤销修改|289")});
    QTRY_COMPARE(shown("l_xgbz", undone), QString());
    QCOMPARE(shown("l_jylx", undone), undoneType);

    // And the checker finds it as it was, with nothing left to verify.
    QVERIFY(openTrades(true, chosen));
    QCOMPARE(shown("l_xgbz", undone), QString());
    QCOMPARE(shown("l_jylx", undone), undoneType);
    clickTrade(undone);
    QVERIFY(enabledOnceIdle("btnVerify", false));
    QVERIFY(enabledOnceIdle("btnEdit", true));
    m_host.reset();
}

QTEST_MAIN(tst_ExternalTrades)
#include "tst_externaltrades.moc"
