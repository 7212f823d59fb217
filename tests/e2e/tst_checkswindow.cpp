// The value checks in the host's window on a fresh embedded database with the checks switched
// on: the list's columns, and a confirmation of a record beyond the excess band, which needs a
// reason the service keeps in its log.

#include "demohost.h"
#include "host/app/hostlanguage.h"
#include "platform/core/business.h"
#include "platform/core/dataset.h"
#include "platform/core/recordset.h"
#include "platform/core/xmloperator.h"
#include "platform/core/xmlrecordset.h"
#include "platform/testing/scriptedservice.h"
#include "platform/ui/tdbgrideh.h"
#include "platform/ui/tpzcalendar.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <sqlite3.h>

#include <functional>

namespace {

// Field names are compared without regard to case. The result is -1 when the grid has no such
// column, which the test also uses to show that a column is absent.
int columnOf(const TDBGridEh *grid, const QString &field)
{
    for (int i = 0; i < grid->ColumnCount(); ++i) {
        if (grid->Column(i)->FieldName().compare(field, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

/** The ids a check method returns for the given ids. */
QSet<qint64> checked(const QString &method, const QList<qint64> &ids)
{
    // The ids travel as one comma-separated parameter, such as "12,15". An empty result can mean
    // that no record was flagged, but also that the call returned zero or less or that its answer
    // could not be read.
    QStringList text;
    for (qint64 id : ids)
        text << QString::number(id);
    TXMLOperator doc;
    doc.SetElement(QStringLiteral("vc_id"), Variant(text.join(u',')));
    QVariant result;
    QString message;
    TRecordsetPtr rs;
    if (BussinessMethod(method, doc.xml(), result, message) <= 0
        || !XmlToRecordSet(result.toString(), rs))
        return {};
    QSet<qint64> out;
    // Positions in a recordset start at 0, unlike the record numbers of the grid's dataset, which
    // start at 1.
    for (int pos = 0; pos < rs->recordCount(); ++pos)
        out.insert(rs->valueAt(rs->fieldIndex(u"l_id"), pos).toInt());
    return out;
}

/** Runs one statement with text parameters on the database file; false when it fails. */
bool execute(const QString &file, const char *sql, const QStringList &values = {})
{
    sqlite3 *db = nullptr;
    bool done = false;
    if (sqlite3_open_v2(qPrintable(file), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
        // The host has the same database open, so a lock held at this moment is waited for, up to
        // five seconds, instead of failing at once.
        sqlite3_busy_timeout(db, 5000);
        sqlite3_stmt *stmt = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) == SQLITE_OK) {
            for (int i = 0; i < values.size(); ++i) {
                const QByteArray bytes = values.at(i).toUtf8();
                // SQLite numbers parameters from 1, so the first value fills ?1. `bytes` dies with
                // each pass of the loop, hence SQLITE_TRANSIENT, which makes SQLite take its own
                // copy.
                sqlite3_bind_text(stmt, i + 1, bytes.constData(), int(bytes.size()),
                                  SQLITE_TRANSIENT);
            }
            // A statement that yields a row, such as a SELECT, does not end with SQLITE_DONE on
            // its first step and would count as failed; this is meant for statements that change
            // data.
            done = sqlite3_step(stmt) == SQLITE_DONE;
        }
        // Finalized before the connection is closed, since `sqlite3_close` refuses while a
        // statement is still open. A statement that was never prepared is null, which is allowed
        // here.
        sqlite3_finalize(stmt);
    }
    sqlite3_close(db);
    return done;
}

/** The reason of the newest log entry of a virtual NAV record; empty when none. */
QString loggedReason(const QString &file, qint64 id)
{
    sqlite3 *db = nullptr;
    QString reason;
    if (sqlite3_open_v2(qPrintable(file), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt *stmt = nullptr;
        sqlite3_prepare_v2(db,
                           "SELECT vc_reason FROM oper_log WHERE vc_kind = 'tavrel' AND "
                           "l_record = ? ORDER BY l_id DESC LIMIT 1",
                           -1, &stmt, nullptr);
        sqlite3_bind_int64(stmt, 1, id);
        // A NULL reason comes back as a null pointer and is left as the empty string, the same
        // result as having no log entry.
        if (sqlite3_step(stmt) == SQLITE_ROW && sqlite3_column_text(stmt, 0))
            reason
                = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0)));
        sqlite3_finalize(stmt);
    }
    sqlite3_close(db);
    return reason;
}

/** Runs `work` on the modal dialog the next step opens, once it is shown. */
void onModalDialog(const std::function<void(QDialog *)> &work)
{
    // Must be called before the click that opens the dialog, because that click blocks until the
    // dialog closes. `work` is copied into the timer's function, and the dialog is polled for in
    // case it is not yet the modal window when the timer fires.
    QTimer::singleShot(0, [work] {
        QDialog *dialog = nullptr;
        QTRY_VERIFY((dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget())));
        work(dialog);
    });
}

} // namespace

