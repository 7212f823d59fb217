// The query of the lists from end to end without widgets: a filter value as the filter panel
// holds it, the parameters the lists' GetParams builds from it, the record-list loader, the
// embedded service's SQL on a fresh database, and the rows the list's data set then holds.

#include "host/tests/backendfixture.h"

#include "framework/core/recordlistloader.h"
#include "platform/core/business.h"
#include "platform/core/dataset.h"
#include "platform/testing/scriptedservice.h"
#include "shell/core/queryparams.h"
#include "trade/core/wbjysjlist.h"
#include "vnav/core/tavrellist.h"

#include <QTest>

#include <functional>

using Shell::QueryFilter;

namespace {

// The user of every query here: init gives this user the grants and makes it the current user of
// the platform.
constexpr int Maker = SqliteDemo::MakerUserId;
// Sets the four lowest bits of a grant (1 + 2 + 4 + 8), in contrast to the -1 that hides an
// account set in init.
constexpr int AllRights = 15;

using FilterChange = std::function<void(QueryFilter &)>;

// The filter as the window starts, with account sets 101, 102 and 203 chosen and a date range
// that holds every record below.
QueryFilter startFilter()
{
    // The confirm state "0" restricts nothing: the unchanged filter lists both the unconfirmed
    // records a, b and c and the confirmed d. Designated initializers have to follow the order in
    // which QueryFilter declares its fields.
    return QueryFilter{.fundIds = QStringLiteral("101,102,203"),
                       .beginDate = QDate(2026, 12, 1),
                       .endDate = QDate(2026, 12, 31),
                       .confirmState = QStringLiteral("0"),
                       .externalField = QStringLiteral("VC_WBJJZH"),
                       .externalText = {},
                       .securityField = QStringLiteral("VC_ZQDM"),
                       .securityText = {},
                       .makers = {},
                       .verifyEnabled = false};
}

/** A change of the filter: `field` := `value`, then the `more` changes. */
template <class T>
FilterChange set(T QueryFilter::*field, T value, FilterChange more = {})
{
    // Captures by value, because the change runs long after the data function that built it has
    // returned. Changes nest: set(&F::beginDate, day, set(&F::endDate, day)) sets the begin first
    // and then the end. An empty `more` has to be skipped, since calling an empty std::function
    // throws. T is deduced from both the field and the value, so the two types must match exactly.
    return [field, value, more](QueryFilter &f) {
        f.*field = value;
        if (more)
            more(f);
    };
}

// The returned function owns a copy of the filter. A later change to the caller's filter has no
// effect until paramsOf is called again, as tradesByConfirmationDate does.
TGetParamsFunc paramsOf(const QueryFilter &filter)
{
    return [filter](QString &text) { return Shell::buildQueryParams(filter, text); };
}

// The values of one field over the data set's records, in list order.
QStringList column(const TADODataSet &ds, const QString &field)
{
    // Record numbers run from 1 up to and including recordCount, so an empty data set gives an
    // empty list.
    QStringList values;
    const int index = ds.fieldIndex(field);
    for (int row = 1; row <= ds.recordCount(); ++row)
        values << ds.fieldValueAt(index, row).toString();
    return values;
}

} // namespace

// Lets a filter change be a column of the test table, stored by addColumn and read back by QFETCH.
// The macro specializes a Qt template and therefore stands outside the unnamed namespace.
Q_DECLARE_METATYPE(FilterChange)

class tst_QueryFilterList : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void virtualNavs_data();
    void virtualNavs();
    void refusedSearchField();
    void noAccountSetAsksNothing();
    void tradesByConfirmationDate();

private:
    /** Record names by record number. */
    QHash<QString, QString> m_names;
    // The platform holds a plain pointer to the service inside this fixture while a test runs, so
    // cleanup has to withdraw that pointer before it resets the fixture.
    std::unique_ptr<ServiceFixture> m_db;
    std::unique_ptr<MsgBoxScript> m_boxes;
};

