// External trades in the host's window on one embedded database, as the maker and the checker
// meet them in turn: the leaf, the confirmation-date filter, confirm, edit, verify and undo, each
// seen by the other user when his window loads the list again.

#include "demohost.h"
#include "host/app/hostoptions.h"
#include "host/app/modulehost.h"
#include "platform/core/dataset.h"
#include "platform/testing/scriptedservice.h"
#include "platform/ui/tdbgrideh.h"
#include "platform/ui/tpzcalendar.h"
#include "platform/ui/tpzcombobook.h"
#include "platform/ui/tpzcomboboxvalue.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QEventLoop>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include <functional>

namespace {

const QStringList kTypes = {QStringLiteral("申购"), QStringLiteral("赎回"), QStringLiteral("分红")};

/**
 * Runs the event loop as the running program does until `seen` holds, at most five seconds.
 * The window brings its buttons up to date when the loop has nothing left to do and blocks;
 * QTest's own waits only process events and never block, so they never let that happen. The
 * loop blocks at least once before `seen` is first asked.
 */
bool untilSeen(const std::function<bool()> &seen)
{
    const QDeadlineTimer deadline(5000);
    do {
        QEventLoop loop;
        QTimer::singleShot(10, &loop, &QEventLoop::quit);
        loop.exec();
        if (seen())
            return true;
    } while (!deadline.hasExpired());
    return false;
}

} // namespace

class tst_ExternalTrades : public QObject
{
    Q_OBJECT

private slots:
    void makerAndCheckerWorkTheTrades();

private:
    /** Starts the host for the maker or the checker on the shared file, switches to the leaf
        and shows the trades of `book` (empty: the start account set) confirmed within the last
        fortnight. */
    bool openTrades(bool checker, const QString &book = {});
    QDate lastDay() const
    {
        return m_window->findChild<TpzfDateTimePicker *>(QStringLiteral("enddate"))->GetDate();
    }
    void setFirstDay(const QDate &day)
    {
        m_window->findChild<TpzfDateTimePicker *>(QStringLiteral("begindate"))->SetDate(day);
    }
    TpzComboBook *books() const
    {
        return m_window->findChild<TpzComboBook *>(QStringLiteral("cb_ztbh"));
    }
    int recNoOf(qint64 id) const
    {
        const TADODataSet *ds = m_grid->DataSet();
        for (int recNo = 1; recNo <= ds->recordCount(); ++recNo) {
            if (ds->fieldValueAt(ds->fieldIndex(u"l_id"), recNo).toInt() == id)
                return recNo;
        }
        return 0;
    }
    Variant value(const char *field, qint64 id) const
    {
        const TADODataSet *ds = m_grid->DataSet();
        return ds->fieldValueAt(ds->fieldIndex(QString::fromLatin1(field)), recNoOf(id));
    }
    int columnOf(const char *field) const
    {
        for (int i = 0; i < m_grid->ColumnCount(); ++i) {
            if (m_grid->Column(i)->FieldName().compare(QLatin1String(field), Qt::CaseInsensitive)
                == 0)
                return i;
        }
        return -1;
    }
    /** The text the grid shows in the column of `field` for the trade. */
    QString shown(const char *field, qint64 id) const
    {
        const int column = columnOf(field);
        const int recNo = recNoOf(id);
        if (column < 0 || recNo == 0)
            return QStringLiteral("<not shown>");
        return m_grid->Column(column)->DisplayText(recNo);
    }
    /** Makes the trade current by clicking its security code, as the user would. */
    void clickTrade(qint64 id);
    QToolButton *button(const char *name) const
    {
        return m_window->findChild<QToolButton *>(QLatin1String(name));
    }
    bool enabledOnceIdle(const char *name, bool enabled) const
    {
        return untilSeen([&] { return button(name)->isEnabled() == enabled; });
    }
    /** Presses a tool-bar button that opens the record dialog and runs `work` on it. */
    void inDialog(const char *buttonName, const std::function<void(QDialog *)> &work);

    QTemporaryDir m_dir;
    std::unique_ptr<MsgBoxScript> m_boxes;
    std::unique_ptr<ModuleHost> m_host;
    QWidget *m_window = nullptr;
    TDBGridEh *m_grid = nullptr;
};

bool tst_ExternalTrades::openTrades(bool checker, const QString &book)
{
    m_host.reset();
    // One box script at a time: the old one gives the boxes back before the new one takes them.
    m_boxes.reset();
    m_boxes = std::make_unique<MsgBoxScript>();
    if (!startDemoHost(m_host, m_dir.path(), checker))
        return false;
    m_window = m_host->window();
    auto *tree = m_window->findChild<QTreeWidget *>(QStringLiteral("tvYwlb"));
    const QList<QTreeWidgetItem *> leaves
        = tree->findItems(QStringLiteral("外部交易流水"), Qt::MatchRecursive);
    if (leaves.size() != 1)
        return false;
    tree->setCurrentItem(leaves.first());
    m_grid = nullptr;
    for (TDBGridEh *grid : m_window->findChildren<TDBGridEh *>(QStringLiteral("DBGridEh1"))) {
        if (grid->isVisible())
            m_grid = grid;
    }
    if (!m_grid || columnOf("d_qrrq") < 0)
        return false;
    if (!book.isEmpty())
        books()->SetValue(book);
    setFirstDay(lastDay().addDays(-13));
    return m_grid->DataSet()->recordCount() > 0;
}

void tst_ExternalTrades::clickTrade(qint64 id)
{
    const int recNo = recNoOf(id);
    QVERIFY(recNo > 0);
    const int column = columnOf("vc_zqdm");
    if (!m_grid->viewport()->geometry().contains(m_grid->CellRect(column, recNo)))
        m_grid->verticalScrollBar()->setValue(recNo - 1);
    const QPoint at = m_grid->CellRect(column, recNo).center();
    QWidget *target = m_grid->childAt(at);
    QVERIFY(target);
    QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(m_grid, at));
    QCOMPARE(m_grid->DataSet()->recNo(), recNo);
}

void tst_ExternalTrades::inDialog(const char *buttonName,
                                  const std::function<void(QDialog *)> &work)
{
    bool seen = false;
    QTimer::singleShot(0, [&] {
        QDialog *dialog = nullptr;
        QTRY_VERIFY((dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget())));
        work(dialog);
        seen = true;
    });
    QTest::mouseClick(button(buttonName), Qt::LeftButton);
    QVERIFY(seen);
}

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
