// The whole daily cycle of virtual NAV records in the host's window on one embedded database,
// as two users meet it: the maker edits and confirms, the checker verifies.

#include "demohost.h"
#include "host/app/hostlanguage.h"
#include "host/app/hostoptions.h"
#include "host/app/modulehost.h"
#include "platform/core/business.h"
#include "platform/core/dataset.h"
#include "platform/core/recordset.h"
#include "platform/core/xmloperator.h"
#include "platform/core/xmlrecordset.h"
#include "platform/testing/scriptedservice.h"
#include "platform/ui/tcurrencyedit.h"
#include "platform/ui/tdbgrideh.h"
#include "platform/ui/tpzcalendar.h"
#include "platform/ui/tpzcombobook.h"

#include <QApplication>
#include <QDialog>
#include <QEventLoop>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <sqlite3.h>

#include <functional>

namespace {

// Takes a point in the grid's coordinates. The child widget under it receives the click, so the
// point is mapped into that child's own coordinates first.
void clickAt(TDBGridEh *grid, const QPoint &gridPos)
{
    QWidget *target = grid->childAt(gridPos);
    QVERIFY2(target, "nothing under the point");
    QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(grid, gridPos));
}

// Ignores case, since callers write the same kind of name as vc_zqdm or as L_XGBZ. A missing
// column gives -1.
int columnOf(const TDBGridEh *grid, const QString &field)
{
    for (int i = 0; i < grid->ColumnCount(); ++i) {
        if (grid->Column(i)->FieldName().compare(field, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

/** Runs `work` on the modal dialog the next step opens, once it is shown. */
void onModalDialog(const std::function<void(QDialog *)> &work)
{
    // Has to be called before the click that opens the dialog: that click returns only after the
    // modal dialog closes, and the timer fires inside the dialog's own event loop. Whatever `work`
    // captures by reference must still exist then.
    QTimer::singleShot(0, [work] {
        QDialog *dialog = nullptr;
        QTRY_VERIFY((dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget())));
        work(dialog);
    });
}

/** The record dialog's input of that name. */
template <typename T>
T *input(QDialog *dialog, const char *name)
{
    T *found = dialog->template findChild<T *>(QLatin1String(name));
    // Puts the missing name in the log, because callers use the returned pointer directly.
    if (!found)
        qWarning("no input %s", name);
    return found;
}

/** Saves a picture of a dialog for the README when TAVREL_PICTURE_DIR names a folder. */
void savePicture(QWidget *dialog, const char *file)
{
    const QString folder = qEnvironmentVariable("TAVREL_PICTURE_DIR");
    if (!folder.isEmpty())
        QVERIFY(dialog->grab().save(folder + u'/' + QLatin1String(file)));
}

/** The ids a check method returns for the given ids. */
QSet<qint64> checked(const QString &method, const QList<qint64> &ids)
{
    // Sends the ids as one comma-separated text, 5 and 7 as "5,7", and reads the ids back from a
    // recordset in XML. A failed call or unreadable answer gives an empty set, just like an answer
    // without ids.
    QStringList text;
    for (qint64 id : ids)
        text << QString::number(id);
    TXMLOperator doc;
    doc.SetElement(QStringLiteral("vc_id"), Variant(text.join(u',')));
    QVariant result;
    QString message;
    if (BussinessMethod(method, doc.xml(), result, message) <= 0)
        return {};
    QSet<qint64> out;
    TRecordsetPtr rs;
    if (!XmlToRecordSet(result.toString(), rs))
        return {};
    // Positions in a recordset start at 0, unlike the record numbers of a data set, which start at
    // 1.
    for (int pos = 0; pos < rs->recordCount(); ++pos)
        out.insert(rs->valueAt(rs->fieldIndex(u"l_id"), pos).toInt());
    return out;
}

} // namespace

// Both tests work on the one database in m_dir, and Qt Test runs them in the order declared, so
// the batch test meets the data the first test changed. Each startHost opens the window anew for
// the maker or the checker. Records are therefore followed by l_id and looked up again through
// recordOf after a reload, because a record number holds only for the list as it stands.
class tst_RecordCycle : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void makerEditsCheckerVerifies();
    void batchConfirmDiscardsAll();

private:
    bool startHost(bool checker);
    Variant value(const QString &field, int recNo) const
    {
        const TADODataSet *ds = m_grid->DataSet();
        return ds->fieldValueAt(ds->fieldIndex(field), recNo);
    }
    int recordOf(qint64 id) const;
    QPoint cellCenter(const QString &field, int recNo) const;
    void clickRecord(int recNo);
    QToolButton *button(const char *name) const
    {
        return m_window->findChild<QToolButton *>(QLatin1String(name));
    }
    /** Valuation price (units of 1E-9) of a record's account set, security and date; -1 when
        there is none. */
    qint64 valuationPrice(qint64 recordId) const;

    // Declared ahead of the host so that it is destroyed after it: the folder must outlast the
    // database open inside it.
    QTemporaryDir m_dir;
    std::unique_ptr<MsgBoxScript> m_boxes;
    std::unique_ptr<ModuleHost> m_host;
    // This and the two pointers below belong to the host's window. They are invalid once m_host is
    // reset, so startHost looks them up again and cleanup clears them.
    QWidget *m_window = nullptr;
    TDBGridEh *m_grid = nullptr;
    QWidget *m_frame = nullptr;
};

void tst_RecordCycle::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // As the host program starts: the back office's locale and its Song face.
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
    (void)HostLanguage::installQtTranslation(*qApp); // without it the English texts show
    HostLanguage::installSongFontSubstitutes();
}

