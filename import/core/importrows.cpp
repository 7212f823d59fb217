/*
 * Turns the data rows of a sheet into records ready for import, or into rows that say why they are
 * not. Each row below the header goes through a judge that reads the mapped cells, resolves
 * account set and security, checks rights and required values, and builds a key and a comparison
 * text. The caller loop then sets aside rows imported before and uses the key to find duplicates,
 * first within the file and then among stored records. Rows still ready at the end are the ones
 * written to JSON.
 */
#include "importrows.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <vector>

namespace {

// An error cell counts as content even when it has no text, so such a row is judged and not
// silently dropped.
bool emptyRow(const TImportSheet &sheet, int row)
{
    for (int c = 0; c < sheet.rowWidth(row); ++c)
        if (!sheet.cell(row, c).text.trimmed().isEmpty()
            || sheet.cell(row, c).kind == CellKind::Error)
            return false;
    return true;
}

/** Whether a row's texts, trimmed, are those of the header (the header repeated inside the
    data); compared where they lie. */
bool repeatsHeader(const TImportSheet &sheet, int row, const QStringList &header)
{
    // The header list has one entry per column up to the row's last, so a different width already
    // rules out a repeat.
    if (sheet.rowWidth(row) != header.size())
        return false;
    for (int c = 0; c < int(header.size()); ++c)
        if (sheet.cell(row, c).text.trimmed() != header[c])
            return false;
    return true;
}

// Maps the digit or the word to the number that goes into the record. 0 stands for an unknown
// type, which the judge turns into an error.
int tradeTypeOf(const QString &text)
{
    if (text == u"1" || text == u"申购" || text == u"认购")
        return 1;
    if (text == u"2" || text == u"赎回")
        return 2;
    if (text == u"3" || text == u"分红" || text == u"红利再投资")
        return 3;
    return 0;
}

/** Judges one row; the state stays Ready when every value reads. */
class RowJudge
{
public:
    RowJudge(const TImportSheet &sheet, const TColumnMapping &mapping, TImportKind kind,
             const TImportLookups &lookups)
        : m_sheet(sheet), m_mapping(mapping), m_kind(kind), m_lookups(lookups)
    {
        // The mapped columns' fields are found once, not for every row; a row is read from
        // its first column on, so that the first value that does not read is the one told.
        for (auto it = mapping.columns.cbegin(); it != mapping.columns.cend(); ++it)
            if (const TImportField *f = importField(kind, it.value()))
                m_fields.emplace_back(it.key(), f);
        std::sort(m_fields.begin(), m_fields.end(),
                  [](const auto &a, const auto &b) { return a.first < b.first; });
    }