class tst_ChecksWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void excessConfirmationNeedsAReason();

private:
    Variant value(const QString &field, int recNo) const
    {
        const TADODataSet *ds = m_grid->DataSet();
        return ds->fieldValueAt(ds->fieldIndex(field), recNo);
    }
    int recordOf(qint64 id) const
    {
        // Record numbers start at 1, leaving 0 free for "not in the list". A number holds until
        // the list reloads, so the test keeps ids and looks the number up again each time.
        for (int recNo = 1; recNo <= m_grid->DataSet()->recordCount(); ++recNo) {
            if (value(QStringLiteral("l_id"), recNo).toInt() == id)
                return recNo;
        }
        return 0;
    }
    void clickRecord(int recNo)
    {
        const int column = columnOf(m_grid, QStringLiteral("vc_zqdm"));
        // Scrolls only when the cell is out of view; record 30 sets the scroll bar to 29.
        if (!m_grid->viewport()->geometry().contains(m_grid->CellRect(column, recNo)))
            m_grid->verticalScrollBar()->setValue(recNo - 1);
        const QPoint cell = m_grid->CellRect(column, recNo).center();
        QWidget *target = m_grid->childAt(cell);
        QVERIFY(target);
        // The click goes to the child widget under the point, with the point converted to that
        // widget's coordinates, so that it takes the path of a real mouse press.
        QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(m_grid, cell));
        QCOMPARE(m_grid->DataSet()->recNo(), recNo);
    }
    QToolButton *button(const char *name) const
    {
        return m_host->window()->findChild<QToolButton *>(QLatin1String(name));
    }

    // Declared before the host and thus destroyed after it: the host has let go of the database by
    // the time the folder is removed.
    QTemporaryDir m_dir;
    std::unique_ptr<ModuleHost> m_host;
    TDBGridEh *m_grid = nullptr;
};

void tst_ChecksWindow::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
    (void)HostLanguage::installQtTranslation(*qApp);
}