void tst_RecordCycle::cleanup()
{
    m_host.reset();
    m_boxes.reset();
    m_window = nullptr;
    m_grid = nullptr;
    m_frame = nullptr;
}

// Closes the previous host before opening the next, so the two users take turns on the database
// file. The message boxes start empty with each host, which lets a test count only those of the
// current user.
bool tst_RecordCycle::startHost(bool checker)
{
    m_host.reset();
    m_boxes = std::make_unique<MsgBoxScript>();
    if (!startDemoHost(m_host, m_dir.path(), checker))
        return false;
    m_window = m_host->window();
    m_grid = m_window->findChild<TDBGridEh *>(QStringLiteral("DBGridEh1"));
    m_frame = m_grid ? m_grid->parentWidget() : nullptr;
    // The whole last fortnight.
    auto begin = m_window->findChild<TpzfDateTimePicker *>(QStringLiteral("begindate"));
    auto end = m_window->findChild<TpzfDateTimePicker *>(QStringLiteral("enddate"));
    // Both ends count, so 13 days back makes 14 days: an end on the 14th gives a start on the 1st.
    begin->SetDate(end->GetDate().addDays(-13));
    // m_frame is set only when the grid was found, so testing it first also guards the use of
    // m_grid.
    return m_frame && m_grid->DataSet()->recordCount() > 0;
}

// Returns 0 when the list does not hold the record, a value no record has because numbering starts
// at 1.
int tst_RecordCycle::recordOf(qint64 id) const
{
    for (int recNo = 1; recNo <= m_grid->DataSet()->recordCount(); ++recNo) {
        if (value(QStringLiteral("l_id"), recNo).toInt() == id)
            return recNo;
    }
    return 0;
}

QPoint tst_RecordCycle::cellCenter(const QString &field, int recNo) const
{
    const int column = columnOf(m_grid, field);
    // A cell not wholly in view is scrolled to, record 1 at position 0. Scrolling moves the cells,
    // so the rectangle is asked for again afterwards.
    if (!m_grid->viewport()->geometry().contains(m_grid->CellRect(column, recNo)))
        m_grid->verticalScrollBar()->setValue(recNo - 1);
    return m_grid->CellRect(column, recNo).center();
}

void tst_RecordCycle::clickRecord(int recNo)
{
    clickAt(m_grid, cellCenter(QStringLiteral("vc_zqdm"), recNo));
    // The toolbar buttons follow the current record, so a click that missed has to fail here and
    // not later at some button.
    QCOMPARE(m_grid->DataSet()->recNo(), recNo);
}

// Reads the database file over its own read-only connection, so it sees what was really stored and
// not what the window shows.
qint64 tst_RecordCycle::valuationPrice(qint64 recordId) const
{
    sqlite3 *db = nullptr;
    qint64 price = -1;
    if (sqlite3_open_v2(qPrintable(m_host->databaseFile()), &db, SQLITE_OPEN_READONLY, nullptr)
        == SQLITE_OK) {
        sqlite3_stmt *stmt = nullptr;
        sqlite3_prepare_v2(db,
                           "SELECT p.en_spj FROM valuation_prices p JOIN tavrel t ON "
                           "p.l_ztbh = t.l_ztbh AND p.l_zqnm = t.l_zqnm AND p.d_hqrq = t.d_hqrq "
                           "WHERE t.l_id = ?",
                           -1, &stmt, nullptr);
        sqlite3_bind_int64(stmt, 1, recordId);
        if (sqlite3_step(stmt) == SQLITE_ROW)
            price = sqlite3_column_int64(stmt, 0);
        // The statement has to be finalized first; sqlite3_close refuses to close a connection
        // that still has one.
        sqlite3_finalize(stmt);
    }
    // Also needed after a failed open, which usually leaves a handle to release. Closing a null
    // handle does nothing.
    sqlite3_close(db);
    return price;
}

