#pragma once

// The external trade list of the demo host driven as its user drives it: the leaf, the
// filter, the grid's cells and the tool bar, for the end-to-end tests of trades.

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

inline const QStringList kTypes
    = {QStringLiteral("申购"), QStringLiteral("赎回"), QStringLiteral("分红")};

/**
 * Runs the event loop as the running program does until `seen` holds, at most five seconds.
 * The window brings its buttons up to date when the loop has nothing left to do and blocks;
 * QTest's own waits only process events and never block, so they never let that happen. The
 * loop blocks at least once before `seen` is first asked.
 */
inline bool untilSeen(const std::function<bool()> &seen)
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

/** The window of one user at a time on a shared demo database, its trade list in front. */
class TradeWindowTest : public QObject
{
protected:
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

inline bool TradeWindowTest::openTrades(bool checker, const QString &book)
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

inline void TradeWindowTest::clickTrade(qint64 id)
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

inline void TradeWindowTest::inDialog(const char *buttonName,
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
