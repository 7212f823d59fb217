// The virtual NAV list in the host's window on a fresh embedded database, used as a user
// would: account set, date range, filters, sorting, ticking, and the buttons that follow.

#include "demohost.h"
#include "host/app/hostoptions.h"
#include "host/app/modulehost.h"
#include "platform/core/business.h"
#include "platform/core/dataset.h"
#include "platform/testing/scriptedservice.h"
#include "platform/ui/tdbgrideh.h"
#include "platform/ui/tpzcalendar.h"
#include "platform/ui/tpzcombobook.h"
#include "platform/ui/tpzcomboboxvalue.h"

#include <QEventLoop>
#include <QLineEdit>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <functional>

namespace {

/** Presses the mouse where a user would: on the widget under the grid point. */
void clickAt(TDBGridEh *grid, const QPoint &gridPos, Qt::KeyboardModifiers keys = {})
{
    QWidget *target = grid->childAt(gridPos);
    QVERIFY2(target, "nothing under the point");
    QTest::mouseClick(target, Qt::LeftButton, keys, target->mapFrom(grid, gridPos));
}

int columnOf(const TDBGridEh *grid, const QString &field)
{
    for (int i = 0; i < grid->ColumnCount(); ++i) {
        if (grid->Column(i)->FieldName().compare(field, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

} // namespace

class tst_VirtualNavList : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void makerWorksTheList();
    void checkerVerifiesOthersChanges();

private:
    bool startHost(bool checker);
    Variant value(const QString &field, int recNo) const
    {
        const TADODataSet *ds = m_grid->DataSet();
        return ds->fieldValueAt(ds->fieldIndex(field), recNo);
    }
    /** The first record for which `match` holds; 0 when none. */
    int findRecord(const std::function<bool(int recNo)> &match) const;
    /** The centre of a record's cell in the grid, brought into sight. */
    QPoint cellCenter(const QString &field, int recNo) const;
    /** Clicks a record's security code cell, making it the current record. */
    void clickRecord(int recNo);
    /** The enabled record buttons, in tool-bar order. */
    QString enabledButtons() const;

    QTemporaryDir m_dir;
    std::unique_ptr<MsgBoxScript> m_boxes;
    std::unique_ptr<ModuleHost> m_host;
    QWidget *m_window = nullptr;
    TDBGridEh *m_grid = nullptr;
};

void tst_VirtualNavList::init()
{
    QVERIFY(m_dir.isValid());
    QFile::remove(m_dir.filePath(QStringLiteral("tavrel.db")));
    QFile::remove(m_dir.filePath(QStringLiteral("tavrel.ini")));
    // Installed before the module is loaded, so that no box waits for a user.
    m_boxes = std::make_unique<MsgBoxScript>();
}

void tst_VirtualNavList::cleanup()
{
    m_host.reset();
    m_boxes.reset();
    m_window = nullptr;
    m_grid = nullptr;
}

bool tst_VirtualNavList::startHost(bool checker)
{
    if (!startDemoHost(m_host, m_dir.path(), checker))
        return false;
    m_window = m_host->window();
    m_grid = m_window->findChild<TDBGridEh *>(QStringLiteral("DBGridEh1"));
    return m_grid != nullptr;
}

int tst_VirtualNavList::findRecord(const std::function<bool(int recNo)> &match) const
{
    for (int recNo = 1; recNo <= m_grid->DataSet()->recordCount(); ++recNo) {
        if (match(recNo))
            return recNo;
    }
    return 0;
}

QPoint tst_VirtualNavList::cellCenter(const QString &field, int recNo) const
{
    // A record out of sight is scrolled to first, as the user would with the scroll bar.
    const int column = columnOf(m_grid, field);
    if (!m_grid->viewport()->geometry().contains(m_grid->CellRect(column, recNo)))
        m_grid->verticalScrollBar()->setValue(recNo - 1);
    return m_grid->CellRect(column, recNo).center();
}

void tst_VirtualNavList::clickRecord(int recNo)
{
    clickAt(m_grid, cellCenter(QStringLiteral("vc_zqdm"), recNo));
    QCOMPARE(m_grid->DataSet()->recNo(), recNo);
}

QString tst_VirtualNavList::enabledButtons() const
{
    QStringList on;
    for (const char *name : {"BtnOpen", "btnVerify", "btnAdd", "btnEdit", "btnDel", "btnUndo"}) {
        auto button = m_window->findChild<QToolButton *>(QLatin1String(name));
        if (button && button->isVisible() && button->isEnabled())
            on << QLatin1String(name);
    }
    return on.join(u' ');
}

void tst_VirtualNavList::makerWorksTheList()
{
    QVERIFY(startHost(false));
    auto book = m_window->findChild<TpzComboBook *>(QStringLiteral("cb_ztbh"));
    auto begin = m_window->findChild<TpzfDateTimePicker *>(QStringLiteral("begindate"));
    auto end = m_window->findChild<TpzfDateTimePicker *>(QStringLiteral("enddate"));
    auto state = m_window->findChild<TpzComboBoxValue *>(QStringLiteral("cbbQrzt"));
    auto securityText = m_window->findChild<QLineEdit *>(QStringLiteral("edtzq"));
    QVERIFY(book && begin && end && state && securityText);
    const int accountSet = m_host->startAccountSet();
    QVERIFY(accountSet > 0);
    QCOMPARE(book->Value(), QString::number(accountSet));

    // The columns of the list, with verification on in the demo system: the state column in
    // front, the first columns frozen.
    QStringList titles;
    for (int i = 0; i < m_grid->ColumnCount(); ++i)
        titles << m_grid->Column(i)->TitleCaption();
    QCOMPARE(titles, (QStringList{"状态",         "账套编号",     "账套名称",     "行情日期",
                                  "证券代码",     "证券名称",     "虚拟净值",     "确认状态",
                                  "外部基金账号", "外部客户名称", "外部基金代码", "外部基金名称",
                                  "份额余额",     "关联邮件编号", "文件名称",     "确认时间",
                                  "确认人",       "修改时间",     "修改人",       "复核时间",
                                  "复核人"}));
    QCOMPARE(m_grid->FrozenCols(), 4);
    QCOMPARE(m_grid->Column(columnOf(m_grid, QStringLiteral("vc_maker")))->TitleCaption(),
             QStringLiteral("修改人"));

    // The user picks an account set on which he may edit, delete and confirm, and widens the
    // date range to the last two weeks.
    int chosen = 0;
    for (const TpzComboBook::Book &b : book->Books()) {
        if (b.kind != 3 && b.grant == (1 | 2 | 8)) {
            chosen = b.id;
            break;
        }
    }
    QVERIFY(chosen > 0);
    book->SetValue(QString::number(chosen));
    const QDate today = end->GetDate();
    begin->SetDate(today.addDays(-13));
    const TADODataSet *ds = m_grid->DataSet();
    QVERIFY(ds && ds->active());
    const int all = ds->recordCount();
    QVERIFY2(all >= 8, qPrintable(QString::number(all)));
    const int stateColumn = columnOf(m_grid, QStringLiteral("l_qrzt"));
    const int makerColumn = columnOf(m_grid, QStringLiteral("vc_maker"));
    QStringList stateTexts;
    for (int recNo = 1; recNo <= all; ++recNo) {
        QCOMPARE(value(QStringLiteral("l_ztbh"), recNo), Variant(chosen));
        const QDate day = value(QStringLiteral("d_hqrq"), recNo).toDate();
        QVERIFY(day >= today.addDays(-13) && day <= today);
        const QString text = m_grid->Column(stateColumn)->DisplayText(recNo);
        stateTexts << text;
        const qint64 confirmState = value(QStringLiteral("l_qrzt"), recNo).toInt();
        QCOMPARE(text, QStringList({"未确认", "确认成功", "弃用"}).at(int(confirmState) - 1));
        const QString maker = value(QStringLiteral("vc_maker"), recNo).toString();
        QCOMPARE(m_grid->Column(makerColumn)->DisplayText(recNo),
                 maker == QLatin1String("1001") ? QStringLiteral("演示制单员")
                                                : QStringLiteral("演示复核员"));
    }
    QVERIFY(stateTexts.contains(QStringLiteral("确认成功")));

    // Only the confirmed records.
    state->setCurrentIndex(2);
    QVERIFY(ds->recordCount() > 0 && ds->recordCount() < all);
    for (int recNo = 1; recNo <= ds->recordCount(); ++recNo)
        QCOMPARE(m_grid->Column(stateColumn)->DisplayText(recNo), QStringLiteral("确认成功"));
    state->setCurrentIndex(0);
    QCOMPARE(ds->recordCount(), all);

    // By security code, typed.
    const QString code = value(QStringLiteral("vc_zqdm"), 1).toString();
    QTest::keyClicks(securityText, code);
    QTRY_VERIFY(ds->recordCount() >= 1 && ds->recordCount() < all);
    for (int recNo = 1; recNo <= ds->recordCount(); ++recNo)
        QVERIFY(value(QStringLiteral("vc_zqdm"), recNo).toString().contains(code));
    securityText->clear();
    QTRY_COMPARE(ds->recordCount(), all);

    // Sorting by the value: ascending, then descending; the sort survives a reload.
    const int valueColumn = columnOf(m_grid, QStringLiteral("en_xnjz"));
    clickAt(m_grid, m_grid->TitleRect(valueColumn).center());
    QCOMPARE(ds->sort(), QStringLiteral("en_xnjz ASC"));
    for (int recNo = 2; recNo <= all; ++recNo) {
        QVERIFY(value(QStringLiteral("en_xnjz"), recNo - 1).toDouble()
                <= value(QStringLiteral("en_xnjz"), recNo).toDouble());
    }
    clickAt(m_grid, m_grid->TitleRect(valueColumn).center());
    QCOMPARE(ds->sort(), QStringLiteral("en_xnjz DESC"));
    auto refresh = m_window->findChild<QToolButton *>(QStringLiteral("btnRefresh"));
    QTest::mouseClick(refresh, Qt::LeftButton);
    QCOMPARE(ds->sort(), QStringLiteral("en_xnjz DESC"));
    QVERIFY(value(QStringLiteral("en_xnjz"), 1).toDouble()
            >= value(QStringLiteral("en_xnjz"), all).toDouble());

    // The maker may not verify on this account set.
    const auto plainRecord = [this](int recNo) {
        return value(QStringLiteral("l_qrzt"), recNo).toInt() == 1
               && value(QStringLiteral("l_xgbz"), recNo).toInt() == 0
               && !value(QStringLiteral("l_zqnm"), recNo).isNull();
    };
    const auto ownPendingChange = [this](int recNo) {
        return value(QStringLiteral("l_qrzt"), recNo).toInt() == 1
               && value(QStringLiteral("l_xgbz"), recNo).toInt() == 2
               && value(QStringLiteral("vc_maker"), recNo).toString() == QLatin1String("1001");
    };
    const auto confirmed
        = [this](int recNo) { return value(QStringLiteral("l_qrzt"), recNo).toInt() == 2; };
    const int plain = findRecord(plainRecord);
    const int pending = findRecord(ownPendingChange);
    const int done = findRecord(confirmed);
    QVERIFY(plain > 0 && pending > 0 && done > 0);

    clickRecord(plain);
    untilActionsUpdated();
    QCOMPARE(enabledButtons(), QStringLiteral("BtnOpen btnAdd btnEdit btnDel"));
    clickRecord(pending);
    untilActionsUpdated();
    QCOMPARE(enabledButtons(), QStringLiteral("BtnOpen btnEdit btnUndo"));
    clickRecord(done);
    untilActionsUpdated();
    QCOMPARE(enabledButtons(), QStringLiteral("BtnOpen"));

    // Multi-select: switching on ticks the current record; the tick column ticks more.
    auto mode = m_window->findChild<QToolButton *>(QStringLiteral("btnSelectOption"));
    QTest::mouseClick(mode, Qt::LeftButton, {}, QPoint(4, 4));
    QCOMPARE(mode->text(), QStringLiteral("多选"));
    const int tick = columnOf(m_grid, QStringLiteral("_Select"));
    QCOMPARE(tick, 0);
    QCOMPARE(m_grid->FrozenCols(), 5);
    QCOMPARE(m_grid->Column(tick)->CheckState(done), Qt::Checked);
    clickAt(m_grid, cellCenter(QStringLiteral("_Select"), plain));
    clickAt(m_grid, cellCenter(QStringLiteral("_Select"), pending));
    QCOMPARE(m_grid->Column(tick)->CheckState(plain), Qt::Checked);
    QCOMPARE(m_grid->Column(tick)->CheckState(pending), Qt::Checked);
    // Three ticked: confirm and delete for the plain record, undo for the pending change; no
    // editing of several records.
    untilActionsUpdated();
    QCOMPARE(enabledButtons(), QStringLiteral("btnAdd btnDel btnUndo"));

    // Unticking two leaves the pending change alone: it may be edited or undone.
    clickAt(m_grid, cellCenter(QStringLiteral("_Select"), done));
    clickAt(m_grid, cellCenter(QStringLiteral("_Select"), plain));
    QCOMPARE(m_grid->Column(tick)->CheckState(plain), Qt::Unchecked);
    untilActionsUpdated();
    QCOMPARE(enabledButtons(), QStringLiteral("BtnOpen btnEdit btnUndo"));
    QVERIFY2(m_boxes->boxes().isEmpty(), qPrintable(m_boxes->texts().join(u'\n')));
}

void tst_VirtualNavList::checkerVerifiesOthersChanges()
{
    QVERIFY(startHost(true));
    auto begin = m_window->findChild<TpzfDateTimePicker *>(QStringLiteral("begindate"));
    auto end = m_window->findChild<TpzfDateTimePicker *>(QStringLiteral("enddate"));
    begin->SetDate(end->GetDate().addDays(-13));
    QVERIFY(m_grid->DataSet()->recordCount() > 0);

    const auto pendingBy = [this](const char *maker) {
        return [this, maker](int recNo) {
            return value(QStringLiteral("l_xgbz"), recNo).toInt() > 0
                   && value(QStringLiteral("vc_maker"), recNo).toString() == QLatin1String(maker);
        };
    };
    const int makers = findRecord(pendingBy("1001"));
    const int own = findRecord(pendingBy("1002"));
    QVERIFY(makers > 0 && own > 0);

    // The checker verifies the maker's change, never his own.
    clickRecord(makers);
    untilActionsUpdated();
    QVERIFY(enabledButtons().contains(QStringLiteral("btnVerify")));
    clickRecord(own);
    untilActionsUpdated();
    QVERIFY(!enabledButtons().contains(QStringLiteral("btnVerify")));
    QVERIFY(enabledButtons().contains(QStringLiteral("btnUndo")));
    QVERIFY2(m_boxes->boxes().isEmpty(), qPrintable(m_boxes->texts().join(u'\n')));
}

QTEST_MAIN(tst_VirtualNavList)
#include "tst_virtualnavlist.moc"