// Qt Test calls this before every test function and before every row of virtualNavs, so each one
// starts from its own fixture and the same five records.
void tst_QueryFilterList::init()
{
    m_db = std::make_unique<ServiceFixture>();
    QVERIFY(m_db->open());
    for (int set : {101, 102, 203})
        QVERIFY(m_db->setGrant(Maker, set, AllRights));
    QVERIFY(m_db->setGrant(Maker, 104, -1)); // the maker does not see 104
    // Adds a record and remembers its letter under the record number as text, the form in which
    // column() returns it. A failed check leaves only this lambda, yet still marks the test as
    // failed.
    const auto add = [this](const char *name, int set, const char *day, int security,
                            const char *maker, const QStringList &external) {
        const int id = m_db->addTavrel(set, QString::fromLatin1(day), security, "1000000000", 0,
                                       QString::fromLatin1(maker), external);
        QVERIFY(id > 0);
        m_names.insert(QString::number(id), QString::fromLatin1(name));
    };
    // The four records differ in day, maker, external texts or account set, so that a filter on
    // one field can single them out. They are added in the order the expected lists name them.
    add("a", 101, "2026-12-20", 1, "1001", {"WB100", "客户甲", "OF100", "基金甲"});
    add("b", 101, "2026-12-21", 2, "1002", {"WB200", "A&B \"联合\" 50%专户", "OF_200", "基金乙"});
    // c is the record without a maker, the one the entry 无 has to find.
    add("c", 102, "2026-12-21", 3, "NULL", {"WB300", "客户丙", "OF300", "O'Neil 基金丙"});
    add("d", 203, "2026-12-19", 1, "1001", {"WB400", "客户丁", "OF400", "基金丁"});
    // Makes d the only confirmed record. The names are keyed by record number, so key() searches
    // them backwards for the letter.
    QVERIFY(m_db->exec("UPDATE tavrel SET l_qrzt = 2 WHERE l_id = ?1", {m_names.key("d")}));
    // A record in the account set the maker does not see. It gets no letter, so if it ever came
    // into a list, virtualNavs would show its bare number.
    QVERIFY(m_db->addTavrel(104, "2026-12-21", 1, "1000000000") > 0);

    m_boxes = std::make_unique<MsgBoxScript>();
    SetBusinessService(&m_db->service);
    SetCurrentUserID(Maker);
}

void tst_QueryFilterList::cleanup()
{
    // The service and user are withdrawn first, while the fixture they belong to still exists.
    SetBusinessService(nullptr);
    SetCurrentUserID(0);
    m_boxes.reset();
    m_db.reset();
    m_names.clear();
}

// Qt Test runs this once, ahead of init, when no record exists yet. The rows therefore name
// records by letter and carry changes to a filter, not record numbers or finished filters.
void tst_QueryFilterList::virtualNavs_data()
{
    QTest::addColumn<FilterChange>("change");
    QTest::addColumn<QStringList>("expected"); // record names in list order
    const auto row = [](const char *name, FilterChange change, const QStringList &expected) {
        QTest::newRow(name) << change << expected;
    };
    using S = QStringList;
    using F = QueryFilter;
    const auto text = [](const char *utf8) { return QString::fromUtf8(utf8); };
    const QDate day(2026, 12, 21);
    row(
        "as the window starts", [](F &) {}, S{"a", "b", "c", "d"});
    row("one account set", set(&F::fundIds, text("102")), S{"c"});
    row("an account set the user does not see", set(&F::fundIds, text("104")), S{});
    // Both ends of the range count: from the 21st to the 21st still finds b and c, while a (20th)
    // and d (19th) drop out.
    row("one day", set(&F::beginDate, day, set(&F::endDate, day)), S{"b", "c"});
    row("unconfirmed", set(&F::confirmState, text("1")), S{"a", "b", "c"});
    row("confirmed", set(&F::confirmState, text("2")), S{"d"});
    row("discarded", set(&F::confirmState, text("3")), S{});
    // The spaces around the text are dropped and a part of the account is enough: "  WB2 " finds
    // WB200.
    row("fund account, typed with spaces", set(&F::externalText, text("  WB2 ")), S{"b"});
    row("customer with quotes and a percent sign",
        set(&F::externalField, text("VC_WBKHMC"), set(&F::externalText, text("\" 50%"))), S{"b"});
    // Only b has an underscore in its code, OF_200. Taken as a LIKE wildcard, it would match any
    // character and bring in all four records.
    row("an underscore is no wildcard",
        set(&F::externalField, text("VC_WBJJDM"), set(&F::externalText, text("_"))), S{"b"});
    row("fund name with an apostrophe",
        set(&F::externalField, text("VC_WBJJMC"), set(&F::externalText, text("O'Neil"))), S{"c"});
    row("security code", set(&F::securityText, text("0000")), S{"c"});
    row("security name",
        set(&F::securityField, text("VC_ZQJC"), set(&F::securityText, text("诚信"))), S{"b"});
    // The text has to stay a plain search value. Read as SQL, its condition would be true for
    // every record; as text it occurs in no security code.
    row("SQL typed into a search box", set(&F::securityText, text("' OR 1=1 --")), S{});
    row("one maker", set(&F::makers, text("1002")), S{"b"});
    row("the entry 无: records without a maker",
        set(&F::makers, QString::fromUtf16(Shell::kNoMakerValue)), S{"c"});
    // The list may mix makers with the value for no maker, and a record matching either one is
    // shown: b through 1002, c through -99.
    row("a maker and 无", set(&F::makers, text("1002,-99")), S{"b", "c"});
    row("verification on lists the same records", set(&F::verifyEnabled, true),
        S{"a", "b", "c", "d"});
}

