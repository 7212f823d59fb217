// Lists and single records of both kinds.

#include "recordrules.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <sqlite3.h>

#include <optional>

namespace records {

namespace {

QString likePattern(const QString &text)
{
    QString escaped;
    escaped.reserve(text.size() + 2);
    escaped.append(u'%');
    for (QChar c : text) {
        if (c == u'\\' || c == u'%' || c == u'_')
            escaped.append(u'\\');
        escaped.append(c);
    }
    escaped.append(u'%');
    return escaped;
}

QString jsonTexts(const QList<qint64> &ids)
{
    QJsonArray array;
    for (qint64 id : ids)
        array.append(QString::number(id));
    return QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact));
}

} // namespace

// NOLINTNEXTLINE(readability-function-size): each filter of the query panel is one bound condition
int listRecords(Backend &b, CallContext &call, const KindSql &sql)
{
    const ServiceParams &p = call.params;
    const auto chosen = parseIntegerList(p.text(QStringLiteral("FundID")));
    if (!chosen)
        return call.fail(QStringLiteral("参数 FundID 不是以逗号分隔的账套编号"));
    const QList<qint64> visible = b.visibleAccountSets(call.userId);
    QList<qint64> accountSets;
    for (qint64 id : *chosen) {
        if (visible.contains(id) && !accountSets.contains(id))
            accountSets.append(id);
    }

    QString begin = QStringLiteral("0000-01-01"), end = QStringLiteral("9999-12-31");
    for (auto [name, bound] : {std::pair{QStringLiteral("begindate"), &begin},
                               std::pair{QStringLiteral("enddate"), &end}}) {
        const QString text = p.trimmed(name);
        if (text.isEmpty())
            continue;
        const auto d = parseDate(text);
        if (!d)
            return call.fail(QStringLiteral("参数 %1 不是日期：%2").arg(name, text));
        *bound = d->toString(Qt::ISODate);
    }

    qint64 state = 0; // 0 all states
    const QString stateText = p.trimmed(QStringLiteral("l_qrzt"));
    if (!stateText.isEmpty()) {
        const auto v = parseInteger(stateText);
        if (!v || *v < 0 || *v > 3)
            return call.fail(QStringLiteral("参数 l_qrzt 应为 0、1、2 或 3"));
        state = *v;
    }

    // The search fields: a field name from the request only chooses which bound parameter
    // is set; it never reaches the SQL text.
    QString patterns[std::size(searchFields)];
    for (const char *fieldParam : {"cbbwb", "cbbzq"}) {
        const char *textParam = nullptr;
        const QString field = p.trimmed(QString::fromLatin1(fieldParam)).toUpper();
        int index = -1;
        for (size_t i = 0; i < std::size(searchFields); ++i) {
            if (qstrcmp(searchFields[i].fieldParam, fieldParam) != 0)
                continue;
            textParam = searchFields[i].textParam;
            if (field == QLatin1String(searchFields[i].column))
                index = int(i);
        }
        if (!field.isEmpty() && index < 0) {
            return call.fail(QStringLiteral("参数 %1 不是可查询的字段：%2")
                                 .arg(QString::fromLatin1(fieldParam), field));
        }
        const QString text = p.trimmed(QString::fromLatin1(textParam));
        if (text.isEmpty())
            continue;
        if (index < 0)
            return call.fail(QStringLiteral("参数 %1 缺失：未指定查询字段")
                                 .arg(QString::fromLatin1(fieldParam)));
        patterns[index] = likePattern(text);
        // The database refuses a longer pattern with an error of its own; the limit is told
        // here, before anything is read.
        const qsizetype bytes = patterns[index].toUtf8().size();
        const int limit = sqlite3_limit(b.db.handle(), SQLITE_LIMIT_LIKE_PATTERN_LENGTH, -1);
        if (bytes > limit) {
            return call.fail(QStringLiteral("参数 %1 的查询文本过长：最多 %2 字节（UTF-8，"
                                            "其中 %、_ 和 \\ 各算两个字节），现为 %3 字节")
                                 .arg(QString::fromLatin1(textParam))
                                 .arg(limit - 2)
                                 .arg(bytes - 2));
        }
    }

    // Makers: "-999" or nothing means no filter, "-99" the records without a maker.
    std::optional<QString> makers;
    bool withoutMaker = false;
    const QString makerText = p.trimmed(QStringLiteral("VC_MAKER"));
    if (!makerText.isEmpty() && makerText != QLatin1String("-999")) {
        const auto ids = parseIntegerList(makerText);
        if (!ids)
            return call.fail(QStringLiteral("参数 VC_MAKER 不是以逗号分隔的用户编号"));
        QList<qint64> users;
        for (qint64 id : *ids) {
            if (id == -99)
                withoutMaker = true;
            else if (id != -999)
                users.append(id);
        }
        makers = jsonTexts(users);
    }

    SqliteQuery q = b.db.query(sql.list.c_str());
    q.bind(1, jsonIntegers(accountSets)).bind(2, begin).bind(3, end);
    if (state != 0)
        q.bind(4, state);
    for (size_t i = 0; i < std::size(searchFields); ++i) {
        if (!patterns[i].isEmpty())
            q.bind(FirstSearchParameter + int(i), patterns[i]);
    }
    if (makers)
        q.bind(11, *makers);
    q.bind(12, withoutMaker ? 1 : 0);
    return b.answerRows(call, q, sql.fields);
}

int itemRecord(Backend &b, CallContext &call, const KindSql &sql)
{
    qint64 id = 0;
    if (requireId(call, id) < 0)
        return -1;
    const QString action = call.params.trimmed(QStringLiteral("Action"));
    if (!action.isEmpty() && action.compare(QLatin1String("View"), Qt::CaseInsensitive) != 0
        && action.compare(QLatin1String("Edit"), Qt::CaseInsensitive) != 0)
        return call.fail(QStringLiteral("参数 Action 应为 View 或 Edit"));
    const bool bothVersions = call.params.trimmed(QStringLiteral("Verify")) == QLatin1String("1");
    RecordState state;
    if (loadRecord(b, call, sql, id, state) < 0)
        return -1;
    SqliteQuery q = b.db.query(sql.item.c_str());
    q.bind(1, id).bind(2, bothVersions ? 1 : 0);
    return b.answerRows(call, q, sql.fields);
}

} // namespace records
