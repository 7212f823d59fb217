/*
 * Tests the account set picker TpzComboBook through its public methods and its popup, against a
 * scripted service. The rows of demoBooks become record-set XML in bookListXml, which init sets as
 * the service's answer to kMethod; the picker loads that list and the tests compare its value,
 * text, tree and number of calls. openTree, itemOf and clickItem work the popup as a user would.
 * Since the picker is never handed the service, each test creates its picker after init has set up
 * the service.
 */
#include "platform/testing/scriptedservice.h"
#include "platform/ui/tpzcombobook.h"
#include "textrecorder.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

namespace {

// One row of the list. A parent of 0 puts it at the top of the tree.
struct BookRow
{
    int id;
    QString code;
    QString name;
    int parent;
    int kind;
    // Without a value the L_GRANT attribute is left out of the row, and the picker is expected to
    // report a grant of 0.
    std::optional<int> grant;
};

QString xmlAttr(const QString &s)
{
    // toHtmlEscaped covers &, <, > and the double quote but not the apostrophe. It runs first, so
    // the & of "&apos;" is not escaped again.
    return s.toHtmlEscaped().replace(u'\'', QStringLiteral("&apos;"));
}

// The record set "Book_List" answers, as the service sends it.
QString bookListXml(const QList<BookRow> &rows)
{
    QString xml = QStringLiteral(
        "<xml xmlns:s=\"uuid:BDC6E3F0-6DA3-11d1-A2A3-00AA00C14882\" "
        "xmlns:dt=\"uuid:C2F41010-65B3-11d1-A29F-00AA00C14882\" "
        "xmlns:rs=\"urn:schemas-microsoft-com:rowset\" xmlns:z=\"#RowsetSchema\">"
        "<s:Schema id=\"RowsetSchema\"><s:ElementType name=\"row\" content=\"eltOnly\">");
    int number = 1;
    // The first pair spells out its type and the others take it. The names and their order are the
    // record set's columns, numbered from 1.
    for (const auto &[name, type] : {std::pair{"L_ID", "int"},
                                     {"VC_CODE", "string"},
                                     {"VC_NAME", "string"},
                                     {"L_SJZT", "int"},
                                     {"VC_ZTLX", "string"},
                                     {"L_GRANT", "int"}}) {
        xml += QStringLiteral("<s:AttributeType name=\"%1\" rs:number=\"%2\" rs:nullable=\"true\">"
                              "<s:datatype dt:type=\"%3\"/></s:AttributeType>")
                   .arg(QLatin1String(name))
                   .arg(number++)
                   .arg(QLatin1String(type));
    }
    xml += QStringLiteral("<s:extends type=\"rs:rowbase\"/></s:ElementType></s:Schema><rs:data>");
    for (const BookRow &r : rows) {
        // The code and the name are filled in by one call, so a "%3" inside a code would not be
        // replaced by the name.
        xml += QStringLiteral("<z:row L_ID=\"%1\" VC_CODE=\"%2\" VC_NAME=\"%3\" L_SJZT=\"%4\" "
                              "VC_ZTLX=\"%5\"")
                   .arg(r.id)
                   .arg(xmlAttr(r.code), xmlAttr(r.name))
                   .arg(r.parent)
                   .arg(r.kind);
        if (r.grant)
            xml += QStringLiteral(" L_GRANT=\"%1\"").arg(*r.grant);
        xml += QStringLiteral("/>");
    }
    return xml + QStringLiteral("</rs:data></xml>");
}

// A group with two funds under it, a fund at the top, and one whose parent is not listed.
QList<BookRow> demoBooks()
{
    // The tests rely on these numbers, parents and grants. Fund 20 has & and quotes in its name,
    // to exercise the escaping, and no grant; fund 30 names parent 99, which is not in the list.
    return {{10, u"G01"_qs, u"稳健系列"_qs, 0, 1, 15},
            {12, u"F012"_qs, u"稳健增长一号"_qs, 10, 2, 15},
            {15, u"F015"_qs, u"稳健增长二号"_qs, 10, 2, 1},
            {20, u"F020"_qs, u"A&B \"联合\" 专户"_qs, 0, 3, std::nullopt},
            {30, u"F030"_qs, u"外部托管"_qs, 99, 2, 4}};
}

// The same name sets the scripted answer and counts the calls.
const QString kMethod = u"Book_List"_qs;

QTreeWidget *openTree(TpzComboBook &picker)
{
    picker.showPopup();
    QWidget *popup = QApplication::activePopupWidget();
    // Null when no popup opened, which the tests check with QVERIFY where opening is itself the
    // point.
    return popup ? popup->findChild<QTreeWidget *>(u"bookTree"_qs) : nullptr;
}

QTreeWidgetItem *itemOf(QTreeWidget *tree, int id)
{
    for (QTreeWidgetItemIterator it(tree); *it; ++it) {
        // The tree keeps each book's number in the user role of column 0.
        if ((*it)->data(0, Qt::UserRole).toInt() == id)
            return *it;
    }
    return nullptr;
}

void clickItem(QTreeWidget *tree, int id)
{
    QTreeWidgetItem *item = itemOf(tree, id);
    // A failure here leaves only this helper, not the test that called it.
    QVERIFY(item);
    const QRect r = tree->visualItemRect(item);
    // Clicks near the right end of the row, away from the tick and the branch arrow at its left.
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, QPoint(r.right() - 4, r.center().y()));
}

} // namespace

