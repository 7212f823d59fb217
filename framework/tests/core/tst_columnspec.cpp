/*
 * Checks how applyColumnSpec turns a text such as "width=100;title=X" into calls on a
 * ColumnSpecTarget, and how KeyFieldList normalises the text of a look field. PlainTarget takes
 * the place of a grid column: its setters write straight into a PlainColumn, and a move reorders
 * the pointers in PlainColumns. The tests run a text through the target, then read the column or
 * the order back. A target may also have no list, and then only settings of the column itself can
 * take effect.
 */
#include "framework/core/columnspec.h"

#include <QTest>

#include <memory>
#include <vector>

namespace {

// A plain column list: what a grid keeps per column, without the grid.
struct PlainColumn
{
    QString name;
    int width = 64;
    QString title;
    Qt::Alignment alignment = Qt::AlignLeft;
    bool wordWrap = false;
    bool checkboxes = false;
    bool autoFit = false;
};

// Columns are held by shared pointer so that a target and the list refer to the same object. A
// move reorders pointers only, and a width or title already written stays with its column.
class PlainColumns
{
public:
    explicit PlainColumns(const QStringList &names)
    {
        for (const QString &n : names)
            m_columns.push_back(std::make_shared<PlainColumn>(
                PlainColumn{n, 64, {}, Qt::AlignLeft, false, false, false}));
    }
    QStringList order() const
    {
        QStringList out;
        for (const auto &c : m_columns)
            out << c->name;
        return out;
    }
    std::vector<std::shared_ptr<PlainColumn>> m_columns;
};

class PlainTarget : public ColumnSpecTarget
{
public:
    PlainTarget(std::shared_ptr<PlainColumn> column, PlainColumns *list)
        : m_column(std::move(column)), m_list(list)
    {}
    int width() const override { return m_column->width; }
    void setWidth(int pixels) override { m_column->width = pixels; }
    void setTitleCaption(const QString &caption) override { m_column->title = caption; }
    void setAlignment(Qt::Alignment a) override { m_column->alignment = a; }
    void setWordWrap(bool on) override { m_column->wordWrap = on; }
    void setCheckboxes(bool on) override { m_column->checkboxes = on; }
    void setAutoFitColWidth(bool on) override { m_column->autoFit = on; }
    // Without a list the count is -1, so no index from 0 up lies below it. moveToIndex uses m_list
    // unchecked and relies on its caller to compare the index with this count first.
    int columnListCount() const override { return m_list ? int(m_list->m_columns.size()) : -1; }
    void moveToIndex(int index) override
    {
        // The index counts positions after the column has been taken out: moving c in a, b, c to 1
        // first leaves a, b and then gives a, c, b. It must lie between 0 and the old count minus
        // 1, and the column must be in the list, since erasing end() is undefined.
        auto &v = m_list->m_columns;
        // Compares pointers, not names, so two columns with the same name would still be told
        // apart.
        auto it = std::find(v.begin(), v.end(), m_column);
        v.erase(it);
        v.insert(v.begin() + index, m_column);
    }

private:
    std::shared_ptr<PlainColumn> m_column;
    PlainColumns *m_list;
};

// One row of apply_data: the input first, then the expected state of the column. Rows are filled
// by position, so the order of the fields matters. Trailing fields left out take defaults equal to
// those of PlainColumn, which means "unchanged".
struct SpecCase
{
    QString spec;
    int ppi = 96;
    int startWidth = 64;
    int width = 64;
    QString title;
    Qt::Alignment alignment = Qt::AlignLeft;
    bool wordWrap = false;
    bool checkboxes = false;
    bool autoFit = false;
};

} // namespace

Q_DECLARE_METATYPE(SpecCase)

class tst_ColumnSpec : public QObject
{
    Q_OBJECT

private slots:
    void apply_data();
    void apply();
    void index_data();
    void index();
    void indexWithoutList();
    void lookField_data();
    void lookField();
    void lookFieldSameTextChangesNothing();
};

