// End to end: maker and checker on one file; the checker undoes a change with a reason, the
// maker reads it in the record's history and when opening the record.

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

class tst_UndoReason : public QObject
{
    Q_OBJECT

private slots:
    void checkerUndoesWithAReasonTheMakerReads();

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

bool tst_UndoReason::openTrades(bool checker, const QString &book)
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

void tst_UndoReason::clickTrade(qint64 id)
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

void tst_UndoReason::inDialog(const char *buttonName, const std::function<void(QDialog *)> &work)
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