// Qt Test runs each private slot as a test, with init before and cleanup after every data row, so
// no test sees the calls or boxes of another. A slot ending in _data supplies the rows for the
// slot of the same name.
class tst_ComboBook : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void loadsOnFirstUseWithEscapedParams();
    void valueKeptAsSetAndShownByName_data();
    void valueKeptAsSetAndShownByName();
    void grants_data();
    void grants();
    void failingListShowsMessageOnce_data();
    void failingListShowsMessageOnce();
    void typeOrEntryChangeLoadsAgain();
    void multiSelectTree();
    void singleSelectAndSearch();
    void typedEntries_data();
    void typedEntries();
    void readOnlyAndEditButton();
    void longTextIsElided();

private:
    std::unique_ptr<ScriptedBusinessService> m_service;
    std::unique_ptr<MsgBoxScript> m_boxes;
};

void tst_ComboBook::init()
{
    // Created before any picker, with the demo list as the default answer, which tests replace to
    // script another one.
    m_service = std::make_unique<ScriptedBusinessService>();
    m_service->setDefaultAnswer(kMethod, 0, bookListXml(demoBooks()));
    m_boxes = std::make_unique<MsgBoxScript>();
}

void tst_ComboBook::cleanup()
{
    // Only the test of failing lists expects message boxes, and it records its own.
    QCOMPARE(m_boxes->boxes().size(), 0);
    m_boxes.reset();
    m_service.reset();
}

void tst_ComboBook::loadsOnFirstUseWithEscapedParams()
{
    TpzComboBook picker;
    picker.SetBookType(u"用户\"账套\" <&>"_qs);
    picker.SetEntryID(1);
    picker.SetValue(QString()); // nothing to show: no list needed yet
    QVERIFY(m_service->calls().isEmpty());

    // A value that needs a name is what triggers the first load. The book type's quotes, & and
    // angle brackets must arrive escaped in the parameters.
    picker.SetValue(u"12"_qs);
    QCOMPARE(m_service->callsOf(kMethod).size(), 1);
    QCOMPARE(m_service->calls().first().params,
             u"<Param BookType=\"用户&quot;账套&quot; &lt;&amp;&gt;\" EntryID=\"1\"/>"_qs);
    // Grants, a new value and the list of books are all answered from the list already loaded.
    picker.GetBookGrant(15);
    picker.SetValue(u"15"_qs);
    QCOMPARE(picker.Books().size(), 5);
    QCOMPARE(m_service->calls().size(), 1); // loaded once

    picker.Reload();
    // Reload calls the service at once, before the text is asked for.
    QCOMPARE(m_service->calls().size(), 2);
    QCOMPARE(picker.Text(), u"稳健增长二号"_qs);
}

void tst_ComboBook::valueKeptAsSetAndShownByName_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("text");

    QTest::newRow("one") << u"12"_qs << u"稳健增长一号"_qs;
    QTest::newRow("two") << u"12,15"_qs << u"稳健增长一号,稳健增长二号"_qs;
    QTest::newRow("unknown shown as the number") << u"12,999"_qs << u"稳健增长一号,999"_qs;
    // The blanks around the numbers stay in Value() but do not keep the numbers from being found.
    QTest::newRow("blanks kept in the value")
        << u" 20 , 12"_qs << u"A&B \"联合\" 专户,稳健增长一号"_qs;
    QTest::newRow("empty") << QString() << QString();
}

