/*
 * Asks the business service for what an import needs and turns the answers into hashes and lists
 * keyed the way the row rules look them up. A method fills a Call with a method name and XML
 * parameters, then sends it through rowsOf when it needs records or callOf when only success
 * matters; both turn a negative return into a failure with a message. loadLookups also refills the
 * two choice lists the object keeps, while the other calls are const and depend only on their
 * arguments and the kind. An answer without a recordset counts as an empty one.
 */
#include "importservice.h"

#include "platform/core/booklist.h"
#include "platform/core/business.h"
#include "platform/core/businessresult.h"
#include "platform/core/datetimeutil.h"
#include "platform/core/xmloperator.h"

#include <QStringList>

namespace {

// One service call being put together. The parameters start as an empty root element, so a method
// without parameters needs only its name, as the fund map list does.
struct Call
{
    QString method;
    TXMLOperator params{QStringLiteral("<Params/>")};
};

// A negative return is the failure. The service's own message goes on to the user, and when it is
// empty a text naming the method stands in, so a failure never carries an empty text from here.
Result<TRecordsetPtr> rowsOf(const Call &call)
{
    QVariant answer;
    QString message;
    if (BussinessMethod(call.method, call.params.xml(), answer, message) < 0)
        return Result<TRecordsetPtr>::failure(
            message.isEmpty() ? QStringLiteral("调用 %1 失败").arg(call.method) : message);
    return readResultRecordSet(answer);
}

// The same call and failure rule as rowsOf, for methods whose answer is not needed.
Result<void> callOf(const Call &call)
{
    QVariant answer;
    QString message;
    if (BussinessMethod(call.method, call.params.xml(), answer, message) < 0)
        return Result<void>::failure(
            message.isEmpty() ? QStringLiteral("调用 %1 失败").arg(call.method) : message);
    return success();
}

/** A stored decimal as the field rules write a value read from a file: no trailing zeros. */
QString decimalText(const Variant &v)
{
    // Text that is no number, and a null, keep their own text instead of turning into 0.
    bool ok = false;
    const double d = v.toDouble(&ok);
    if (!ok || v.isNull())
        return v.toString();
    // Nine decimals with the zeros cut: 1.5 becomes "1.500000000", then "1.5". For 100 the zeros
    // go only as far as the point, which stops the loop, so "100." loses its point and keeps its
    // own zeros.
    QString t = QString::number(d, 'f', 9);
    while (t.endsWith(u'0'))
        t.chop(1);
    if (t.endsWith(u'.'))
        t.chop(1);
    // A tiny negative such as -0.0000000001 rounds to "-0.000000000" and is cut to "-0"; it has to
    // compare equal to a plain zero.
    return t == u"-0" ? QStringLiteral("0") : t;
}

} // namespace

// The name goes out as vc_kind, so imported lines and saved mappings are asked for by kind. Any
// kind but Tavrel gets the second name.
QString importKindName(TImportKind kind)
{
    return kind == TImportKind::Tavrel ? QStringLiteral("tavrel") : QStringLiteral("wbjysj");
}