void tst_ColumnSpec::apply_data()
{
    QTest::addColumn<SpecCase>("c");
    auto row = [](const char *name, SpecCase c) { QTest::newRow(name) << c; };
    row("frame column at 96 ppi",
        {"width=100;title=账套编号;align=left", 96, 64, 100, "账套编号", Qt::AlignLeft});
    // Widths are written for 96 ppi and scaled to the given one: 100 * 120 / 96 = 125.
    row("frame column at 120 ppi",
        {"width=100;title=账套编号;align=left", 120, 64, 125, "账套编号", Qt::AlignLeft});
    row("comma separated when no semicolon", {"Width=30,Title=X", 96, 64, 30, "X"});
    // The blank cuts the text into "title=Fund" and "code"; the second has no equals sign and is
    // dropped.
    row("blank ends an unquoted item", {"title=Fund code", 96, 64, 64, "FUND"});
    row("quoted item keeps its blank", {"\"title=Fund code\"", 96, 64, 64, "FUND CODE"});
    row("title letters upper-cased", {"title=abc", 96, 64, 64, "ABC"});
    row("empty width leaves width", {"width=;title=A", 120, 64, 64, "A"});
    // A value that is not a number still causes scaling, applied to the width the column already
    // has: 80 * 120 / 96 = 100. The empty value in the row above leaves the width alone instead,
    // at 64 and not 80.
    row("invalid width rescales current", {"width=abc", 120, 80, 100, ""});
    row("later item wins", {"width=80;width=60", 96, 64, 60, ""});
    // Each width item acts on the result of the one before: 80 becomes 100, then the invalid item
    // scales that 100 to 125.
    row("widths scale in order", {"width=80;width=abc", 120, 64, 125, ""});
    row("align centre spelling ignored", {"align=centre", 96, 64, 64, "", Qt::AlignLeft});
    // The value contains both words, so this row fixes which one takes priority.
    row("align left wins over right", {"align=leftright", 96, 64, 64, "", Qt::AlignLeft});
    row("alignment right", {"alignment=Right", 96, 64, 64, "", Qt::AlignRight});
    row("align center", {"align=center", 96, 64, 64, "", Qt::AlignHCenter});
    row("checkbox number", {"checkbox=1", 96, 64, 64, "", Qt::AlignLeft, false, true});
    row("checkbox true", {"checkboxs=true", 96, 64, 64, "", Qt::AlignLeft, false, true});
    row("checkbox yes ignored", {"checkbox=yes", 96, 64, 64, "", Qt::AlignLeft, false, false});
    // The 2 shows that a switch accepts numbers other than 1 as on.
    row("wordwrap and autowidth",
        {"wordwrap=TRUE;autowidth=2", 96, 64, 64, "", Qt::AlignLeft, true, false, true});
    row("unknown key ignored", {"foo=1", 96, 64, 64, ""});
    // The quotes keep the leading blank as part of the key, which then matches no known key, so
    // the width stays 64.
    row("key is not trimmed", {"\" width=5\"", 96, 64, 64, ""});
    row("value trimmed in quotes", {"\"title= A \"", 96, 64, 64, "A"});
    row("item without equals ignored", {"width", 96, 64, 64, ""});
    row("tick column", {"Width=30;Title=选择;Checkbox=true;Index=0", 96, 64, 30, "选择",
                        Qt::AlignLeft, false, true});
}

void tst_ColumnSpec::apply()
{
    QFETCH(SpecCase, c);
    PlainColumns list({"a"});
    // Set before the text is applied, because an invalid width scales whatever is there.
    list.m_columns[0]->width = c.startWidth;
    PlainTarget target(list.m_columns[0], &list);
    applyColumnSpec(target, c.spec, c.ppi);
    const PlainColumn &col = *list.m_columns[0];
    QCOMPARE(col.width, c.width);
    QCOMPARE(col.title, c.title);
    QCOMPARE(col.alignment, c.alignment);
    QCOMPARE(col.wordWrap, c.wordWrap);
    QCOMPARE(col.checkboxes, c.checkboxes);
    QCOMPARE(col.autoFit, c.autoFit);
}

