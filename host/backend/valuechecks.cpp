/*
 * Judges net values and trades against limits kept per account set, giving a Verdict with a joined
 * text, a level and the figure compared with. judgeNav and judgeTrade touch no database and work
 * from facts gathered beforehand. Those facts come by two paths that must agree: ListFacts loads a
 * date range into memory for a list, while navFactsOf and tradeNavOf query for one record. Both
 * prefer valuation prices and fall back to confirmed tavrel records. Loading comes first:
 * ParamTable::load before of, loadNav before navFacts, loadTradeNavs before tradeNav.
 */
#include "valuechecks.h"

#include "rowbatches.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstring>

namespace checks {

namespace {

const QString &separator()
{
    static const QString text = QStringLiteral("；");
    return text;
}

/** n / d rounded half away from zero; d > 0. */
qint64 roundedQuotient(__int128 n, __int128 d)
{
    // Integer division drops the fraction, so half the divisor is added to the magnitude and the
    // sign put back last: -5 / 2 gives (10 + 2) / 4 = 3, hence -3.
    const bool negative = n < 0;
    const __int128 magnitude = negative ? -n : n;
    const __int128 q = (magnitude * 2 + d) / (d * 2);
    return qint64(negative ? -q : q);
}

/** A change in units of 0.01 % as "23.40%" or "-5.10%". */
QString percentText(qint64 change)
{
    // The sign is printed apart from the digits because a small negative change loses it in the
    // division: -5 / 100 is 0, yet the text must read "-0.05%".
    const qint64 magnitude = change < 0 ? -change : change;
    return QStringLiteral("%1%2.%3%")
        .arg(change < 0 ? QStringLiteral("-") : QString())
        .arg(magnitude / 100)
        .arg(magnitude % 100, 2, 10, QLatin1Char('0'));
}

// Findings are joined in the order the rules run, while the level can only rise: a level 1 finding
// after a level 2 one leaves the verdict at 2.
void addRule(Verdict &v, const QString &text, int level)
{
    if (!v.text.isEmpty())
        v.text += separator();
    v.text += text;
    v.level = std::max(v.level, level);
}

// Copies the date out of a view that does not own its bytes. The array has no terminator, so
// readers must pass the length 10; a shorter text leaves zero bytes at the end.
std::array<char, 10> dateBytes(std::string_view text)
{
    std::array<char, 10> out{};
    std::memcpy(out.data(), text.data(), std::min<size_t>(text.size(), out.size()));
    return out;
}

} // namespace

// Reads the first ten characters as YYYY-MM-DD and ignores what follows, so a date with a time
// gives the same day. A wrong separator, a non-digit or a month or day out of range gives nullopt.
std::optional<int> dayNumber(std::string_view text)
{
    if (text.size() < 10 || text[4] != '-' || text[7] != '-')
        return std::nullopt;
    int parts[3] = {0, 0, 0};
    const std::pair<int, int> spans[3] = {{0, 4}, {5, 2}, {8, 2}};
    for (int i = 0; i < 3; ++i) {
        for (int c = spans[i].first; c < spans[i].first + spans[i].second; ++c) {
            if (text[size_t(c)] < '0' || text[size_t(c)] > '9')
                return std::nullopt;
            parts[i] = parts[i] * 10 + (text[size_t(c)] - '0');
        }
    }
    // Days from the civil date (proleptic Gregorian), 1970-01-01 being 0.
    const int m = parts[1], d = parts[2];
    if (m < 1 || m > 12 || d < 1 || d > 31)
        return std::nullopt;
    // The year is counted from March, which puts the leap day at its end. For 1970-01-01: y =
    // 1969, era = 4, yoe = 369, doy = 306, doe = 135080, and 4 * 146097 + 135080 - 719468 = 0.
    const int y = parts[0] - (m <= 2 ? 1 : 0);
    const int era = y / 400;
    const int yoe = y - era * 400;
    const int doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

bool ParamTable::load(SqliteDb &db)
{
    // A range selects the prefix because it takes the underscore literally, where LIKE would let
    // it match any character.
    SqliteQuery q = db.query("SELECT l_ztbh, vc_csdm, vc_value FROM sys_params "
                             "WHERE vc_csdm BETWEEN 'JCSZ_' AND 'JCSZ_~'");
    // Parameters already worked out come from the earlier values, so they are dropped and of()
    // reads them afresh.
    m_inForce.clear();
    while (q.next())
        m_values[q.int64(0)].insert(q.text(1), q.text(2));
    return !db.hasError();
}

// Though const, this fills m_inForce on the first request for an account set, so threads sharing
// one table need a lock around it. The caller gets its own copy.
Params ParamTable::of(qint64 accountSet) const
{
    // A list asks for every record: the parameters are read once per account set.
    const auto it = m_inForce.find(accountSet);
    if (it != m_inForce.end())
        return it->second;
    return m_inForce.emplace(accountSet, read(accountSet)).first->second;
}

Params ParamTable::read(qint64 accountSet) const
{
    // An account set's own entry wins over the one under set 0, which holds the common defaults.
    // An own entry that is blank still wins; set 0 is tried only when the code is absent.
    const auto valueOf = [this, accountSet](const QString &code) -> std::optional<QString> {
        for (qint64 set : {accountSet, qint64(0)}) {
            const auto it = m_values.constFind(set);
            if (it != m_values.constEnd() && it->contains(code))
                return it->value(code).trimmed();
        }
        return std::nullopt;
    };
    Params p;
    // A missing entry compares unequal to "1", so the checks are off unless switched on
    // explicitly.
    p.on = valueOf(QStringLiteral("JCSZ_SFQY")) == QStringLiteral("1");
    // These limits are in units of 0.01 %, the same as the changes they are compared with, so 500
    // means 5 %. A missing or unparsable text leaves the default that Params starts with.
    const std::pair<const char *, qint64 *> bands[]
        = {{"JCSZ_JGFD", &p.warning}, {"JCSZ_CXFD", &p.excess}, {"JCSZ_JYRC", &p.tolerance}};
    for (const auto &[code, target] : bands) {
        if (const auto text = valueOf(QString::fromLatin1(code))) {
            if (const auto v = parseScaledDecimal(*text, 2))
                *target = *v;
        }
    }
    const std::pair<const char *, qint64 *> counts[]
        = {{"JCSZ_CQCS", &p.staleCount}, {"JCSZ_CQTS", &p.staleDays}};
    for (const auto &[code, target] : counts) {
        if (const auto text = valueOf(QString::fromLatin1(code))) {
            if (const auto v = parseInteger(*text))
                *target = *v;
        }
    }
    return p;
}

// Goes through of(), so the parameters it looks up are cached for the judging that follows. An
// empty list gives false.
bool ParamTable::anyOn(const QList<qint64> &accountSets) const
{
    return std::any_of(accountSets.begin(), accountSets.end(),
                       [this](qint64 set) { return of(set).on; });
}

Verdict judgeNav(qint64 value, int day, const NavFacts &facts, const Params &params)
{
    Verdict v;
    v.previous = facts.previous;
    v.previousDate = facts.previousDate;
    if (value <= 0)
        addRule(v, QStringLiteral("净值为零或负数"), 1);
    // The guard keeps the divisor positive, as roundedQuotient requires; after a previous value of
    // zero or less no change is reported.
    if (facts.previous && *facts.previous > 0) {
        // 128 bits keep the multiplication by 10000 from overflowing. From 1000000000 to
        // 1234000000 the change is 234000000 * 10000 / 1000000000 = 2340, shown as 23.40%.
        const qint64 change
            = roundedQuotient((__int128(value) - *facts.previous) * 10000, *facts.previous);
        v.change = change;
        const qint64 magnitude = change < 0 ? -change : change;
        // The higher limit is tested first so that one change yields one finding. A change exactly
        // at a limit passes.
        if (magnitude > params.excess)
            addRule(v, QStringLiteral("超阈值 ") + percentText(change), 2);
        else if (magnitude > params.warning)
            addRule(v, QStringLiteral("超预警 ") + percentText(change), 1);
    }
    // The run counts earlier values and leaves out the one being judged: with staleCount 3, three
    // equal values before it and the same value again raise the finding. A staleCount of zero or
    // less turns the rule off.
    if (facts.previous && *facts.previous == value && params.staleCount > 0
        && facts.run >= params.staleCount)
        addRule(v, QStringLiteral("连续%1期未变").arg(params.staleCount), 1);
    // A negative staleDays turns this rule off, while zero is a real limit that a gap of one day
    // exceeds.
    if (facts.previous && params.staleDays >= 0 && day - facts.previousDay > params.staleDays)
        addRule(v, QStringLiteral("上期值已隔%1天").arg(day - facts.previousDay), 1);
    if (facts.conflict)
        addRule(v, QStringLiteral("与同日记录不符"), 1);
    return v;
}

// Without a NAV the amount comparison is skipped and the other rules still run. An absent
// application day or share balance likewise skips its own rule.
Verdict judgeTrade(const TradeFacts &t, const Params &params)
{
    Verdict v;
    if (t.amount <= 0 || t.quantity <= 0)
        addRule(v, QStringLiteral("金额或数量符号与交易类型不符"), 1);
    if (t.nav) {
        // Quantity (4 decimals) times NAV (9) is at 13 decimals; the amount has 8, the fee 4.
        __int128 expected = roundedQuotient(__int128(t.quantity) * *t.nav, 100000);
        // The factor 10000 lifts the fee from 4 to 8 decimals. Type 1 adds it to the expected
        // amount and type 2 takes it off; other types ignore it.
        const __int128 fee = __int128(t.fee.value_or(0)) * 10000;
        if (t.type == 1)
            expected += fee;
        else if (t.type == 2)
            expected -= fee;
        // For trades the verdict's previous value is the expected amount, dated with the trade
        // itself. It therefore has 8 decimals, and the columns must be declared with that scale.
        v.previous = qint64(expected);
        v.previousDate = t.date;
        if (expected > 0) {
            const qint64 change
                = roundedQuotient((__int128(t.amount) - expected) * 10000, expected);
            v.change = change;
            const qint64 magnitude = change < 0 ? -change : change;
            // The excess limit matters only once the tolerance is passed; it then decides between
            // level 1 and level 2.
            if (magnitude > params.tolerance)
                addRule(v, QStringLiteral("金额不符 ") + percentText(change),
                        magnitude > params.excess ? 2 : 1);
        }
    }
    if (t.applicationDay && t.day < *t.applicationDay)
        addRule(v, QStringLiteral("确认日期早于申请日期"), 1);
    if (t.type == 2 && t.shares && t.quantity > *t.shares)
        addRule(v, QStringLiteral("赎回超过份额余额"), 1);
    return v;
}

std::vector<FieldDef> verdictFields(int previousScale)
{
    // The order and number of these columns must match what appendVerdict writes, including its
    // five nulls for a missing verdict.
    return {decimalField("en_sqz", previousScale), dateTimeField("d_sqzrq"),
            decimalField("en_bdl", 2), textField("vc_jcjg", 400), intField("l_jcjb")};
}

std::vector<FieldDef> checkValueFields(int previousScale)
{
    // The two limits follow the verdict columns. appendVerdict does not write them, so whoever
    // fills such a row appends them afterwards.
    std::vector<FieldDef> f = verdictFields(previousScale);
    f.push_back(decimalField("en_jgfd", 2));
    f.push_back(decimalField("en_cxfd", 2));
    return f;
}

void appendVerdict(RowBatch &batch, const std::optional<Verdict> &verdict)
{
    // No verdict means the record was not judged, and even text and level are null. A judged
    // record without findings still gets both.
    if (!verdict) {
        for (int i = 0; i < 5; ++i)
            batch.appendNull();
        return;
    }
    // Value and date are written or left null together, so a row cannot carry a date without its
    // value.
    if (verdict->previous) {
        batch.appendNumber(*verdict->previous);
        batch.appendText(std::string_view(verdict->previousDate.data(), 10));
    } else {
        batch.appendNull();
        batch.appendNull();
    }
    if (verdict->change)
        batch.appendNumber(*verdict->change);
    else
        batch.appendNull();
    const QByteArray text = verdict->text.toUtf8();
    batch.appendText(std::string_view(text.constData(), size_t(text.size())));
    batch.appendNumber(verdict->level);
}

// Sorts the points, then gives each its run and each account set and security its half-open range
// of positions. Must run after the last point is added, since before() relies on both the order
// and the ranges.
void ListFacts::Series::index()
{
    std::sort(points.begin(), points.end(), [](const Point &a, const Point &b) {
        return std::tie(a.accountSet, a.security, a.day, a.id)
               < std::tie(b.accountSet, b.security, b.day, b.id);
    });
    ranges.clear();
    for (size_t i = 0; i < points.size(); ++i) {
        Point &p = points[i];
        const bool continues = i > 0 && points[i - 1].accountSet == p.accountSet
                               && points[i - 1].security == p.security;
        // The run is the count of equal values in a row ending at this point: 5, 5, 7, 7, 7 gives
        // 1, 2, 1, 2, 3. A new security or account set starts again at 1.
        p.run = continues && points[i - 1].value == p.value ? points[i - 1].run + 1 : 1;
        // Day 0 is a filler that lets DayKey serve as a key for the whole series.
        auto &range = ranges[DayKey{p.accountSet, p.security, 0}];
        if (!continues)
            range.first = i;
        range.second = i + 1;
    }
}

// Finds the latest point strictly before the day, or null when there is none. Of several points on
// that earlier day the one with the highest id is taken. The pointer refers into points and lasts
// until that is changed.
const ListFacts::Point *ListFacts::Series::before(qint64 accountSet, qint64 security, int day) const
{
    const auto it = ranges.find(DayKey{accountSet, security, 0});
    if (it == ranges.end())
        return nullptr;
    const auto first = points.begin() + qsizetype(it->second.first);
    const auto last = points.begin() + qsizetype(it->second.second);
    const auto at
        = std::lower_bound(first, last, day, [](const Point &p, int d) { return p.day < d; });
    return at == first ? nullptr : &*(at - 1);
}

// Reads history without a lower bound, because the value before a listed record can be arbitrarily
// old; begin limits only the same-day comparison. Points are added without clearing, so load an
// object once.
bool ListFacts::loadNav(SqliteDb &db, const QString &accountSetsJson, const QString &begin,
                        const QString &end)
{
    {
        SqliteQuery q = db.query("SELECT l_ztbh, l_zqnm, d_hqrq, en_spj FROM valuation_prices "
                                 "WHERE l_ztbh IN (SELECT value FROM json_each(?1)) "
                                 "AND d_hqrq < ?2");
        q.bind(1, accountSetsJson).bind(2, end);
        while (q.next()) {
            const std::string_view date = q.utf8(2);
            const auto day = dayNumber(date);
            if (day)
                m_prices.points.push_back(
                    {q.int64(0), q.int64(1), *day, 0, q.int64(3), 0, dateBytes(date)});
        }
    }
    // Every record of the account sets up to `end`: the confirmed ones before it are values
    // before the listed ones; those in the range are the day's other records.
    std::vector<std::pair<DayKey, std::pair<qint64, int>>> inRange;
    {
        SqliteQuery q = db.query("SELECT l_ztbh, l_zqnm, d_hqrq, en_xnjz, l_qrzt, l_id FROM tavrel "
                                 "WHERE l_ztbh IN (SELECT value FROM json_each(?1)) "
                                 "AND d_hqrq <= ?3 AND l_zqnm IS NOT NULL");
        q.bind(1, accountSetsJson).bind(3, end);
        const QByteArray beginBytes = begin.toUtf8();
        const std::string_view first(beginBytes.constData(), size_t(beginBytes.size()));
        const QByteArray endBytes = end.toUtf8();
        const std::string_view lastDay(endBytes.constData(), size_t(endBytes.size()));
        while (q.next()) {
            const std::string_view date = q.utf8(2);
            const auto day = dayNumber(date);
            if (!day)
                continue;
            const int state = int(q.int64(4));
            // Dates compare correctly as text because year, month and day run from the largest
            // part to the smallest. A value on the last day cannot precede a listed record, so it
            // is left out here.
            if (state == 2 && date < lastDay)
                m_confirmed.points.push_back(
                    {q.int64(0), q.int64(1), *day, q.int64(5), q.int64(3), 0, dateBytes(date)});
            if (date >= first)
                inRange.push_back({DayKey{q.int64(0), q.int64(1), *day}, {q.int64(3), state}});
        }
    }
    // A failed read ends the loops just as the last row does, so the error is checked before
    // anything is built on partial data.
    if (db.hasError())
        return false;
    m_prices.index();
    m_confirmed.index();
    // A day's lowest and highest value of its pending and confirmed records (states 1 and 2),
    // kept only for the days of more than one record: a record disagrees with another when
    // either differs from its value (its own value, when it counts, differs from neither).
    std::sort(inRange.begin(), inRange.end(), [](const auto &a, const auto &b) {
        return std::tie(a.first.accountSet, a.first.security, a.first.day)
               < std::tie(b.first.accountSet, b.first.security, b.first.day);
    });
    // Walks one day's group at a time, i at its start and j past its end. Pending 100 and
    // confirmed 105 store (100, 105), so both records conflict; two records of 100 store (100,
    // 100) and neither does.
    for (size_t i = 0; i < inRange.size();) {
        size_t j = i;
        std::optional<std::pair<qint64, qint64>> range;
        for (; j < inRange.size() && inRange[j].first == inRange[i].first; ++j) {
            const auto [value, state] = inRange[j].second;
            if (state != 1 && state != 2)
                continue;
            range = range ? std::pair{std::min(range->first, value), std::max(range->second, value)}
                          : std::pair{value, value};
        }
        // The group size includes records in other states: such a record adds nothing to the range
        // but is still compared with those that count.
        if (j - i > 1 && range)
            m_dayValues.emplace(inRange[i].first, *range);
        i = j;
    }
    return true;
}

bool ListFacts::loadTradeNavs(SqliteDb &db, const QString &accountSetsJson, const QString &begin,
                              const QString &end)
{
    {
        SqliteQuery q = db.query("SELECT l_ztbh, l_zqnm, d_hqrq, en_xnjz FROM tavrel "
                                 "WHERE l_ztbh IN (SELECT value FROM json_each(?1)) "
                                 "AND d_hqrq BETWEEN ?2 AND ?3 AND l_qrzt = 2 "
                                 "AND l_zqnm IS NOT NULL ORDER BY l_id");
        q.bind(1, accountSetsJson).bind(2, begin).bind(3, end);
        // Rows arrive by rising id and each overwrites the one before, so the latest confirmed
        // record of a day remains.
        while (q.next()) {
            if (const auto day = dayNumber(q.utf8(2)))
                m_tradeNavs[DayKey{q.int64(0), q.int64(1), *day}] = q.int64(3);
        }
    }
    {
        SqliteQuery q = db.query("SELECT l_ztbh, l_zqnm, d_hqrq, en_spj FROM valuation_prices "
                                 "WHERE l_ztbh IN (SELECT value FROM json_each(?1)) "
                                 "AND d_hqrq BETWEEN ?2 AND ?3");
        q.bind(1, accountSetsJson).bind(2, begin).bind(3, end);
        // Prices are loaded second so that they replace a confirmed record of the same day.
        // Swapping the two blocks would reverse the precedence and disagree with tradeNavOf.
        while (q.next()) {
            if (const auto day = dayNumber(q.utf8(2)))
                m_tradeNavs[DayKey{q.int64(0), q.int64(1), *day}] = q.int64(3);
        }
    }
    return !db.hasError();
}

NavFacts ListFacts::navFacts(qint64 accountSet, qint64 security, int day, qint64 value) const
{
    NavFacts f;
    const Point *p = m_prices.before(accountSet, security, day);
    // Confirmed records are used only if the security has no earlier price at all; an old price
    // still wins over a newer confirmed record.
    if (!p)
        p = m_confirmed.before(accountSet, security, day);
    if (p) {
        f.previous = p->value;
        f.previousDate = p->date;
        f.previousDay = p->day;
        f.run = p->run;
    }
    const auto it = m_dayValues.find(DayKey{accountSet, security, day});
    // The stored pair is the lowest and highest value of the day, so agreeing with both means
    // agreeing with every counted record.
    f.conflict
        = it != m_dayValues.end() && (it->second.first != value || it->second.second != value);
    return f;
}

std::optional<qint64> ListFacts::tradeNav(qint64 accountSet, qint64 security, int day) const
{
    const auto it = m_tradeNavs.find(DayKey{accountSet, security, day});
    if (it == m_tradeNavs.end())
        return std::nullopt;
    return it->second;
}

// Gathers for one record what navFacts takes from memory. nullopt means the database failed; a
// record without a security gets empty facts, not an error.
std::optional<NavFacts> navFactsOf(SqliteDb &db, qint64 accountSet, std::optional<qint64> security,
                                   const QString &date, qint64 value,
                                   std::optional<qint64> excludeId, const Params &params)
{
    NavFacts f;
    if (!security)
        return f;
    // staleCount rows are enough to decide whether the run reaches it, and one is needed for the
    // previous value. The lower bound also keeps a negative count out of LIMIT, which SQLite would
    // read as no limit.
    const qint64 wanted = std::max<qint64>(params.staleCount, 1);
    // The latest values before the date: the valuation prices, else the confirmed records.
    const char *const sources[] = {
        "SELECT d_hqrq, en_spj FROM valuation_prices WHERE l_ztbh = ?1 AND l_zqnm = ?2 "
        "AND d_hqrq < ?3 ORDER BY d_hqrq DESC LIMIT ?4",
        "SELECT d_hqrq, en_xnjz FROM tavrel WHERE l_ztbh = ?1 AND l_zqnm = ?2 AND d_hqrq < ?3 "
        "AND l_qrzt = 2 ORDER BY d_hqrq DESC, l_id DESC LIMIT ?4",
    };
    for (const char *sql : sources) {
        SqliteQuery q = db.query(sql);
        q.bind(1, accountSet).bind(2, *security).bind(3, date).bind(4, wanted);
        bool runGoing = true;
        while (q.next()) {
            const qint64 v = q.int64(1);
            if (!f.previous) {
                const std::string_view d = q.utf8(0);
                const auto day = dayNumber(d);
                if (!day)
                    continue;
                f.previous = v;
                f.previousDate = dateBytes(d);
                f.previousDay = *day;
            }
            // Rows come newest first, and the run stays ended after the first different value: 7,
            // 7, 5, 7 counts 2.
            runGoing = runGoing && v == *f.previous;
            if (runGoing)
                ++f.run;
        }
        if (db.hasError())
            return std::nullopt;
        if (f.previous)
            break;
    }
    SqliteQuery q = db.query("SELECT 1 FROM tavrel WHERE l_ztbh = ?1 AND d_hqrq = ?3 "
                             "AND l_zqnm = ?2 AND l_qrzt IN (1, 2) AND en_xnjz <> ?4 "
                             "AND l_id IS NOT ?5 LIMIT 1");
    q.bind(1, accountSet).bind(2, *security).bind(3, date).bind(4, value);
    // Leaving parameter 5 unbound makes it NULL, and "l_id IS NOT NULL" then excludes no stored
    // record. Binding the id keeps a record from being compared with its own stored value.
    if (excludeId)
        q.bind(5, *excludeId);
    f.conflict = q.next();
    if (db.hasError())
        return std::nullopt;
    return f;
}

// The result tells whether the lookup worked, not whether a NAV exists: true with an empty nav
// means none was found, false means the database failed.
bool tradeNavOf(SqliteDb &db, qint64 accountSet, std::optional<qint64> security,
                const QString &date, std::optional<qint64> &nav)
{
    nav.reset();
    if (!security)
        return true;
    const char *const sources[] = {
        "SELECT en_spj FROM valuation_prices WHERE l_ztbh = ?1 AND l_zqnm = ?2 AND d_hqrq = ?3",
        "SELECT en_xnjz FROM tavrel WHERE l_ztbh = ?1 AND d_hqrq = ?3 AND l_zqnm = ?2 "
        "AND l_qrzt = 2 ORDER BY l_id DESC LIMIT 1",
    };
    for (const char *sql : sources) {
        SqliteQuery q = db.query(sql);
        q.bind(1, accountSet).bind(2, *security).bind(3, date);
        if (q.next()) {
            nav = q.int64(0);
            return true;
        }
        // No row can mean either no match or a failure, so the error is checked before falling
        // back to the next source.
        if (db.hasError())
            return false;
    }
    return true;
}

} // namespace checks