void tst_ComboBook::valueKeptAsSetAndShownByName()
{
    QFETCH(QString, value);
    TpzComboBook picker;
    picker.SetBookType(u"用户账套"_qs);
    picker.SetMultiSelect(false); // what was set is kept, whatever the mode
    picker.SetValue(value);
    QCOMPARE(picker.Value(), value);
    // The text is compared both as the picker reports it and as its edit field shows it.
    QTEST(picker.Text(), "text");
    QTEST(picker.lineEdit()->text(), "text");
}

void tst_ComboBook::grants_data()
{
    QTest::addColumn<int>("book");
    QTest::addColumn<int>("grant");

    QTest::newRow("all rights") << 12 << 15;
    QTest::newRow("edit only") << 15 << 1;
    QTest::newRow("verify only, parent not listed") << 30 << 4;
    // Fund 20 is listed but its row has no grant, and 999 is not listed at all; both must give 0.
    QTest::newRow("no rights given") << 20 << 0;
    QTest::newRow("not listed") << 999 << 0;
}

void tst_ComboBook::grants()
{
    QFETCH(int, book);
    TpzComboBook picker;
    // Asking for a grant loads the list by itself, without a value set first, and with a single
    // call.
    QTEST(picker.GetBookGrant(book), "grant");
    QCOMPARE(m_service->calls().size(), 1);
}

void tst_ComboBook::failingListShowsMessageOnce_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("shown"); // the start of the box's text, empty for no box

    // The first two rows fail by the service's code, the last two by an answer of code 0 that
    // cannot be used. A refusal without a message shows no box.
    QTest::newRow("service refuses") << -1 << QString() << u"用户未登录"_qs << u"用户未登录"_qs;
    QTest::newRow("refused without a message") << -3 << QString() << QString() << QString();
    // The XML breaks off after its opening tags, so it cannot be parsed.
    QTest::newRow("not a record set")
        << 0 << u"<xml><rs:data>"_qs << QString() << u"账套列表无法读取："_qs;
    // Renaming the column in an otherwise valid, empty record set leaves only the missing field to
    // complain about.
    QTest::newRow("no L_ID") << 0 << bookListXml({}).replace(u"L_ID"_qs, u"L_XX"_qs) << QString()
                             << u"账套列表无法读取：没有字段 L_ID"_qs;
}

void tst_ComboBook::failingListShowsMessageOnce()
{
    QFETCH(int, code);
    QFETCH(QString, answer);
    QFETCH(QString, message);
    QFETCH(QString, shown);
    // Created after the service of init; the calls of this test are expected here.
    ScriptedBusinessService service;
    service.setDefaultAnswer(kMethod, code, answer, message);
    MsgBoxScript boxes;

    TpzComboBook picker;
    picker.SetValue(u"12"_qs);
    // Without a list the value is shown as its number and grants are 0.
    QCOMPARE(picker.Text(), u"12"_qs);
    QCOMPARE(picker.GetBookGrant(12), 0);
    QVERIFY(picker.Books().isEmpty());
    // Text, grant and books were all asked for after the failure, yet only one call was made: a
    // failed load is not repeated on its own.
    QCOMPARE(service.calls().size(), 1);
    if (shown.isEmpty()) {
        QVERIFY(boxes.boxes().isEmpty());
    } else {
        QCOMPARE(boxes.boxes().size(), 1);
        // Only the start is compared, since a parser's details may follow the fixed words.
        QVERIFY2(boxes.boxes().first().text.startsWith(shown),
                 qPrintable(boxes.boxes().first().text));
        QCOMPARE(boxes.boxes().first().caption, u"获取账套列表"_qs);
        QCOMPARE(boxes.boxes().first().flags, 48);
    }

    // The next load, on demand, may succeed.
    service.setDefaultAnswer(kMethod, 0, bookListXml(demoBooks()));
    picker.Reload();
    QCOMPARE(picker.Text(), u"稳健增长一号"_qs);
    QCOMPARE(picker.GetBookGrant(12), 15);
}

