// Records brought in from the files outside parties send, in the host's window on one embedded
// database: the maker lays out an administrator's workbook once and saves its mapping, imports
// the administrator's next workbook through it and another sender's CSV beside it; the checker
// verifies the pending additions, which puts them in force confirmed; the same files again add
// nothing; the row of an account set the maker may not edit is refused.

#include "demohost.h"
#include "framework/core/recordexecutor.h"
#include "host/app/modulehost.h"
#include "platform/core/booklist.h"
#include "platform/testing/scriptedservice.h"
#include "platform/ui/tdbgrideh.h"
#include "platform/ui/tpzcalendar.h"
#include "platform/ui/tpzcombobook.h"
#include "vnav/core/tavrelkind.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QMimeData>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <sqlite3.h>
#include <xlsxwriter.h>

#include <functional>

namespace {

/** Runs `work` on the modal dialog the next step opens, once it is shown. */
void onModalDialog(const std::function<void(QDialog *)> &work)
{
    QTimer::singleShot(0, [work] {
        QDialog *dialog = nullptr;
        QTRY_VERIFY((dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget())));
        work(dialog);
    });
}

/** Saves a picture of a dialog for the README when TAVREL_PICTURE_DIR names a folder. */
void savePicture(QWidget *dialog, const char *file)
{
    const QString folder = qEnvironmentVariable("TAVREL_PICTURE_DIR");
    if (!folder.isEmpty())
        QVERIFY(dialog->grab().save(folder + u'/' + QLatin1String(file)));
}

/** One row of an administrator's workbook. */
struct NavRow
{
    QString accountSet;
    QString security;
    QString date;
    double nav;
    double shares;
};

/** An administrator's workbook as a spreadsheet program writes it: a title, then English
    headers no field is named by, then the rows (dates as date cells). */
bool writeAdminBook(const QString &path, const QList<NavRow> &rows)
{
    lxw_workbook *wb = workbook_new(QFile::encodeName(path).constData());
    lxw_worksheet *ws = workbook_add_worksheet(wb, "NAV");
    lxw_format *date = workbook_add_format(wb);
    format_set_num_format(date, "yyyy-mm-dd");
    worksheet_write_string(ws, 0, 0, "Daily NAV statement", nullptr);
    const char *const headers[]
        = {"Portfolio", "Security ID", "Valuation Date", "NAV per unit", "Units"};
    for (int c = 0; c < 5; ++c)
        worksheet_write_string(ws, 1, lxw_col_t(c), headers[c], nullptr);
    for (int r = 0; r < rows.size(); ++r) {
        const NavRow &n = rows[r];
        const QDate d = QDate::fromString(n.date, Qt::ISODate);
        lxw_datetime when{d.year(), d.month(), d.day(), 0, 0, 0};
        worksheet_write_string(ws, lxw_row_t(r + 2), 0, n.accountSet.toUtf8().constData(), nullptr);
        worksheet_write_string(ws, lxw_row_t(r + 2), 1, n.security.toUtf8().constData(), nullptr);
        worksheet_write_datetime(ws, lxw_row_t(r + 2), 2, &when, date);
        worksheet_write_number(ws, lxw_row_t(r + 2), 3, n.nav, nullptr);
        worksheet_write_number(ws, lxw_row_t(r + 2), 4, n.shares, nullptr);
    }
    return workbook_close(wb) == LXW_NO_ERROR;
}

/** The preview grid's cells of one column, row by row. */
QStringList previewColumn(QDialog *dialog, int column)
{
    QStringList out;
    const QAbstractItemModel *m = dialog->findChild<QTableView *>("gridPreview")->model();
    for (int r = 0; r < m->rowCount(); ++r)
        out << m->data(m->index(r, column)).toString();
    return out;
}

void mapColumn(QDialog *dialog, int column, const QString &field)
{
    auto *combo = dialog->findChild<QComboBox *>(QStringLiteral("cbField%1").arg(column));
    QVERIFY(combo);
    combo->setCurrentIndex(combo->findData(field));
    emit combo->activated(combo->currentIndex());
}

} // namespace

class tst_ImportCycle : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void importVerifyOnce();
    void samplesImportAtOnce();