    // NOLINTNEXTLINE(readability-function-size): every field's rule, in the record's order
    TImportRow judge(int r, int headerWidth) const
    {
        TImportRow row;
        row.sheet = m_sheet.name();
        row.line = m_sheet.line(r);
        // Marks the row and returns a copy of it as filled so far. Sheet and line are set
        // beforehand because the caller needs them for the imported check even on rows that fail.
        const auto fail = [&row](const QString &why) {
            row.state = TImportRowState::Error;
            row.reason = why;
            return row;
        };
        // In a fixed-width sheet an extra or missing field would shift later values under the
        // wrong header. With 5 header fields, a row of 6 is refused before any value is read.
        if (m_sheet.fixedWidth() && m_sheet.rowWidth(r) != headerWidth && m_sheet.rowWidth(r) > 0)
            return fail(QStringLiteral("本行有 %1 个字段，表头有 %2 个")
                            .arg(m_sheet.rowWidth(r))
                            .arg(headerWidth));
        // Holds only fields that gave a value, so later an absent entry and an unmapped column
        // look the same: empty text. If two columns map to one field, the rightmost value stays.
        QHash<QString, QString> texts;
        for (const auto &[column, f] : m_fields) {
            const TImportCell cell = m_sheet.cell(r, column);
            TFieldValue v;
            if (f->type == TImportFieldType::Number)
                v = readNumber(cell);
            else if (f->type == TImportFieldType::Date)
                v = readDate(cell, m_sheet.date1904(), m_mapping.order);
            else
                v = readText(cell);
            if (v.state == TFieldValue::Invalid)
                return fail(QStringLiteral("%1：%2").arg(f->title, v.reason));
            if (v.state == TFieldValue::Value)
                texts.insert(f->name, v.text);
        }
        // Has to be built exactly like the keys of lookups.funds, tab included. It is set on the
        // row before the resolution below, so a row failing for want of an account set still
        // carries the fund to resolve.
        const QString fund = texts.value(QStringLiteral("vc_wbjjzh")) + u'\t'
                             + texts.value(QStringLiteral("vc_wbjjdm"));
        row.fund = fund;
        const auto resolved = m_lookups.funds.constFind(fund);
        const bool hasFund = resolved != m_lookups.funds.cend();

        qint64 accountSet = 0, security = 0;
        const QString setText = texts.value(QStringLiteral("l_ztbh"));
        // A code in the file takes precedence over the fund's resolution. One that is not known
        // fails the row even if the fund could be resolved, so a mistyped code is not replaced
        // unnoticed.
        if (!setText.isEmpty()) {
            const auto it = m_lookups.accountSets.constFind(setText);
            if (it == m_lookups.accountSets.cend())
                return fail(QStringLiteral("账套“%1”不存在").arg(setText));
            accountSet = *it;
        } else if (hasFund) {
            accountSet = resolved->first;
        } else {
            return fail(
                QStringLiteral("不知道本行属于哪个账套：请为外部基金账号和代码选择账套和证券"));
        }
        // Tested after both ways of finding the account set, so one that came from the fund's
        // resolution needs the right as well.
        if (!m_lookups.editable.contains(accountSet))
            return fail(QStringLiteral("您没有账套 %1 的修改权限").arg(accountSet));
        const QString code = texts.value(QStringLiteral("vc_zqdm"));
        if (!code.isEmpty()) {
            const auto it = m_lookups.securities.constFind(code);
            if (it == m_lookups.securities.cend())
                return fail(QStringLiteral("证券“%1”不存在").arg(code));
            security = *it;
        } else if (hasFund) {
            security = resolved->second;
        } else {
            return fail(
                QStringLiteral("不知道本行是哪只证券：请为外部基金账号和代码选择账套和证券"));
        }
        // The record carries the resolved numbers, not the texts of the file: a code that resolves
        // to account set 7 is written as l_ztbh "7", and the security goes under l_zqnm in place
        // of vc_zqdm.
        row.values = {{QStringLiteral("l_ztbh"), QString::number(accountSet)},
                      {QStringLiteral("l_zqnm"), QString::number(security)}};
        QString tradeType;
        // Walks the field table and not the file's columns, so values come in the same order for
        // every row whatever the layout. The comparison text below depends on that.
        for (const TImportField &f : importFields(m_kind)) {
            if (f.type == TImportFieldType::AccountSet || f.type == TImportFieldType::Security)
                continue;
            QString text = texts.value(f.name);
            if (text.isEmpty()) {
                // A required field that has no column at all ends here too, and so fails each row
                // that gets this far.
                if (f.required)
                    return fail(QStringLiteral("%1不能为空").arg(f.title));
                continue;
            }
            if (f.type == TImportFieldType::TradeType) {
                const int type = tradeTypeOf(text);
                if (!type)
                    return fail(QStringLiteral("交易类型“%1”应为申购、赎回或分红").arg(text));
                text = tradeType = QString::number(type);
            }
            // A test on text, so it depends on the form in which readNumber writes zero and
            // negative numbers.
            if (f.name == u"en_xnjz" && (text.startsWith(u'-') || text == u"0"))
                return fail(QStringLiteral("虚拟净值应大于零"));
            row.values.append({f.name, text});
        }
        // The kind's main date is a required field, so it is present once the loop has passed.
        const QString date = row.value(m_kind == TImportKind::Tavrel ? QStringLiteral("d_hqrq")
                                                                     : QStringLiteral("d_qrrq"));
        row.key = duplicateKey(m_kind, accountSet, security, date, tradeType);
        // Joins the values as "l_ztbh=7;l_zqnm=31;" and so on; two rows with the same key are
        // called equal when these texts match.
        for (const auto &[name, text] : row.values)
            row.compared += name + u'=' + text + u';';
        return row;
    }

private:
    const TImportSheet &m_sheet;
    const TColumnMapping &m_mapping;
    TImportKind m_kind;
    const TImportLookups &m_lookups;
    std::vector<std::pair<int, const TImportField *>> m_fields;
};

} // namespace