Result<TImportLookups> TImportService::loadLookups()
{
    TImportLookups l;
    // Emptied first, so that a second load doesn't append to the choices of the first.
    m_editable.clear();
    m_securities.clear();
    Result<TBookList> books = TBookList::Load(QStringLiteral("用户账套"), 0);
    if (!books)
        return Result<TImportLookups>::failure(books.error());
    for (const TBookListEntry &b : books.value().entries()) {
        // A set is found by its number as text and, if it has one, by its code: a file may name it
        // either way.
        l.accountSets.insert(QString::number(b.id), b.id);
        if (!b.code.isEmpty())
            l.accountSets.insert(b.code, b.id);
        // Only sets with the edit right become choices for a resolution; the others stay known by
        // number and code.
        if (b.hasRight(AccountSetRight::Edit)) {
            l.editable.insert(b.id);
            m_editable.append({b.id, b.code, b.name});
        }
    }
    Call stocks{QStringLiteral("Stock_List")};
    stocks.params.SetElement(QStringLiteral("ZQLB"), Variant(QString()));
    stocks.params.SetElement(QStringLiteral("SCLB"), Variant(QString()));
    Result<TRecordsetPtr> s = rowsOf(stocks);
    if (!s)
        return Result<TImportLookups>::failure(s.error());
    if (const TRecordsetPtr &rs = s.value()) {
        const int id = rs->fieldIndex(u"l_zqnm");
        const int code = rs->fieldIndex(u"vc_zqdm");
        const int name = rs->fieldIndex(u"vc_zqjc");
        // Without the number or code column no security is read; without the name column they are
        // read with an empty name.
        for (int i = 0; id >= 0 && code >= 0 && i < rs->recordCount(); ++i) {
            const qint64 n = rs->valueAt(id, i).toString().toLongLong();
            const QString c = rs->valueAt(code, i).toString().trimmed();
            l.securities.insert(c, n);
            m_securities.append({n, c, name >= 0 ? rs->valueAt(name, i).toString() : QString()});
        }
    }
    Result<TRecordsetPtr> f = rowsOf({QStringLiteral("Sys_FundMapList")});
    if (!f)
        return Result<TImportLookups>::failure(f.error());
    if (const TRecordsetPtr &rs = f.value()) {
        // The key is account, tab, code, the form the dialog splits again with section(); its
        // value is the account set and the security.
        const int account = rs->fieldIndex(u"vc_wbjjzh");
        const int code = rs->fieldIndex(u"vc_wbjjdm");
        const int set = rs->fieldIndex(u"l_ztbh");
        const int security = rs->fieldIndex(u"l_zqnm");
        for (int i = 0; i < rs->recordCount(); ++i)
            l.funds.insert(rs->valueAt(account, i).toString() + u'\t'
                               + rs->valueAt(code, i).toString(),
                           {rs->valueAt(set, i).toString().toLongLong(),
                            rs->valueAt(security, i).toString().toLongLong()});
    }
    return l;
}

Result<QSet<QString>> TImportService::importedLines(const QString &sha256) const
{
    Call c{QStringLiteral("Sys_ImportedLines")};
    c.params.SetElement(QStringLiteral("vc_kind"), Variant(importKindName(m_kind)));
    c.params.SetElement(QStringLiteral("vc_sha256"), Variant(sha256));
    Result<TRecordsetPtr> r = rowsOf(c);
    if (!r)
        return Result<QSet<QString>>::failure(r.error());
    // Sheet and line together make the key, since the same line number can occur on several sheets
    // of a file.
    QSet<QString> lines;
    if (const TRecordsetPtr &rs = r.value()) {
        const int sheet = rs->fieldIndex(u"vc_sheet");
        const int line = rs->fieldIndex(u"l_line");
        for (int i = 0; i < rs->recordCount(); ++i)
            lines.insert(importedLineKey(rs->valueAt(sheet, i).toString(),
                                         rs->valueAt(line, i).toString().toInt()));
    }
    return lines;
}