private:
    bool startHost(bool checker, const QString &folder = {});
    /** The grid and frame of the list in front. */
    void findList()
    {
        m_grid = nullptr;
        for (TDBGridEh *grid : m_host->window()->findChildren<TDBGridEh *>("DBGridEh1"))
            if (grid->isVisible())
                m_grid = grid;
        m_frame = m_grid ? m_grid->parentWidget() : nullptr;
    }
    /** Drops the files onto the list in front, with `work` run on the dialog they open. */
    void dropFiles(const QStringList &files, const std::function<void(QDialog *)> &work);
    QString scalar(const QString &sql) const;
    QList<qint64> importedIds() const;

    QTemporaryDir m_dir;
    std::unique_ptr<MsgBoxScript> m_boxes;
    std::unique_ptr<ModuleHost> m_host;
    QWidget *m_frame = nullptr;
    TDBGridEh *m_grid = nullptr;
};

void tst_ImportCycle::initTestCase()
{
    QVERIFY(m_dir.isValid());
}

void tst_ImportCycle::cleanup()
{
    m_host.reset();
    m_boxes.reset();
}

bool tst_ImportCycle::startHost(bool checker, const QString &folder)
{
    m_host.reset();
    m_boxes = std::make_unique<MsgBoxScript>();
    if (!startDemoHost(m_host, folder.isEmpty() ? m_dir.path() : folder, checker))
        return false;
    QWidget *window = m_host->window();
    findList();
    // The days of the files, in the list.
    window->findChild<TpzfDateTimePicker *>(QStringLiteral("begindate"))
        ->SetDate(QDate(2021, 6, 1));
    window->findChild<TpzfDateTimePicker *>(QStringLiteral("enddate"))->SetDate(QDate(2021, 7, 31));
    return m_frame != nullptr;
}

void tst_ImportCycle::dropFiles(const QStringList &files,
                                const std::function<void(QDialog *)> &work)
{
    QMimeData mime;
    QList<QUrl> urls;
    for (const QString &f : files)
        urls << QUrl::fromLocalFile(f);
    mime.setUrls(urls);
    untilActionsUpdated();
    bool seen = false;
    onModalDialog([&](QDialog *dialog) {
        // The files are read once the dialog shows.
        QTRY_COMPARE(dialog->findChild<QListWidget *>("lbFiles")->count(), files.size());
        work(dialog);
        seen = true;
        if (dialog->isVisible())
            dialog->reject();
    });
    QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(m_frame, &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(QPointF(20, 20), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(m_frame, &drop);
    QVERIFY(seen);
}

QString tst_ImportCycle::scalar(const QString &sql) const
{
    sqlite3 *db = nullptr;
    QString out;
    if (sqlite3_open_v2(qPrintable(m_host->databaseFile()), &db, SQLITE_OPEN_READONLY, nullptr)
        == SQLITE_OK) {
        sqlite3_stmt *stmt = nullptr;
        sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &stmt, nullptr);
        if (sqlite3_step(stmt) == SQLITE_ROW)
            out = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0)));
        sqlite3_finalize(stmt);
    }
    sqlite3_close(db);
    return out;
}

QList<qint64> tst_ImportCycle::importedIds() const
{
    QList<qint64> ids;
    for (const QString &id :
         scalar("SELECT group_concat(l_id) FROM (SELECT l_id FROM tavrel WHERE vc_wjmc IN "
                "('nav-0630.xlsx', 'nav-0701.xlsx', 'other.csv') ORDER BY l_id)")
             .split(u',', Qt::SkipEmptyParts))
        ids << id.toLongLong();
    return ids;
}