void tst_ColumnSpec::index_data()
{
    QTest::addColumn<QString>("spec");
    QTest::addColumn<QStringList>("order");
    const QStringList unchanged{"a", "b", "c"};
    QTest::newRow("to front") << "index=0" << QStringList{"c", "a", "b"};
    QTest::newRow("to middle") << "index=1" << QStringList{"a", "c", "b"};
    // Positions count from 0, so with three columns 2 is the highest valid index. Both 5 and 3 lie
    // outside and leave the order as it was.
    QTest::newRow("past the end") << "index=5" << unchanged;
    QTest::newRow("count itself") << "index=3" << unchanged;
    QTest::newRow("negative") << "index=-1" << unchanged;
    QTest::newRow("not a number") << "index=x" << unchanged;
}

void tst_ColumnSpec::index()
{
    QFETCH(QString, spec);
    QFETCH(QStringList, order);
    PlainColumns list({"a", "b", "c"});
    // The target is c, at position 2, so index 0 and index 1 are both real moves.
    PlainTarget target(list.m_columns[2], &list);
    applyColumnSpec(target, spec, 96);
    QCOMPARE(list.order(), order);
}

void tst_ColumnSpec::indexWithoutList()
{
    PlainColumns holder({"a"});
    // A null list makes the count -1. The index item must then be passed over without a call to
    // moveToIndex, and the width item after it must still be applied.
    PlainTarget target(holder.m_columns[0], nullptr);
    applyColumnSpec(target, u"index=0;width=10", 96);
    QCOMPARE(holder.m_columns[0]->width, 10);
}

void tst_ColumnSpec::lookField_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QStringList>("keys");
    QTest::newRow("one field in separators") << "  ;l_id;  "
                                             << "l_id" << QStringList{"l_id"};
    QTest::newRow("mixed separators") << "a|b;c"
                                      << "a,b,c" << QStringList{"a", "b", "c"};
    QTest::newRow("two fields") << "a,b"
                                << "a,b" << QStringList{"a", "b"};
    QTest::newRow("blank") << "   "
                           << "" << QStringList{};
    // Separators become commas, then a single comma goes from each end: ",,a,," becomes ",a,".
    // Splitting that gives an empty key on either side of a.
    QTest::newRow("only one comma dropped each side") << ",,a,,"
                                                      << ",a," << QStringList{"", "a", ""};
}

void tst_ColumnSpec::lookField()
{
    QFETCH(QString, text);
    QFETCH(QString, stored);
    QFETCH(QStringList, keys);
    KeyFieldList list;
    // Another text goes in first so that every row is a change, including the blank one, whose
    // stored text is empty.
    list.setLookField(QStringLiteral("x"));
    QVERIFY(list.setLookField(text));
    QCOMPARE(list.lookField, stored);
    QCOMPARE(list.keyFields, keys);
}

void tst_ColumnSpec::lookFieldSameTextChangesNothing()
{
    KeyFieldList list;
    QVERIFY(list.setLookField(QStringLiteral("a;b")));
    // The comparison uses the normalised text: "a;b" was stored as "a,b", so this is no change.
    // Case does count, as the next call shows.
    QVERIFY(!list.setLookField(QStringLiteral("a,b")));
    QCOMPARE(list.keyFields, (QStringList{"a", "b"}));
    QVERIFY(list.setLookField(QStringLiteral("A,B")));
    QCOMPARE(list.keyFields, (QStringList{"A", "B"}));
}

QTEST_GUILESS_MAIN(tst_ColumnSpec)
#include "tst_columnspec.moc"
