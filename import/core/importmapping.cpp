/*
 * Decides which column of a sheet feeds which record field. Each record kind has a fixed field
 * table, and a row's header texts are normalised and looked up in it to propose a mapping; the
 * header row itself is found by proposing a mapping for the leading rows and keeping the best one.
 * A mapping can also be written to JSON keyed by header text and later applied to another header
 * row, where it holds completely or yields no columns. The tables are built once and shared by
 * reference, so pointers to their fields can be kept.
 */
#include "importmapping.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace {

using T = TImportFieldType;

// Both kinds start with these three fields and differ only in the date. Account set and security
// are marked required, yet buildImportRows does not report them as empty: it can take them from
// the external fund's resolution instead.
QList<TImportField> commonHead(const QString &dateName, const QString &dateTitle,
                               const QStringList &dateAliases)
{
    return {
        {QStringLiteral("l_ztbh"),
         QStringLiteral("账套编号"),
         T::AccountSet,
         true,
         {QStringLiteral("账套"), QStringLiteral("账套代码"), QStringLiteral("账套号")}},
        {dateName, dateTitle, T::Date, true, dateAliases},
        {QStringLiteral("vc_zqdm"),
         QStringLiteral("证券代码"),
         T::Security,
         true,
         {QStringLiteral("证券"), QStringLiteral("产品代码")}},
    };
}

// None of these is required. vc_wbjjzh and vc_wbjjdm matter beyond the record itself, since the
// row judge joins them into the fund key that stands in for a missing account set or security.
QList<TImportField> externalFields()
{
    return {
        {QStringLiteral("vc_wbjjzh"),
         QStringLiteral("外部基金账号"),
         T::Text,
         false,
         {QStringLiteral("基金账号"), QStringLiteral("交易账号"), QStringLiteral("账号")}},
        {QStringLiteral("vc_wbkhmc"),
         QStringLiteral("外部客户名称"),
         T::Text,
         false,
         {QStringLiteral("客户名称"), QStringLiteral("投资者名称"), QStringLiteral("客户")}},
        {QStringLiteral("vc_wbjjdm"),
         QStringLiteral("外部基金代码"),
         T::Text,
         false,
         {QStringLiteral("基金代码")}},
        {QStringLiteral("vc_wbjjmc"),
         QStringLiteral("外部基金名称"),
         T::Text,
         false,
         {QStringLiteral("基金名称"), QStringLiteral("基金简称")}},
    };
}

/** A header as compared: without blanks, brackets' contents ("金额(元)"), case and width. */
QString comparable(const QString &header)
{
    QString out;
    int depth = 0;
    for (QChar c : header) {
        // Full-width forms sit at a constant distance from ASCII, so one subtraction folds them:
        // U+FF08, the wide opening bracket, becomes 0xFF08 - 0xFF01 + 0x21 = 0x28, the plain one.
        // This must come before the bracket tests so that both widths count.
        char16_t u = c.unicode();
        if (u >= 0xFF01 && u <= 0xFF5E)
            u = char16_t(u - 0xFF01 + 0x21);
        // Depth allows nested brackets, and round and square ones are not told apart. An opening
        // bracket that is never closed drops the rest of the header, while a closing one at depth
        // 0 is kept as an ordinary character.
        if (u == u'(' || u == u'[')
            ++depth;
        else if ((u == u')' || u == u']') && depth > 0)
            --depth;
        else if (depth == 0 && !QChar(u).isSpace() && u != u'*' && u != u':' && u != 0x3000)
            out.append(QChar(u).toLower());
    }
    return out;
}

/** The field a header names, or empty. */
QString fieldOfHeader(const QString &header, TImportKind kind)
{
    // A header that is blank or stands wholly in brackets compares as empty and names no field.
    const QString h = comparable(header);
    if (h.isEmpty())
        return {};
    // The first field in table order that matches wins, so an alias shared by two fields of one
    // kind would only ever reach the earlier one. The same word may differ between kinds: "份额"
    // names en_feye for Tavrel but l_sl for Wbjysj.
    for (const TImportField &f : importFields(kind)) {
        // The name is compared as it stands against lower-cased text, so field names in the tables
        // must be lower case to be found.
        if (h == comparable(f.title) || h == f.name)
            return f.name;
        for (const QString &a : f.aliases)
            if (h == comparable(a))
                return f.name;
    }
    return {};
}

} // namespace