void tst_ComboBook::typeOrEntryChangeLoadsAgain()
{
    TpzComboBook picker;
    picker.SetBookType(u"用户账套"_qs);
    picker.SetValue(u"12"_qs);
    // The new answer changes the name of 12, so the text below shows whether the list was loaded
    // again.
    m_service->setDefaultAnswer(kMethod, 0, bookListXml({{12, u"F012"_qs, u"可编辑"_qs, 0, 2, 1}}));
    picker.SetEntryID(1);
    QCOMPARE(picker.Text(), u"可编辑"_qs);
    // Nothing asks for a name after this, so the third call shows that changing the type loads by
    // itself while a value is set.
    picker.SetBookType(u"基金账套"_qs);
    const auto calls = m_service->callsOf(kMethod);
    // One call each for SetValue, SetEntryID and the second SetBookType; the first SetBookType
    // came before any value and made none.
    QCOMPARE(calls.size(), 3);
    QCOMPARE(calls.at(1).params, u"<Param BookType=\"用户账套\" EntryID=\"1\"/>"_qs);
    QCOMPARE(calls.at(2).params, u"<Param BookType=\"基金账套\" EntryID=\"1\"/>"_qs);
}

void tst_ComboBook::multiSelectTree()
{
    TpzComboBook picker;
    picker.SetMultiSelect(true);
    // 15 is listed and gets a tick; 999 is not and has no item in the tree.
    picker.SetValue(u"15,999"_qs);
    picker.show();
    QSignalSpy spy(&picker, &TpzComboBook::changed);
    QObject *sender = nullptr;
    picker.OnChange = [&sender](QObject *s) { sender = s; };

    QTreeWidget *tree = openTree(picker);
    QVERIFY(tree);
    QCOMPARE(tree->topLevelItemCount(), 3); // the group, 20, and 30 whose parent is not listed
    QTreeWidgetItem *group = itemOf(tree, 10);
    // Funds 12 and 15 are under group 10, and column 1 shows their names.
    QCOMPARE(group->childCount(), 2);
    QCOMPARE(group->child(0)->text(1), u"稳健增长一号"_qs);
    QCOMPARE(itemOf(tree, 15)->checkState(0), Qt::Checked);
    QCOMPARE(itemOf(tree, 12)->checkState(0), Qt::Unchecked);
    // The group's account sets are partly ticked: it shows so, and its own number is not
    // chosen. Ticking and unticking below it changes what it shows.
    QCOMPARE(group->checkState(0), Qt::PartiallyChecked);
    QCOMPARE(itemOf(tree, 20)->checkState(0), Qt::Unchecked);
    // Clicking 15 off leaves nothing ticked below the group, and clicking it again restores the
    // partial tick.
    clickItem(tree, 15);
    QCOMPARE(group->checkState(0), Qt::Unchecked);
    clickItem(tree, 15);
    QCOMPARE(group->checkState(0), Qt::PartiallyChecked);
    // Ticks were touched in this popup, so it is dropped and a fresh one opened for the check that
    // an untouched popup changes nothing.
    QTest::keyClick(tree, Qt::Key_Escape);
    tree = openTree(picker);
    group = itemOf(tree, 10);

    // Closing without touching a tick keeps what was set, the unlisted 999 included.
    QTest::keyClick(tree, Qt::Key_Return);
    QVERIFY(!QApplication::activePopupWidget());
    QCOMPARE(picker.Value(), u"15,999"_qs);
    QCOMPARE(spy.count(), 0);

    tree = openTree(picker);
    // 15 is ticked from the value, so these two clicks leave 12, 15 and 20 ticked.
    clickItem(tree, 20);
    clickItem(tree, 12);
    QCOMPARE(picker.Value(), u"15,999"_qs); // nothing counts while the list is open
    QTest::keyClick(tree, Qt::Key_Return);
    // The unlisted 999 is gone once ticks were changed. Both funds of group 10 are now ticked, yet
    // the group's own number is not part of the value.
    QCOMPARE(picker.Value(), u"12,15,20"_qs); // in list order
    QCOMPARE(picker.Text(), u"稳健增长一号,稳健增长二号,A&B \"联合\" 专户"_qs);
    // One signal for the confirmed change, none for the single ticks.
    QCOMPARE(spy.count(), 1);
    QCOMPARE(sender, &picker);

    // Escape and "取消" drop the ticks; "清空" and "确定" empty the value.
    tree = openTree(picker);
    clickItem(tree, 30);
    QTest::keyClick(tree, Qt::Key_Escape);
    QCOMPARE(picker.Value(), u"12,15,20"_qs);
    tree = openTree(picker);
    QWidget *popup = QApplication::activePopupWidget();
    // Ticking everything and then cancelling must leave the value alone.
    popup->findChild<QPushButton *>(u"btnAll"_qs)->click();
    popup->findChild<QPushButton *>(u"btnCancel"_qs)->click();
    QCOMPARE(picker.Value(), u"12,15,20"_qs);
    tree = openTree(picker);
    popup = QApplication::activePopupWidget();
    popup->findChild<QPushButton *>(u"btnNone"_qs)->click();
    popup->findChild<QPushButton *>(u"btnOk"_qs)->click();
    QVERIFY(!QApplication::activePopupWidget());
    QCOMPARE(picker.Value(), QString());
    QCOMPARE(picker.Text(), QString());
    // Only the two confirmed changes signalled; Escape and cancel added nothing.
    QCOMPARE(spy.count(), 2);
}