void tst_QueryFilterList::virtualNavs()
{
    QFETCH(FilterChange, change);
    QFETCH(QStringList, expected);
    QueryFilter filter = startFilter();
    change(filter);

    TADODataSet ds;
    QCOMPARE(LoadRecordList(TavrelListKind(), paramsOf(filter), ds), TListLoad::Loaded);
    QStringList got;
    // A record without a letter appears as its number, which makes an unexpected one visible in
    // the failure message.
    for (const QString &id : column(ds, QStringLiteral("l_id")))
        got << m_names.value(id, id);
    QCOMPARE(got, expected);
    QVERIFY(m_boxes->boxes().isEmpty());
}

void tst_QueryFilterList::refusedSearchField()
{
    // The panel offers four fields; a filter naming any other is refused by the service, and
    // the list keeps what it showed.
    TADODataSet ds;
    QCOMPARE(LoadRecordList(TavrelListKind(), paramsOf(startFilter()), ds), TListLoad::Loaded);
    // Kept for the comparison after the refused query, which must leave this very recordset in
    // place, not an equal one loaded again.
    const TRecordsetPtr shown = ds.recordset();
    QueryFilter filter = startFilter();
    filter.externalField = QStringLiteral("VC_WBJJZH) OR 1=1 --");
    filter.externalText = QStringLiteral("x");
    QCOMPARE(LoadRecordList(TavrelListKind(), paramsOf(filter), ds), TListLoad::Failed);
    QCOMPARE(ds.recordset(), shown);
    QCOMPARE(m_boxes->boxes().size(), 1);
    QVERIFY2(m_boxes->boxes().at(0).text.contains(QStringLiteral("不是可查询的字段")),
             qPrintable(m_boxes->boxes().at(0).text));
    QCOMPARE(m_boxes->boxes().at(0).caption, QStringLiteral("获取数据错误"));
    QCOMPARE(m_boxes->boxes().at(0).flags, 16);
}

void tst_QueryFilterList::noAccountSetAsksNothing()
{
    QueryFilter filter = startFilter();
    filter.fundIds.clear();
    TADODataSet ds;
    // An empty choice of account sets is neither a failure nor an empty result: the data set never
    // receives a recordset and no message appears.
    QCOMPARE(LoadRecordList(TavrelListKind(), paramsOf(filter), ds), TListLoad::NotAsked);
    QVERIFY(!ds.recordset());
    QVERIFY(m_boxes->boxes().isEmpty());
}

void tst_QueryFilterList::tradesByConfirmationDate()
{
    // The same filter serves the external trades: its dates are confirmation dates there.
    const int early = m_db->addTrade(101, QStringLiteral("2026-12-02"), 1);
    // Both days lie within December, so the unchanged filter lists both trades. The virtual NAV
    // records from init must not show up among them.
    const int late = m_db->addTrade(102, QStringLiteral("2026-12-30"), 3);
    QVERIFY(early > 0 && late > 0);
    QueryFilter filter = startFilter();
    TADODataSet ds;
    QCOMPARE(LoadRecordList(WbjysjListKind(), paramsOf(filter), ds), TListLoad::Loaded);
    QCOMPARE(column(ds, QStringLiteral("l_id")),
             (QStringList{QString::number(early), QString::number(late)}));

    // Moving the start to the 3rd excludes the trade of the 2nd. The second load into the same
    // data set replaces its rows.
    filter.beginDate = QDate(2026, 12, 3);
    QCOMPARE(LoadRecordList(WbjysjListKind(), paramsOf(filter), ds), TListLoad::Loaded);
    QCOMPARE(column(ds, QStringLiteral("l_id")), QStringList{QString::number(late)});
    // The list's display formats come with the load: a quantity of 1,000 in groups of three.
    QCOMPARE(ds.displayText(ds.fieldIndex(u"l_sl"), 1), QStringLiteral("1,000"));
    QVERIFY(m_boxes->boxes().isEmpty());
}

// Needs only a QCoreApplication, so the test runs without a display.
QTEST_GUILESS_MAIN(tst_QueryFilterList)
#include "tst_queryfilterlist.moc"