const QList<TImportField> &importFields(TImportKind kind)
{
    // The order of the appends is also the order in which the row judge checks fields and writes a
    // record's values.
    static const QList<TImportField> tavrel = [] {
        QList<TImportField> f = commonHead(
            QStringLiteral("d_hqrq"), QStringLiteral("行情日期"),
            {QStringLiteral("净值日期"), QStringLiteral("估值日期"), QStringLiteral("日期")});
        f.append({QStringLiteral("en_xnjz"),
                  QStringLiteral("虚拟净值"),
                  T::Number,
                  true,
                  {QStringLiteral("单位净值"), QStringLiteral("净值"), QStringLiteral("NAV")}});
        f.append(
            {QStringLiteral("en_feye"),
             QStringLiteral("份额余额"),
             T::Number,
             false,
             {QStringLiteral("份额"), QStringLiteral("持有份额"), QStringLiteral("基金份额")}});
        f.append(externalFields());
        return f;
    }();
    static const QList<TImportField> wbjysj = [] {
        QList<TImportField> f
            = commonHead(QStringLiteral("d_qrrq"), QStringLiteral("确认日期"),
                         {QStringLiteral("交易确认日期"), QStringLiteral("日期")});
        f.append({QStringLiteral("l_jylx"),
                  QStringLiteral("交易类型"),
                  T::TradeType,
                  true,
                  {QStringLiteral("业务类型"), QStringLiteral("业务名称")}});
        f.append({QStringLiteral("en_je"),
                  QStringLiteral("金额"),
                  T::Number,
                  true,
                  {QStringLiteral("确认金额"), QStringLiteral("交易金额")}});
        f.append(
            {QStringLiteral("l_sl"),
             QStringLiteral("数量"),
             T::Number,
             true,
             {QStringLiteral("确认份额"), QStringLiteral("确认数量"), QStringLiteral("份额")}});
        f.append({QStringLiteral("d_sqrq"),
                  QStringLiteral("申请日期"),
                  T::Date,
                  false,
                  {QStringLiteral("交易申请日期")}});
        f.append({QStringLiteral("en_yjbc"), QStringLiteral("业绩报酬"), T::Number, false, {}});
        f.append({QStringLiteral("en_feye"),
                  QStringLiteral("份额余额"),
                  T::Number,
                  false,
                  {QStringLiteral("持有份额")}});
        f.append(externalFields());
        return f;
    }();
    return kind == TImportKind::Tavrel ? tavrel : wbjysj;
}

// The pointer leads into the static table and stays valid for the rest of the run.
const TImportField *importField(TImportKind kind, const QString &name)
{
    for (const TImportField &f : importFields(kind))
        if (f.name == name)
            return &f;
    return nullptr;
}

QStringList headerTexts(const TImportSheet &sheet, int row)
{
    QStringList out;
    // rowWidth does not check its row, so the range has to be tested first.
    if (row < 0 || row >= sheet.rowCount())
        return out;
    // A column without a cell gives an empty text, which keeps list index and column number equal.
    for (int c = 0; c < sheet.rowWidth(row); ++c)
        out.append(sheet.cell(row, c).text.toString().trimmed());
    return out;
}

int detectHeaderRow(const TImportSheet &sheet, TImportKind kind)
{
    // Starting the count at 1 demands at least two fields, so a title line that happens to match
    // one is passed over. The strict comparison keeps the earliest row on a tie.
    int best = -1, bestCount = 1;
    for (int row = 0; row < std::min(sheet.rowCount(), 30); ++row) {
        const TColumnMapping m = proposeMapping(sheet, row, kind);
        if (m.columns.size() > bestCount) {
            best = row;
            bestCount = int(m.columns.size());
        }
    }
    return best;
}

TColumnMapping proposeMapping(const TImportSheet &sheet, int headerRow, TImportKind kind)
{
    TColumnMapping m;
    m.headerRow = headerRow;
    const QStringList headers = headerTexts(sheet, headerRow);
    QStringList taken;
    for (int c = 0; c < headers.size(); ++c) {
        const QString field = fieldOfHeader(headers[c], kind);
        // When two columns name the same field the leftmost keeps it and the other stays unmapped.
        if (!field.isEmpty() && !taken.contains(field)) {
            m.columns.insert(c, field);
            taken.append(field);
        }
    }
    return m;
}

QString mappingToJson(const QStringList &headers, const TColumnMapping &mapping)
{
    QJsonObject columns;
    // Headers are the keys, so a column without a header text cannot be saved and is left out.
    for (auto it = mapping.columns.cbegin(); it != mapping.columns.cend(); ++it)
        if (it.key() < headers.size() && !headers[it.key()].isEmpty())
            columns.insert(headers[it.key()], it.value());
    QJsonObject root{{QStringLiteral("columns"), columns}};
    if (mapping.order != DayMonthOrder::Unknown)
        root.insert(QStringLiteral("order"), mapping.order == DayMonthOrder::DayFirst
                                                 ? QStringLiteral("dmy")
                                                 : QStringLiteral("mdy"));
    return QString::fromUtf8(QJsonDocument(root).toJson(QJsonDocument::Compact));
}

TColumnMapping mappingFromJson(const QString &json, const QStringList &headers, int headerRow)
{
    TColumnMapping m;
    m.headerRow = headerRow;
    // Text that does not parse gives a null document whose object is empty, so bad JSON ends at
    // the check below.
    const QJsonDocument doc = QJsonDocument::fromJson(json.toUtf8());
    const QJsonObject columns = doc.object().value(QStringLiteral("columns")).toObject();
    if (!doc.isObject() || columns.isEmpty())
        return m;
    // Columns are collected apart from the result, so a header missing halfway returns a mapping
    // without columns, not a partial one.
    QHash<int, QString> found;
    for (auto it = columns.constBegin(); it != columns.constEnd(); ++it) {
        // The match is exact, unlike the normalised one in proposeMapping: a header saved as
        // "金额(元)" is not found in a row that has "金额". If the text occurs twice, the first column
        // is taken.
        const qsizetype at = headers.indexOf(it.key());
        if (at < 0 || !it.value().isString())
            return m;
        found.insert(int(at), it.value().toString());
    }
    m.columns = found;
    const QString order = doc.object().value(QStringLiteral("order")).toString();
    m.order = order == u"dmy"   ? DayMonthOrder::DayFirst
              : order == u"mdy" ? DayMonthOrder::MonthFirst
                                : DayMonthOrder::Unknown;
    return m;
}