Result<QHash<QString, QString>> TImportService::storedRecords(const QSet<qint64> &accountSets,
                                                              QDate from, QDate to) const
{
    QHash<QString, QString> stored;
    // Without an account set or a full date range there is nothing to ask for: an empty result,
    // not a failure, and no call.
    if (accountSets.isEmpty() || !from.isValid() || !to.isValid())
        return stored;
    QStringList ids;
    for (qint64 id : accountSets)
        ids.append(QString::number(id));
    ids.sort();
    const bool nav = m_kind == TImportKind::Tavrel;
    Call c{nav ? QStringLiteral("Tavrel_list") : QStringLiteral("Wbjysj_list")};
    c.params.SetElement(QStringLiteral("FundID"), Variant(ids.join(u',')));
    c.params.SetElement(QStringLiteral("begindate"), Variant(pzDateToStr(from)));
    c.params.SetElement(QStringLiteral("enddate"), Variant(pzDateToStr(to)));
    c.params.SetElement(QStringLiteral("l_qrzt"), Variant(QStringLiteral("0")));
    c.params.SetElement(QStringLiteral("VC_MAKER"), Variant(QStringLiteral("-999")));
    c.params.SetElement(QStringLiteral("Verify"), Variant(1));
    Result<TRecordsetPtr> r = rowsOf(c);
    if (!r)
        return Result<QHash<QString, QString>>::failure(r.error());
    const TRecordsetPtr &rs = r.value();
    if (!rs)
        return stored;
    const int set = rs->fieldIndex(u"l_ztbh");
    const int security = rs->fieldIndex(u"l_zqnm");
    // The kinds keep their date under different names. The type column may be missing; the key
    // then gets an empty type.
    const int date = rs->fieldIndex(nav ? u"d_hqrq" : u"d_qrrq");
    const int type = rs->fieldIndex(u"l_jylx");
    const QStringList compared = nav ? QStringList{QStringLiteral("en_xnjz")}
                                     : QStringList{QStringLiteral("en_je"), QStringLiteral("l_sl")};
    QList<int> columns;
    for (const QString &name : compared)
        columns.append(rs->fieldIndex(name));
    for (int i = 0; set >= 0 && security >= 0 && date >= 0 && i < rs->recordCount(); ++i) {
        // Only the first ten characters count, so a stored "2024-01-05 00:00:00" gives the day
        // "2024-01-05" for the key.
        const QString day = rs->valueAt(date, i).toString().left(10);
        const QString key = duplicateKey(m_kind, rs->valueAt(set, i).toString().toLongLong(),
                                         rs->valueAt(security, i).toString().toLongLong(), day,
                                         type >= 0 ? rs->valueAt(type, i).toString() : QString());
        // Each compared column found adds name, equals sign, value and semicolon, in the fixed
        // order of the list: "en_je=100;l_sl=50.5;". The order and decimalText's form matter
        // because the result is compared as text.
        QString values;
        for (qsizetype k = 0; k < compared.size(); ++k)
            if (columns[k] >= 0)
                values += compared[k] + u'=' + decimalText(rs->valueAt(columns[k], i)) + u';';
        stored.insert(key, values);
    }
    return stored;
}

Result<QList<TSavedMapping>> TImportService::savedMappings() const
{
    Call c{QStringLiteral("Sys_ImportMappingList")};
    c.params.SetElement(QStringLiteral("vc_kind"), Variant(importKindName(m_kind)));
    Result<TRecordsetPtr> r = rowsOf(c);
    if (!r)
        return Result<QList<TSavedMapping>>::failure(r.error());
    // The order of the answer is kept: the dialog tries the mappings from the first on and takes
    // the first that fits.
    QList<TSavedMapping> list;
    if (const TRecordsetPtr &rs = r.value()) {
        const int source = rs->fieldIndex(u"vc_source");
        const int mapping = rs->fieldIndex(u"vc_mapping");
        for (int i = 0; i < rs->recordCount(); ++i)
            list.append({rs->valueAt(source, i).toString(), rs->valueAt(mapping, i).toString()});
    }
    return list;
}

// The header texts go along beside the mapping itself; the kind is added here, so callers give
// only the source and its layout.
Result<void> TImportService::saveMapping(const QString &source, const QString &header,
                                         const QString &json) const
{
    Call c{QStringLiteral("Sys_ImportMappingSave")};
    c.params.SetElement(QStringLiteral("vc_kind"), Variant(importKindName(m_kind)));
    c.params.SetElement(QStringLiteral("vc_source"), Variant(source));
    c.params.SetElement(QStringLiteral("vc_header"), Variant(header));
    c.params.SetElement(QStringLiteral("vc_mapping"), Variant(json));
    return callOf(c);
}

// Both ids travel as text. The dialog adds the pair to its own lookups only after this has
// succeeded.
Result<void> TImportService::saveFundMap(const QString &account, const QString &code,
                                         qint64 accountSet, qint64 security) const
{
    Call c{QStringLiteral("Sys_FundMapSave")};
    c.params.SetElement(QStringLiteral("vc_wbjjzh"), Variant(account));
    c.params.SetElement(QStringLiteral("vc_wbjjdm"), Variant(code));
    c.params.SetElement(QStringLiteral("l_ztbh"), Variant(QString::number(accountSet)));
    c.params.SetElement(QStringLiteral("l_zqnm"), Variant(QString::number(security)));
    return callOf(c);
}