void tst_ChecksWindow::excessConfirmationNeedsAReason()
{
    MsgBoxScript boxes;
    QVERIFY(startDemoHost(m_host, m_dir.path(), false));
    const QString file = m_host->databaseFile();
    QWidget *window = m_host->window();
    m_grid = window->findChild<TDBGridEh *>(QStringLiteral("DBGridEh1"));
    QVERIFY(m_grid);
    auto begin = window->findChild<TpzfDateTimePicker *>(QStringLiteral("begindate"));
    auto end = window->findChild<TpzfDateTimePicker *>(QStringLiteral("enddate"));
    begin->SetDate(end->GetDate().addDays(-13));
    const TADODataSet *ds = m_grid->DataSet();
    QVERIFY(ds->recordCount() > 0);
    // The host was started with the checks off, so the check column must be missing now; this
    // makes its appearance after the refresh meaningful.
    QCOMPARE(columnOf(m_grid, QStringLiteral("vc_jcjg")), -1);

    // Two plain records the maker may confirm without another question.
    QList<qint64> plainIds;
    // Unconfirmed records (state 1; confirming makes it 2) that have an `l_zqnm`, which the price
    // inserted further down is stored under.
    for (int recNo = 1; recNo <= ds->recordCount(); ++recNo) {
        if (value(QStringLiteral("l_qrzt"), recNo).toInt() == 1
            && value(QStringLiteral("l_xgbz"), recNo).toInt() == 0
            && !value(QStringLiteral("l_zqnm"), recNo).isNull())
            plainIds << value(QStringLiteral("l_id"), recNo).toInt();
    }
    // Records flagged by either check are passed over: they could bring up further questions,
    // while the confirmation below expects exactly two boxes.
    const QSet<qint64> lacking = checked(u"Tavrel_CheckHqtx"_qs, plainIds);
    const QSet<qint64> priced = checked(u"Tavrel_CheckHqcz"_qs, plainIds);
    QList<qint64> ids;
    for (qint64 candidate : plainIds) {
        if (lacking.contains(candidate) || priced.contains(candidate))
            continue;
        clickRecord(recordOf(candidate));
        // The button follows the current record only once the event loop goes idle, so its state
        // is read after the click and this wait, not before.
        untilActionsUpdated();
        if (button("btnAdd")->isEnabled())
            ids << candidate;
        if (ids.size() == 2)
            break;
    }
    QCOMPARE(ids.size(), 2);

    // The checks on, and for both records a valuation price the day before, two thirds of
    // their value: +50 %, beyond the excess band.
    QVERIFY(execute(file, "INSERT OR REPLACE INTO sys_params (l_ztbh, vc_csdm, vc_value, l_jmfs) "
                          "VALUES (0, 'JCSZ_SFQY', '1', 0)"));
    for (qint64 id : ids) {
        // Takes two thirds of the record's own value as the price of the previous day: a value of
        // 1.20 gives 0.80, and 1.20 / 0.80 is a rise of 50 %. An existing price under the same key
        // is replaced.
        QVERIFY(execute(file,
                        "INSERT OR REPLACE INTO valuation_prices (l_ztbh, l_zqnm, d_hqrq, en_spj) "
                        "SELECT l_ztbh, l_zqnm, date(d_hqrq, '-1 day'), en_xnjz * 2 / 3 "
                        "FROM tavrel WHERE l_id = ?1",
                        {QString::number(id)}));
    }
    // Both changes were written straight to the database, behind the window's back; the refresh
    // makes the list pick them up.
    QTest::mouseClick(button("btnRefresh"), Qt::LeftButton);
    const int checks = columnOf(m_grid, QStringLiteral("vc_jcjg"));
    // The checks add their columns at the right end: the previous value at `checks - 2`, the
    // change in percent at `checks - 1` and the finding last.
    QVERIFY(checks > 0);
    QCOMPARE(m_grid->Column(checks)->TitleCaption(), QStringLiteral("检查"));
    QCOMPARE(checks, m_grid->ColumnCount() - 1);
    QCOMPARE(m_grid->Column(checks - 2)->TitleCaption(), QStringLiteral("上期值"));
    for (qint64 id : ids) {
        const int recNo = recordOf(id);
        QCOMPARE(value(QStringLiteral("l_jcjb"), recNo).toInt(), 2);
        QVERIFY2(value(QStringLiteral("vc_jcjg"), recNo).toString().contains(u"超阈值"),
                 qPrintable(value(QStringLiteral("vc_jcjg"), recNo).toString()));
        QCOMPARE(m_grid->Column(checks - 1)->DisplayText(recNo), QStringLiteral("50.00"));
    }

    // The maker confirms the first; the reason dialog cancelled confirms nothing.
    clickRecord(recordOf(ids.at(0)));
    untilActionsUpdated();
    // Drops the boxes recorded so far, so that the count below covers this confirmation alone.
    boxes.clear();
    bool reasonAsked = false;
    onModalDialog([&](QDialog *dialog) {
        // Noted here and verified after the click, because a failed check inside this function
        // would not end the test itself.
        reasonAsked = dialog->objectName() == u"ReasonDialog";
        dialog->reject();
    });
    QTest::mouseClick(button("btnAdd"), Qt::LeftButton);
    QVERIFY(reasonAsked);
    QCOMPARE(boxes.boxes().size(), 2);
    QCOMPARE(boxes.boxes().at(0).text, QStringLiteral("请确定是否确认当前所选的记录？"));
    QVERIFY(boxes.boxes().at(1).text.startsWith(u"以下记录未通过取值检查：\r\n账套编号:"));
    QVERIFY(boxes.boxes().at(1).text.contains(u"检查:超阈值"));
    // State 1 as before: answering both boxes is not enough, the record stays unconfirmed when the
    // reason is refused.
    QCOMPARE(value(QStringLiteral("l_qrzt"), recordOf(ids.at(0))).toInt(), 1);

    // With a reason it is confirmed, and the log keeps the reason.
    onModalDialog([&](QDialog *dialog) {
        dialog->findChild<QLineEdit *>(QStringLiteral("edtReason"))
            ->setText(QStringLiteral("基金公司更正了上期净值"));
        dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
    });
    QTest::mouseClick(button("btnAdd"), Qt::LeftButton);
    // Polled, with the record looked up by id on each try, so a list that reloads or changes its
    // order in the meantime does not matter.
    QTRY_COMPARE(value(QStringLiteral("l_qrzt"), recordOf(ids.at(0))).toInt(), 2);
    QCOMPARE(loggedReason(file, ids.at(0)), QStringLiteral("基金公司更正了上期净值"));

    // The service refuses the second without a reason, whatever a desktop sends.
    TXMLOperator doc;
    doc.SetElement(QStringLiteral("vc_id"), Variant(ids.at(1)));
    doc.SetElement(QStringLiteral("l_id"), Variant(ids.at(1)));
    QVariant result;
    QString message;
    QVERIFY(BussinessMethod(QStringLiteral("Tavrel_fgqr"), doc.xml(), result, message) < 0);
    QCOMPARE(message, QStringLiteral("记录超出变动阈值，须填写原因"));
    // The refused call must not leave a reason in the log either.
    QCOMPARE(loggedReason(file, ids.at(1)), QString());
}

QTEST_MAIN(tst_ChecksWindow)
#include "tst_checkswindow.moc"