// NOLINTNEXTLINE(readability-function-size): one cycle from the first file to the second try
void tst_ImportCycle::importVerifyOnce()
{
    QVERIFY(startHost(false));
    // An account set the maker may edit and one he may not, of those he sees.
    Result<TBookList> books = TBookList::Load(QStringLiteral("用户账套"), 0);
    QVERIFY(books.ok());
    QString editable, forbidden;
    qint64 editableId = 0, forbiddenId = 0;
    for (const TBookListEntry &b : books.value().entries()) {
        if (b.kind == 3)
            continue;
        if (editable.isEmpty() && b.hasRight(AccountSetRight::Edit)
            && b.hasRight(AccountSetRight::Confirm)) {
            editable = b.code;
            editableId = b.id;
        }
        if (forbidden.isEmpty() && !b.hasRight(AccountSetRight::Edit)) {
            forbidden = b.code;
            forbiddenId = b.id;
        }
    }
    QVERIFY(!editable.isEmpty() && !forbidden.isEmpty());
    m_host->window()->findChild<TpzComboBook *>("cb_ztbh")->SetValue(QString::number(editableId));
    const QString sec1 = scalar("SELECT vc_zqdm FROM securities WHERE l_zqnm = 1");
    const QString sec2 = scalar("SELECT vc_zqdm FROM securities WHERE l_zqnm = 2");

    const QString first = m_dir.filePath("nav-0630.xlsx");
    QVERIFY(writeAdminBook(first, {{editable, sec1, "2021-06-30", 1.0123, 1000}}));
    const QString second = m_dir.filePath("nav-0701.xlsx");
    QVERIFY(writeAdminBook(second, {{editable, sec1, "2021-07-01", 1.0150, 1000},
                                    {editable, sec2, "2021-07-01", 0.9876, 2500.5}}));
    const QString csv = m_dir.filePath("other.csv");
    {
        QFile f(csv);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QStringLiteral("账套代码,证券代码,净值日期,单位净值\n%1,%2,2021-07-02,1.2345\n"
                               "%3,%2,2021-07-02,1.5\n")
                    .arg(editable, sec2, forbidden)
                    .toUtf8());
    }

    // The first workbook: its layout mapped by hand and saved under the administrator's name.
    dropFiles({first}, [&](QDialog *dialog) {
        QCOMPARE(previewColumn(dialog, 0), (QStringList{"错误", "错误"})); // header and title
        dialog->findChild<QSpinBox *>("edtHeaderRow")->setValue(2);
        mapColumn(dialog, 0, "l_ztbh");
        mapColumn(dialog, 1, "vc_zqdm");
        mapColumn(dialog, 2, "d_hqrq");
        mapColumn(dialog, 3, "en_xnjz");
        mapColumn(dialog, 4, "en_feye");
        QCOMPARE(previewColumn(dialog, 0), QStringList{"可导入"});
        dialog->findChild<QComboBox *>("cbSource")->setCurrentText("某托管行");
        QTest::mouseClick(dialog->findChild<QPushButton *>("btnSaveMapping"), Qt::LeftButton);
    });
    QVERIFY2(m_boxes->boxes().isEmpty(), qPrintable(m_boxes->texts().join('\n')));
    QCOMPARE(importedIds().size(), 0);

    // Both workbooks through the saved mapping, at once, and the other sender's CSV.
    dropFiles({first, second, csv}, [&](QDialog *dialog) {
        QCOMPARE(dialog->findChild<QComboBox *>("cbSource")->currentText(), QString("某托管行"));
        QCOMPARE(previewColumn(dialog, 0),
                 (QStringList{"可导入", "可导入", "可导入", "可导入", "错误"}));
        QCOMPARE(previewColumn(dialog, 1).last(),
                 QStringLiteral("您没有账套 %1 的修改权限").arg(forbiddenId));
        savePicture(dialog, "import-preview.png");
        QTest::mouseClick(dialog->findChild<QPushButton *>("btnImport"), Qt::LeftButton);
        QVERIFY(!dialog->isVisible());
    });
    QCOMPARE(m_boxes->texts(),
             QStringList{"新增 4 条\n跳过 0 条（已导入 0 条，重复 0 条）\n拒绝 1 条|导入|64"});
    const QList<qint64> ids = importedIds();
    QCOMPARE(ids.size(), 4);
    // Pending additions of the maker, unconfirmed, with their source; the list shows them.
    QCOMPARE(scalar("SELECT count(*) FROM tavrel WHERE l_xgbz = 1 AND l_qrzt = 1 AND vc_maker = "
                    "'1001' AND vc_wjmc IN ('nav-0630.xlsx', 'nav-0701.xlsx', 'other.csv')"),
             QString("4"));
    QCOMPARE(scalar("SELECT en_xnjz FROM tavrel WHERE vc_wjmc = 'nav-0701.xlsx' AND d_hqrq = "
                    "'2021-07-01' AND vc_zqdm = '"
                    + sec2 + "'"),
             QString("987600000"));
    int shown = 0;
    const TADODataSet *ds = m_grid->DataSet();
    for (int recNo = 1; recNo <= ds->recordCount(); ++recNo)
        shown += ids.contains(ds->fieldValueAt(ds->fieldIndex(u"l_id"), recNo).toInt()) ? 1 : 0;
    QCOMPARE(shown, 4);

    // The checker verifies the additions: in force and confirmed, their values taken into the
    // valuation prices (a verification confirms the record it puts in force).
    QVERIFY(startHost(true));
    TRecordCommand verify;
    verify.kind = TavrelKind();
    verify.operation = TRecordOperation::Verify;
    verify.scope = TCommandScope::Batch;
    verify.records = ids;
    verify.askQuestion = false;
    verify.priceChoice = TPriceChoice::Take;
    QCOMPARE(TRecordExecutor().Run(verify).changedRecords, ids);
    QCOMPARE(scalar("SELECT count(*) FROM tavrel t JOIN valuation_prices p ON p.l_ztbh = t.l_ztbh "
                    "AND p.l_zqnm = t.l_zqnm AND p.d_hqrq = t.d_hqrq AND p.en_spj = t.en_xnjz "
                    "WHERE t.l_xgbz = 0 AND t.l_qrzt = 2 AND t.vc_fhr = '1002' AND t.vc_wjmc IN "
                    "('nav-0630.xlsx', 'nav-0701.xlsx', 'other.csv')"),
             QString("4"));
    QVERIFY(startHost(false));

    // The same files again: every row came in before; nothing is sent or added.
    m_host->window()->findChild<TpzComboBook *>("cb_ztbh")->SetValue(QString::number(editableId));
    m_boxes->clear();
    dropFiles({first, second, csv}, [&](QDialog *dialog) {
        QCOMPARE(previewColumn(dialog, 0),
                 (QStringList{"已导入", "已导入", "已导入", "已导入", "错误"}));
        auto *import = dialog->findChild<QPushButton *>("btnImport");
        QVERIFY(!import->isEnabled());
    });
    QCOMPARE(importedIds(), ids);
    QVERIFY2(m_boxes->boxes().isEmpty(), qPrintable(m_boxes->texts().join('\n')));
}