void tst_ComboBook::singleSelectAndSearch()
{
    TpzComboBook picker;
    picker.SetValue(u"12"_qs);
    picker.show();
    QSignalSpy spy(&picker, &TpzComboBook::changed);

    QTreeWidget *tree = openTree(picker);
    QVERIFY(tree);
    QCOMPARE(itemOf(tree, 12)->data(0, Qt::CheckStateRole), QVariant()); // no ticks
    QCOMPARE(tree->currentItem(), itemOf(tree, 12));
    // In single selection a click on an item sets the value and closes the popup at once.
    clickItem(tree, 30);
    QVERIFY(!QApplication::activePopupWidget());
    QCOMPARE(picker.Value(), u"30"_qs);
    QCOMPARE(spy.count(), 1);

    // The search keeps matches and the groups above them; Enter takes the first match.
    tree = openTree(picker);
    auto *search = QApplication::activePopupWidget()->findChild<QLineEdit *>(u"search"_qs);
    search->insert(u"二号"_qs); // typed through the input method
    // The group's own name does not contain the search text; it stays visible because fund 15
    // below it matches.
    QVERIFY(!itemOf(tree, 10)->isHidden());
    QVERIFY(itemOf(tree, 12)->isHidden());
    QVERIFY(!itemOf(tree, 15)->isHidden());
    QVERIFY(itemOf(tree, 20)->isHidden());
    QTest::keyClick(search, Qt::Key_Return);
    QVERIFY(!QApplication::activePopupWidget());
    // Enter takes fund 15, not the visible group above it, which is no match.
    QCOMPARE(picker.Value(), u"15"_qs);

    tree = openTree(picker);
    QTest::keyClick(tree, Qt::Key_Escape);
    QCOMPARE(picker.Value(), u"15"_qs);
    // The click and the search signalled once each; Escape did not.
    QCOMPARE(spy.count(), 2);
}

void tst_ComboBook::typedEntries_data()
{
    QTest::addColumn<bool>("multi");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("value");

    // Every row starts from the value 12, so an expected value of just 12 means that the entry was
    // refused.
    QTest::newRow("a number") << false << u"15"_qs << u"15"_qs;
    QTest::newRow("a code, any case") << false << u"f020"_qs << u"20"_qs;
    QTest::newRow("a name") << false << u"外部托管"_qs << u"30"_qs;
    // The full-width comma separates like the plain one, the code F012 becomes its number 12, and
    // the repeated 15 is kept once, in the typed order.
    QTest::newRow("several, full-width comma") << true << u"15，F012, 15"_qs << u"15,12"_qs;
    QTest::newRow("several without MultiSelect") << false << u"15,12"_qs << u"12"_qs;
    // One entry that cannot be found refuses the whole text, including the valid 15.
    QTest::newRow("one unknown entry") << true << u"15,F999"_qs << u"12"_qs;
    QTest::newRow("unlisted number") << false << u"999"_qs << u"12"_qs;
    QTest::newRow("cleared") << false << QString() << QString();
}

void tst_ComboBook::typedEntries()
{
    QFETCH(bool, multi);
    QFETCH(QString, typed);
    QFETCH(QString, value);
    TpzComboBook picker;
    picker.SetMultiSelect(multi);
    picker.SetValue(u"12"_qs);
    picker.show();
    QLineEdit *edit = picker.lineEdit();
    edit->selectAll();
    // For the "cleared" row the insert below adds nothing, so this key press is the whole edit.
    QTest::keyClick(edit, Qt::Key_Backspace);
    edit->insert(typed); // typed through the input method
    QTest::keyClick(edit, Qt::Key_Return);
    QCOMPARE(picker.Value(), value);
    QCOMPARE(edit->text(), picker.Text()); // a refused entry shows the value again
}

