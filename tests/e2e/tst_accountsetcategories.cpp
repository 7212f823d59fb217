// The account-set categories in the host's window on a fresh embedded database: the maker
// opens "账套分类", makes a category of three account sets, saves, picks the category from the
// menu beside the picker, and the list shows exactly those account sets' records.

#include "host/app/hostoptions.h"
#include "host/app/modulehost.h"
#include "platform/core/business.h"
#include "platform/core/dataset.h"
#include "platform/core/recordset.h"
#include "platform/core/xmlrecordset.h"
#include "platform/testing/scriptedservice.h"
#include "platform/testing/testresult.h"
#include "platform/ui/tdbgrideh.h"
#include "platform/ui/tpzcalendar.h"
#include "platform/ui/tpzcombobook.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include <functional>

namespace {

/** Passes every call on to the host's service and keeps the last parameter text per method. */
class WatchingService : public IBusinessService
{
public:
    // `inner` is borrowed, not owned: it has to outlive this object, and whoever installs the
    // wrapper has to put `inner` back before the wrapper dies.
    explicit WatchingService(IBusinessService *inner) : m_inner(inner) {}
    int Call(const QString &method, const QString &params, QVariant &result,
             QString &message) override
    {
        // Stored before the call is passed on, so a request is kept even when the service refuses
        // it. A later call of the same method overwrites it.
        m_last[method] = params;
        return m_inner->Call(method, params, result, message);
    }
    QString last(const QString &method) const { return m_last.value(method); }
    IBusinessService *inner() const { return m_inner; }

private:
    IBusinessService *m_inner;
    QHash<QString, QString> m_last;
};

/** Runs `step` on the modal dialog once it is open. */
void whenOpen(std::function<void(QDialog *)> step)
{
    // The zero timer fires from the event loop that the modal dialog itself runs. The step must
    // therefore be registered before the action that opens the dialog, because that action does
    // not return until the dialog closes.
    QTimer::singleShot(0, qApp, [step = std::move(step)] {
        auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        QVERIFY2(dialog, "no dialog opened");
        step(dialog);
        // A failed check inside `step` leaves just the step, with the dialog still open. Rejecting
        // it here ends the dialog's loop; otherwise the test would hang. A dialog the step has
        // already closed is left as it is.
        if (dialog->isVisible())
            dialog->reject();
    });
}

// Searches depth first in column 0, a node before its children, and returns the first match. An
// invalid index means that no node has the caption.
QModelIndex findCaption(const QAbstractItemModel *model, const QString &caption,
                        const QModelIndex &parent = {})
{
    for (int row = 0; row < model->rowCount(parent); ++row) {
        const QModelIndex index = model->index(row, 0, parent);
        if (index.data().toString() == caption)
            return index;
        if (const QModelIndex inner = findCaption(model, caption, index); inner.isValid())
            return inner;
    }
    return {};
}

/** Clicks the check box before a node's caption, as a user ticks an account set. */
void tick(QTreeView *tree, const QString &caption)
{
    const QModelIndex index = findCaption(tree->model(), caption);
    QVERIFY2(index.isValid(), qPrintable(caption));
    // The item's rectangle is read after scrolling, since an item outside the visible area has no
    // position that could be clicked.
    tree->scrollTo(index);
    const QRect item = tree->visualRect(index);
    // Seven pixels in from the item's left edge hits the check box rather than the caption: an
    // item starting at x = 40 is clicked at x = 47.
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {},
                      QPoint(item.left() + 7, item.center().y()));
    // A click toggles, so an account set that was already ticked would end up unticked and fail
    // here.
    QCOMPARE(index.data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
}

// Walks the recordset with its own cursor and leaves it at the end. Being a set, the result holds
// an id once however many records carry it.
QSet<qint64> ids(const TRecordsetPtr &rs, const QString &field)
{
    QSet<qint64> out;
    for (rs->moveFirst(); !rs->eof(); rs->moveNext())
        out.insert(rs->value(field).toInt());
    return out;
}

} // namespace

class tst_AccountSetCategories : public QObject
{
    Q_OBJECT
private slots:
    void makerPicksACategory();
};