void tst_RecordCycle::makerEditsCheckerVerifies()
{
    QVERIFY(startHost(false));
    // A plain record the maker may edit and whose value can be taken without a question.
    QList<qint64> plainIds;
    for (int recNo = 1; recNo <= m_grid->DataSet()->recordCount(); ++recNo) {
        // Unconfirmed, with no change pending, and with a known security.
        if (value(QStringLiteral("l_qrzt"), recNo).toInt() == 1
            && value(QStringLiteral("l_xgbz"), recNo).toInt() == 0
            && !value(QStringLiteral("l_zqnm"), recNo).isNull())
            plainIds << value(QStringLiteral("l_id"), recNo).toInt();
    }
    // The ids in either answer would raise a question when the value is taken, so the candidates
    // are those in neither.
    const QSet<qint64> lacking = checked(u"Tavrel_CheckHqtx"_qs, plainIds);
    const QSet<qint64> priced = checked(u"Tavrel_CheckHqcz"_qs, plainIds);
    qint64 id = 0;
    for (qint64 candidate : plainIds) {
        if (lacking.contains(candidate) || priced.contains(candidate))
            continue;
        clickRecord(recordOf(candidate));
        untilActionsUpdated();
        // The right to edit is read from the button itself: each candidate is made current, the
        // actions are brought up to date, and the first one that enables the button is used.
        if (button("btnEdit")->isEnabled()) {
            id = candidate;
            break;
        }
    }
    QVERIFY(id > 0);
    // The value before the edit, compared later with the view dialog and with the old version the
    // checker sees.
    const double before = value(QStringLiteral("en_xnjz"), recordOf(id)).toDouble();
    const QString fundAccount = value(QStringLiteral("vc_wbjjzh"), recordOf(id)).toString();

    // A double click on the record views it; "查看" does the same.
    bool dialogSeen = false;
    onModalDialog([&](QDialog *dialog) {
        QCOMPARE(dialog->windowTitle(), QStringLiteral("虚拟净值－查看"));
        QVERIFY(input<QPushButton>(dialog, "BBtnOK")->isHidden());
        QCOMPARE(input<TCurrencyEdit>(dialog, "edtXnjz")->Value(), before);
        QTest::mouseClick(input<QPushButton>(dialog, "BBtnCancel"), Qt::LeftButton);
        // Set last, because a failed check leaves the lambda early. The flag thus proves both that
        // the dialog opened and that its checks ran to the end.
        dialogSeen = true;
    });
    {
        const QPoint cell = cellCenter(QStringLiteral("vc_zqdm"), recordOf(id));
        QWidget *target = m_grid->childAt(cell);
        QTest::mouseDClick(target, Qt::LeftButton, {}, target->mapFrom(m_grid, cell));
    }
    QVERIFY(dialogSeen);
    QVERIFY(button("BtnOpen")->isVisible());
    QVERIFY(button("BtnOpen")->isEnabled());

    // The maker edits the value in the record dialog.
    dialogSeen = false;
    onModalDialog([&](QDialog *dialog) {
        QCOMPARE(dialog->metaObject()->className(), "TpzTavrelEdit");
        QCOMPARE(dialog->windowTitle(), QStringLiteral("虚拟净值－编辑"));
        QVERIFY(input<QWidget>(dialog, "VerifyPanel")->isHidden());
        auto *nav = input<TCurrencyEdit>(dialog, "edtXnjz");
        nav->setFocus();
        // With the old value selected, the typed 2.5 replaces it instead of being inserted into
        // it.
        nav->selectAll();
        QTest::keyClicks(nav, QStringLiteral("2.5"));
        savePicture(dialog, "record-dialog.png");
        QTest::mouseClick(input<QPushButton>(dialog, "BBtnOK"), Qt::LeftButton);
        dialogSeen = true;
    });
    QTest::mouseClick(button("btnEdit"), Qt::LeftButton);
    QVERIFY(dialogSeen);
    QVERIFY2(m_boxes->boxes().isEmpty(), qPrintable(m_boxes->texts().join(u'\n')));

    // The list shows the pending modification, in red; the maker cannot verify it.
    int recNo = recordOf(id);
    // 2 marks a pending modification; the record returns to 0 once the checker has verified it.
    QCOMPARE(value(QStringLiteral("l_xgbz"), recNo).toInt(), 2);
    QCOMPARE(m_grid->DataSet()->recNo(), recNo);
    const int stateColumn = columnOf(m_grid, QStringLiteral("L_XGBZ"));
    QCOMPARE(m_grid->Column(stateColumn)->DisplayText(recNo), QStringLiteral("修改"));
    TGridCellParams cell;
    // Calls the grid's cell handler directly and reads the color from its answer, which needs no
    // painted pixels.
    m_grid->OnGetCellParams(m_grid, m_grid->Column(stateColumn), recNo, cell);
    QCOMPARE(cell.FontColor, QColor(255, 0, 0));
    untilActionsUpdated(); // the button's state follows this record now
    QVERIFY(!button("btnVerify")->isEnabled());
    TXMLOperator doc;
    doc.SetElement(QStringLiteral("l_id"), Variant(id));
    doc.SetElement(QStringLiteral("l_qrbfg"), Variant(1));
    QVariant result;
    QString message;
    // The disabled button is not enough: the same request sent past the window must also be
    // refused, with a negative result and a message.
    QVERIFY(BussinessMethod(QStringLiteral("Tavrel_Verify"), doc.xml(), result, message) < 0);
    QVERIFY(!message.isEmpty());

    // The checker, in a second host on the same file, sees both versions and verifies.
    const QString book = value(QStringLiteral("l_ztbh"), recNo).toString();
    // The account set was read just above because this call destroys the grid it came from.
    QVERIFY(startHost(true));
    // Narrows the checker's list to the account set of the edited record, so the record can be
    // found there.
    m_window->findChild<TpzComboBook *>(QStringLiteral("cb_ztbh"))->SetValue(book);
    recNo = recordOf(id);
    QVERIFY(recNo > 0);
    QCOMPARE(value(QStringLiteral("vc_maker"), recNo).toString(), QStringLiteral("1001"));
    clickRecord(recNo);
    untilActionsUpdated();
    QVERIFY(button("btnVerify")->isEnabled());
    dialogSeen = false;
    onModalDialog([&](QDialog *dialog) {
        QCOMPARE(dialog->windowTitle(), QStringLiteral("虚拟净值－修改复核"));
        auto *ok = input<QPushButton>(dialog, "BBtnOK");
        QCOMPARE(ok->text(), QStringLiteral("复核"));
        QVERIFY(input<QWidget>(dialog, "VerifyPanel")->isVisibleTo(dialog));
        auto *nav = input<TCurrencyEdit>(dialog, "edtXnjz");
        // The dialog opens on the new version, with red on the changed value and its label but not
        // on the date label, which did not change.
        QCOMPARE(nav->Value(), 2.5);
        const QColor red(255, 0, 0);
        QCOMPARE(nav->palette().color(QPalette::Text), red);
        QCOMPARE(input<QLabel>(dialog, "lblxnjz")->palette().color(QPalette::WindowText), red);
        QVERIFY(input<QLabel>(dialog, "lblrq")->palette().color(QPalette::WindowText) != red);
        savePicture(dialog, "verify-dialog.png");
        // The first radio button shows the version before the edit and the second the new one.
        // Switching there and back must restore 2.5 before the verification is sent.
        QTest::mouseClick(input<QRadioButton>(dialog, "RadioButton1"), Qt::LeftButton);
        QCOMPARE(nav->Value(), before);
        QCOMPARE(input<QLineEdit>(dialog, "edtlwbjjzh")->text(), fundAccount);
        QTest::mouseClick(input<QRadioButton>(dialog, "RadioButton2"), Qt::LeftButton);
        QCOMPARE(nav->Value(), 2.5);
        QTest::mouseClick(ok, Qt::LeftButton);
        dialogSeen = true;
    });
    QTest::mouseClick(button("btnVerify"), Qt::LeftButton);
    QVERIFY(dialogSeen);
    QVERIFY2(m_boxes->boxes().isEmpty(), qPrintable(m_boxes->texts().join(u'\n')));

    recNo = recordOf(id);
    QCOMPARE(value(QStringLiteral("l_xgbz"), recNo).toInt(), 0);
    // Verifying also confirms: the change is no longer pending, and the confirm state goes from 1
    // to 2.
    QCOMPARE(value(QStringLiteral("l_qrzt"), recNo).toInt(), 2);
    QCOMPARE(value(QStringLiteral("en_xnjz"), recNo).toDouble(), 2.5);
    // Prices are stored as whole numbers in units of 1E-9, so 2.5 becomes 2,500,000,000, which is
    // more than a 32-bit integer holds.
    QCOMPARE(valuationPrice(id), qint64(2500000000));
}

