// The plausibility checks of records: a virtual NAV against the value before it (the change
// with a warning and an excess band, a value that has stopped moving, zero or negative, another
// record of the same day that disagrees) and an external trade against the NAV of its
// confirmation date, its dates, the share balance and its signs. Switched on per account set by
// system parameter JCSZ_SFQY; the bands and limits are parameters per account set too, account
// set 0 giving the default. host/pgservice/sql/012_value_checks.sql is the same in the server.
#pragma once

#include "backendcontext.h"

#include <QHash>
#include <QString>

#include <array>
#include <optional>
#include <unordered_map>
#include <vector>

class RowBatch;

namespace checks {

/** The parameters in force for an account set. Bands are in units of 0.01 %. */
struct Params
{
    bool on = false;
    qint64 warning = 500;  // JCSZ_JGFD: 5 %
    qint64 excess = 2000;  // JCSZ_CXFD: 20 %
    qint64 tolerance = 50; // JCSZ_JYRC: 0.5 %
    qint64 staleCount = 5; // JCSZ_CQCS: the same value as the previous 5
    qint64 staleDays = 10; // JCSZ_CQTS: the previous value more than 10 days before
};

/** Every account set's check parameters, read at once. */
class ParamTable
{
public:
    /** Reads the parameters; false when the database could not tell (error recorded). */
    bool load(SqliteDb &db);
    /** The account set's value of each parameter, else account set 0's, else the default. */
    Params of(qint64 accountSet) const;
    /** Whether the checks are on for any of the account sets. */
    bool anyOn(const QList<qint64> &accountSets) const;

private:
    Params read(qint64 accountSet) const;
    QHash<qint64, QHash<QString, QString>> m_values;      // account set -> code -> text
    mutable std::unordered_map<qint64, Params> m_inForce; // what of() found, per account set
};

/** What the checks found for one record. */
struct Verdict
{
    std::optional<qint64> previous; // units of the previous value's scale
    std::array<char, 10> previousDate{};
    std::optional<qint64> change; // units of 0.01 %
    QString text;                 // the rules that fired, joined by "；"
    int level = 0;                // 0 clean, 1 warning, 2 excess band (needs a reason)
};

/** What a virtual NAV is judged against. */
struct NavFacts
{
    std::optional<qint64> previous;
    std::array<char, 10> previousDate{};
    int previousDay = 0;
    qint64 run = 0; // how many values in a row up to the previous one equal it
    bool conflict = false;
};
Verdict judgeNav(qint64 value, int day, const NavFacts &facts, const Params &params);

/** An external trade as it is judged. */
struct TradeFacts
{
    int type = 0; // 1 subscription, 2 redemption, 3 dividend
    qint64 amount = 0;
    qint64 quantity = 0;
    std::optional<qint64> fee;    // performance fee
    std::optional<qint64> shares; // share balance
    int day = 0;                  // confirmation date
    std::array<char, 10> date{};
    std::optional<int> applicationDay;
    std::optional<qint64> nav; // the NAV of the confirmation date, where known
};
Verdict judgeTrade(const TradeFacts &facts, const Params &params);

/** Day number of a "yyyy-MM-dd" text (its first ten characters); nothing when it is none. */
std::optional<int> dayNumber(std::string_view text);

/** The fields the answers carry after a record's own: en_sqz (at the previous value's scale),
    d_sqzrq, en_bdl, vc_jcjg, l_jcjb. */
std::vector<FieldDef> verdictFields(int previousScale);
/** The CheckValue answer: the verdict's fields, then en_jgfd and en_cxfd. */
std::vector<FieldDef> checkValueFields(int previousScale);
/** Appends a verdict's cells to the row added last; all Null without a verdict. */
void appendVerdict(RowBatch &batch, const std::optional<Verdict> &verdict);

/** What the lists judge by, read for their account sets in one pass each over prices and
    records, so that each listed record is judged without a query of its own. */
class ListFacts
{
public:
    /** Virtual NAVs: the prices and confirmed values of the account sets before `end`, and
        the values of every record in [begin, end]. */
    bool loadNav(SqliteDb &db, const QString &accountSetsJson, const QString &begin,
                 const QString &end);
    /** Trades: the prices and confirmed values of the account sets in [begin, end]. */
    bool loadTradeNavs(SqliteDb &db, const QString &accountSetsJson, const QString &begin,
                       const QString &end);

    NavFacts navFacts(qint64 accountSet, qint64 security, int day, qint64 value) const;
    std::optional<qint64> tradeNav(qint64 accountSet, qint64 security, int day) const;

    struct Point
    {
        qint64 accountSet;
        qint64 security;
        int day;
        qint64 id;
        qint64 value;
        qint64 run;
        std::array<char, 10> date;
    };
    struct DayKey
    {
        qint64 accountSet;
        qint64 security;
        int day;
        bool operator==(const DayKey &) const = default;
    };
    struct DayKeyHash
    {
        size_t operator()(const DayKey &k) const
        {
            return size_t(k.accountSet * 1000003 + k.security) * 40503u + size_t(k.day);
        }
    };

private:
    struct Series
    {
        std::vector<Point> points; // by account set, security, date, number
        std::unordered_map<DayKey, std::pair<size_t, size_t>, DayKeyHash> ranges; // day 0
        void index();
        const Point *before(qint64 accountSet, qint64 security, int day) const;
    };
    Series m_prices, m_confirmed;
    // Values of the pending and confirmed records of a day shared by several records.
    std::unordered_map<DayKey, std::pair<qint64, qint64>, DayKeyHash> m_dayValues;
    std::unordered_map<DayKey, qint64, DayKeyHash> m_tradeNavs;
};

/** The facts of one record, read with a few indexed queries (the record dialog, the
    confirmation and verification of a record). Nothing when the database could not tell. */
std::optional<NavFacts> navFactsOf(SqliteDb &db, qint64 accountSet, std::optional<qint64> security,
                                   const QString &date, qint64 value,
                                   std::optional<qint64> excludeId, const Params &params);
/** The NAV of a trade's confirmation date: the valuation price, else the latest confirmed
    virtual NAV of that day; `known` false when there is none. False on a database error. */
bool tradeNavOf(SqliteDb &db, qint64 accountSet, std::optional<qint64> security,
                const QString &date, std::optional<qint64> &nav);

} // namespace checks