// The sample files in docs/samples come into a new demo database at once: every row ready and
// added, the workbook on the virtual NAV list, the CSV on the external trades.
void tst_ImportCycle::samplesImportAtOnce()
{
    QTemporaryDir fresh;
    QVERIFY(startHost(false, fresh.path()));
    const QString samples = QStringLiteral(TAVREL_SOURCE_DIR "/docs/samples/");
    const struct
    {
        const char *leaf;
        const char *file;
        int rows;
        const char *table;
    } cases[] = {{"虚拟净值", "nav-statement.xlsx", 6, "tavrel"},
                 {"外部交易流水", "trade-confirmations.csv", 4, "wbjysj"}};
    for (const auto &c : cases) {
        QVERIFY(m_host->selectLeaf(QString::fromUtf8(c.leaf)));
        findList();
        QVERIFY(m_frame);
        m_boxes->clear();
        dropFiles({samples + QLatin1String(c.file)}, [&](QDialog *dialog) {
            QCOMPARE(previewColumn(dialog, 0), QStringList(c.rows, QStringLiteral("可导入")));
            QTest::mouseClick(dialog->findChild<QPushButton *>("btnImport"), Qt::LeftButton);
        });
        QCOMPARE(m_boxes->texts(),
                 QStringList{QStringLiteral("新增 %1 条\n跳过 0 条（已导入 0 条，重复 0 条）\n"
                                            "拒绝 0 条|导入|64")
                                 .arg(c.rows)});
        QCOMPARE(scalar(QStringLiteral("SELECT count(*) FROM %1 WHERE vc_wjmc = '%2'")
                            .arg(QLatin1String(c.table), QLatin1String(c.file))),
                 QString::number(c.rows));
    }
}

QTEST_MAIN(tst_ImportCycle)
#include "tst_importcycle.moc"