void tst_RecordCycle::batchConfirmDiscardsAll()
{
    QVERIFY(startHost(false));
    // Every account set the maker may confirm on.
    auto *books = m_window->findChild<TpzComboBook *>(QStringLiteral("cb_ztbh"));
    QStringList confirmable;
    for (const TpzComboBook::Book &b : books->Books()) {
        // Bit 8 of the grant is the right to confirm: a grant of 15 contains it, a grant of 7 does
        // not.
        if (b.grant & 8)
            confirmable << QString::number(b.id);
    }
    // Choosing the account sets changes the list, so the records are collected only after this.
    books->SetValue(confirmable.join(u','));
    QList<qint64> plainIds;
    for (int recNo = 1; recNo <= m_grid->DataSet()->recordCount(); ++recNo) {
        if (value(QStringLiteral("l_qrzt"), recNo).toInt() == 1
            && value(QStringLiteral("l_xgbz"), recNo).toInt() == 0
            && !value(QStringLiteral("l_zqnm"), recNo).isNull())
            plainIds << value(QStringLiteral("l_id"), recNo).toInt();
    }
    // Thirty records with their reminders, some of them with a price already.
    const QSet<qint64> lacking = checked(u"Tavrel_CheckHqtx"_qs, plainIds);
    const QSet<qint64> priced = checked(u"Tavrel_CheckHqcz"_qs, plainIds);
    QList<qint64> batch;
    int withPrice = 0;
    auto mode = button("btnSelectOption");
    QTest::mouseClick(mode, Qt::LeftButton, {}, QPoint(4, 4));
    // Looked up after the mode switch, since the ticks below depend on this column being there.
    const int tick = columnOf(m_grid, QStringLiteral("_Select"));
    QVERIFY(tick >= 0);
    // Switching on ticked the current record: untick it first.
    clickAt(m_grid, cellCenter(QStringLiteral("_Select"), m_grid->DataSet()->recNo()));
    for (qint64 id : plainIds) {
        // Records in `lacking` stay out of the batch, and after 30 ticks the remaining ones are
        // passed over.
        if (lacking.contains(id) || batch.size() == 30)
            continue;
        // At most five records with a price are taken, so the batch mixes both kinds: five with a
        // price leave room for 25 without.
        if (priced.contains(id) && withPrice >= 5)
            continue;
        const int recNo = recordOf(id);
        clickAt(m_grid, cellCenter(QStringLiteral("_Select"), recNo));
        // The window may refuse a record the maker has no right to confirm.
        if (m_grid->Column(tick)->CheckState(recNo) == Qt::Checked) {
            // Only a tick that held counts, so the batch matches what the window will confirm.
            batch << id;
            withPrice += priced.contains(id) ? 1 : 0;
        }
    }
    QCOMPARE(batch.size(), 30);
    // At least one existing price is needed for the second question to come up.
    QVERIFY(withPrice > 0);
    untilActionsUpdated();
    QVERIFY(button("btnAdd")->isEnabled());

    // Answers are used in the order queued and must be there before the click: OK to the question
    // whether to confirm, No to the one about the batch. The third box only reports the result.
    m_boxes->addAnswer(MsgBox::IdOk);
    m_boxes->addAnswer(MsgBox::IdNo);
    QTest::mouseClick(button("btnAdd"), Qt::LeftButton);
    QCOMPARE(m_boxes->boxes().size(), 3);
    QCOMPARE(m_boxes->boxes().at(0).text,
             QStringLiteral("当前选择的记录有30条可确认，请确定是否批量确认？"));
    QCOMPARE(m_boxes->boxes().at(1).caption, QStringLiteral("批量确认"));
    QCOMPARE(m_boxes->boxes().at(1).flags, 547);
    QCOMPARE(m_boxes->boxes().at(2).text, QStringLiteral("批量确认：完成 30 条，未完成 0 条。"));
    QCOMPARE(m_boxes->boxes().at(2).flags, 64);
    // The single No decides for the entire batch: records without a price end up in state 3,
    // discarded, just like those that had one.
    for (qint64 id : batch)
        QCOMPARE(value(QStringLiteral("l_qrzt"), recordOf(id)).toInt(), 3);
}

// The tests drive real widgets and therefore need a full QApplication.
QTEST_MAIN(tst_RecordCycle)
#include "tst_recordcycle.moc"