// Gives empty text for a field that is not among the values.
QString TImportRow::value(const QString &field) const
{
    for (const auto &[name, text] : values)
        if (name == field)
            return text;
    return {};
}

QString importedLineKey(const QString &sheet, int line)
{
    return sheet + u'\n' + QString::number(line);
}

QString duplicateKey(TImportKind kind, qint64 accountSet, qint64 security, const QString &date,
                     const QString &tradeType)
{
    // Account set 7 and security 31 give "7|31|" and the date. Trades add their type, so a
    // purchase and a redemption on the same day do not collide. Keys of lookups.stored must have
    // this same form to be found.
    QString key = QString::number(accountSet) + u'|' + QString::number(security) + u'|' + date;
    if (kind == TImportKind::Wbjysj)
        key += u'|' + tradeType;
    return key;
}

QList<TImportRow> buildImportRows(const TImportSheet &sheet, const TColumnMapping &mapping,
                                  TImportKind kind, const TImportLookups &lookups)
{
    QList<TImportRow> rows;
    if (mapping.headerRow < 0 || mapping.headerRow >= sheet.rowCount())
        return rows;
    const QStringList header = headerTexts(sheet, mapping.headerRow);
    const RowJudge judge(sheet, mapping, kind, lookups);
    // Index in the result of the first ready row with each key.
    QHash<QString, qsizetype> firstOfKey;
    for (int r = mapping.headerRow + 1; r < sheet.rowCount(); ++r) {
        if (emptyRow(sheet, r) || repeatsHeader(sheet, r, header))
            continue;
        TImportRow row = judge.judge(r, int(header.size()));
        // Comes before the duplicate checks and replaces the judge's outcome, errors included, so
        // a repeated import of a file does not show old rows as faulty.
        if (!lookups.imported.isEmpty()
            && lookups.imported.contains(importedLineKey(row.sheet, row.line))) {
            row.state = TImportRowState::AlreadyImported;
            row.reason = QStringLiteral("本文件的这一行已导入过");
        } else if (row.state == TImportRowState::Ready) {
            // Only rows without an error get here, since a row that failed has no key.
            const auto first = firstOfKey.constFind(row.key);
            const auto storedIt = lookups.stored.constFind(row.key);
            if (first != firstOfKey.cend()) {
                // Refers to the first row of the key, so with three equal rows both the second and
                // the third point to the first.
                const TImportRow &earlier = rows.at(*first);
                row.state = TImportRowState::Duplicate;
                row.reason
                    = QStringLiteral("与第 %1 行重复（%2）")
                          .arg(earlier.line)
                          .arg(earlier.compared == row.compared ? QStringLiteral("数值相同")
                                                                : QStringLiteral("数值不同"));
            } else if (storedIt != lookups.stored.cend()) {
                row.state = TImportRowState::Duplicate;
                // The stored text need not cover the whole record; it counts as equal when it
                // occurs as one unbroken run in the row's text, as "en_xnjz=1.05;" does in
                // "l_zqnm=31;en_xnjz=1.05;".
                row.reason = QStringLiteral("已有同一账套、证券和日期的记录（%1）")
                                 .arg(storedIt->isEmpty() || row.compared.contains(*storedIt)
                                          ? QStringLiteral("数值相同")
                                          : QStringLiteral("数值不同"));
            } else {
                // The size before the append below is the index this row will get. Duplicates are
                // not entered, so the key keeps pointing to a row that will be imported.
                firstOfKey.insert(row.key, rows.size());
            }
        }
        rows.append(std::move(row));
    }
    return rows;
}

QString importRowsJson(const QList<TImportRow> &rows)
{
    QJsonArray array;
    for (const TImportRow &row : rows) {
        if (row.state != TImportRowState::Ready)
            continue;
        QJsonObject o;
        for (const auto &[name, text] : row.values)
            o.insert(name, text);
        // Sheet and line are the same pair that importedLineKey joins. Values are sent as JSON
        // strings, the line as a number.
        o.insert(QStringLiteral("vc_sheet"), row.sheet);
        o.insert(QStringLiteral("l_line"), row.line);
        array.append(o);
    }
    return QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact));
}