void tst_ComboBook::readOnlyAndEditButton()
{
    TpzComboBook picker;
    picker.SetValue(u"12"_qs);
    picker.show();
    auto *editButton = picker.findChild<QAction *>(u"editButton"_qs);
    QVERIFY(editButton);
    QVERIFY(!picker.ShowEditButton());
    picker.SetShowEditButton(true);
    QVERIFY(editButton->isVisible());
    // The edit button opens the same popup as showPopup.
    editButton->trigger();
    QVERIFY(QApplication::activePopupWidget());
    // Closed here so that the check after showPopup below can tell that read-only mode opens none.
    QApplication::activePopupWidget()->close();

    picker.SetReadOnly(true);
    QVERIFY(!editButton->isEnabled());
    picker.showPopup();
    QVERIFY(!QApplication::activePopupWidget());
    QLineEdit *edit = picker.lineEdit();
    // These keys must be ignored: after Enter both the value and the shown name are still those of
    // 12.
    QTest::keyClicks(edit, u"15"_qs);
    QTest::keyClick(edit, Qt::Key_Return);
    QCOMPARE(picker.Value(), u"12"_qs);
    QCOMPARE(edit->text(), u"稳健增长一号"_qs);
}

void tst_ComboBook::longTextIsElided()
{
    // Several account sets chosen: their names do not fit, and the text ends in "…" before
    // the edit button instead of being cut through a character under it.
    QWidget window;
    // A second field to hold the focus, because the shortened text is expected only while the
    // picker is not being edited.
    auto *other = new QLineEdit(&window);
    auto *picker = new TpzComboBook(&window);
    picker->SetShowEditButton(true);
    // Numbers are repeated just to make the text much longer than the 180 pixels given to the
    // picker.
    picker->SetValue(u"12,15,20,12,15"_qs);
    const QString full = picker->lineEdit()->text();
    picker->setGeometry(0, 40, 180, 24);
    window.resize(800, 100);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    other->setFocus();
    // Focus changes arrive through the event loop, so the test waits for them instead of checking
    // at once.
    QTRY_VERIFY(other->hasFocus());
    QLineEdit *edit = picker->lineEdit();
    QToolButton *button = nullptr;
    for (QToolButton *b : edit->findChildren<QToolButton *>()) {
        // The edit field may hold buttons that are hidden; only a visible one limits the text.
        if (b->isVisible())
            button = b;
    }
    QVERIFY(button);
    const auto drawn = [edit] {
        // Renders the field onto a device that records texts, so the test sees what is really
        // drawn, while text() would return the whole string.
        TextRecorder recorder(edit->size());
        edit->render(&recorder);
        return textIn(recorder, edit->rect());
    };
    const auto [elided, width] = drawn();
    QVERIFY2(elided.endsWith(u'…') && elided.size() > 1, qPrintable(elided));
    // With the "…" removed, the rest must be the beginning of the full text.
    QVERIFY(full.startsWith(elided.chopped(1)));
    const QPoint textStart = edit->rect().topLeft();
    QVERIFY2(textStart.x() + width <= button->x(),
             qPrintable(u"%1 + %2 > %3"_qs.arg(textStart.x()).arg(width).arg(button->x())));

    // While the user types in it, the field is an ordinary edit of the whole text, which
    // shows the part around the cursor.
    edit->setFocus();
    QTRY_VERIFY(edit->hasFocus());
    const QString typing = drawn().first;
    // Scrolled to the cursor, the drawn part may start anywhere in the full text, so it is looked
    // for inside it and not at its start.
    QVERIFY2(!typing.contains(u'…') && typing.size() > 1 && full.contains(typing.trimmed()),
             qPrintable(typing));
    // Wide enough, the whole text shows without focus too.
    other->setFocus();
    QTRY_VERIFY(other->hasFocus());
    // The extra 100 pixels leave room for the margins and the edit button.
    picker->setGeometry(0, 40, edit->fontMetrics().horizontalAdvance(full) + 100, 24);
    QCOMPARE(drawn().first, full);
}

// Supplies main() with a QApplication, which the widgets need. The .moc file is included below
// because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(tst_ComboBook)
#include "tst_combobook.moc"