void tst_AccountSetCategories::makerPicksACategory()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    MsgBoxScript boxes;
    HostOptions options;
    options.databaseFile = dir.filePath(QStringLiteral("tavrel.db"));
    options.iniFile = dir.filePath(QStringLiteral("tavrel.ini"));
    options.demoRows = 400;
    ModuleHost host;
    QString error;
    QVERIFY_RESULT(host.start(options));
    QWidget *window = host.window();
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    // Wrapped after the host has started, when its service is the installed one; from here on the
    // window's calls pass through the watcher.
    WatchingService watching(BusinessService());
    SetBusinessService(&watching);
    // Declared after `watching`, so it runs first on leaving the function, also when a check fails
    // early: the host's service is back in place before the watcher is destroyed.
    const auto restore = qScopeGuard([&] { SetBusinessService(watching.inner()); });

    auto *book = window->findChild<TpzComboBook *>(QStringLiteral("cb_ztbh"));
    auto *begin = window->findChild<TpzfDateTimePicker *>(QStringLiteral("begindate"));
    auto *end = window->findChild<TpzfDateTimePicker *>(QStringLiteral("enddate"));
    auto *menu = window->findChild<QMenu *>(QStringLiteral("pm1"));
    auto *grid = window->findChild<TDBGridEh *>(QStringLiteral("DBGridEh1"));
    QVERIFY(book && begin && end && menu && grid);
    // Both ends count, so 13 days back gives a fortnight: an end date of the 14th starts the list
    // on the 1st.
    begin->SetDate(end->GetDate().addDays(-13));

    // The menu beside the picker: the settings item and the maker's demo categories.
    QStringList items;
    for (const QAction *a : menu->actions())
        items << a->text();
    QCOMPARE(items.first(), QStringLiteral("账套分类"));
    QVERIFY(items.size() > 1);

    const QStringList chosen
        = {QStringLiteral("量化对冲一号"), QStringLiteral("均衡配置"), QStringLiteral("消费升级")};
    QSet<qint64> chosenIds;
    for (const TpzComboBook::Book &b : book->Books()) {
        if (chosen.contains(b.name))
            chosenIds.insert(b.id);
    }
    // Fewer than three ids would mean that a name is not among the picker's account sets, and the
    // later comparisons would rest on the wrong set.
    QCOMPARE(chosenIds.size(), 3);

    // Set at the very end of the settings step, so it stays false when that step never ran or
    // stopped at a failed check.
    bool saved = false;
    // The steps nest as the dialogs do: the outer one is registered before the menu item is
    // triggered, the inner one before `actAdd`. Each trigger returns once its dialog has closed,
    // which is why the new category can be looked up straight after it.
    whenOpen([&](QDialog *settings) {
        QCOMPARE(settings->windowTitle(), QStringLiteral("默认选中账套设置"));
        whenOpen([&](QDialog *category) {
            QCOMPARE(category->windowTitle(), QStringLiteral("新增账套分类"));
            category->findChild<QLineEdit *>(QStringLiteral("edtFlmc"))
                ->setText(QStringLiteral("我的三个"));
            auto *tree = category->findChild<QTreeView *>(QStringLiteral("tree"));
            for (const QString &name : chosen)
                tick(tree, name);
            category->findChild<QPushButton *>(QStringLiteral("BitBtn1"))->click();
        });
        settings->findChild<QAction *>(QStringLiteral("actAdd"))->trigger();
        auto *tree = settings->findChild<QTreeView *>(QStringLiteral("tree"));
        const QModelIndex added = findCaption(tree->model(), QStringLiteral("我的三个"));
        QVERIFY(added.isValid());
        QCOMPARE(tree->model()->rowCount(added), 3);
        settings->findChild<QPushButton *>(QStringLiteral("BitBtn1"))->click();
        saved = settings->result() == QDialog::Accepted;
    });
    menu->actions().first()->trigger();
    QVERIFY(saved);
    QVERIFY2(boxes.boxes().isEmpty(), qPrintable(boxes.texts().join(u'\n')));

    // The menu now holds the new category; choosing it fills the picker and reloads the list.
    QAction *category = nullptr;
    for (QAction *a : menu->actions()) {
        if (a->text() == QStringLiteral("我的三个"))
            category = a;
    }
    QVERIFY(category);
    // Emptied first, so that whatever the picker holds afterwards was put there by the category.
    book->SetValue(QString());
    category->trigger();
    for (const QString &id : book->Value().split(u','))
        QVERIFY(chosenIds.contains(id.toInt()));
    QCOMPARE(book->Value().split(u',').size(), 3);

    // The grid holds exactly what the service answers for the list's request.
    const QString request = watching.last(QStringLiteral("Tavrel_list"));
    QVERIFY(!request.isEmpty());
    QVariant result;
    QString message;
    // Replayed on the inner service, past the watcher, which gives an answer obtained
    // independently of the grid. A negative return value means failure.
    QVERIFY(watching.inner()->Call(QStringLiteral("Tavrel_list"), request, result, message) >= 0);
    TRecordsetPtr expected;
    QVERIFY(XmlToRecordSet(result.toString(), expected));
    QVERIFY(expected->recordCount() > 0);
    // Equal sets say two things: no other account set slipped in, and each of the three has at
    // least one record in the period.
    QCOMPARE(ids(expected, QStringLiteral("l_ztbh")), chosenIds);

    const TADODataSet *ds = grid->DataSet();
    // The counts are compared as well because the sets below would hide a record shown twice.
    QCOMPARE(ds->recordCount(), expected->recordCount());
    QSet<qint64> shownRecords;
    QSet<qint64> shownBooks;
    for (int recNo = 1; recNo <= ds->recordCount(); ++recNo) {
        shownRecords.insert(ds->fieldValueAt(ds->fieldIndex(u"l_id"), recNo).toInt());
        shownBooks.insert(ds->fieldValueAt(ds->fieldIndex(u"l_ztbh"), recNo).toInt());
    }
    QCOMPARE(shownRecords, ids(expected, QStringLiteral("l_id")));
    QCOMPARE(shownBooks, chosenIds);
}

QTEST_MAIN(tst_AccountSetCategories)
#include "tst_accountsetcategories.moc"
