/*
 * Asks the business service for an account-set dictionary and turns the answered record set into
 * entries plus a hash from account-set number to entry position. Load fills both together; find
 * looks up through the hash, and grantOf builds on find.
 */
#include "booklist.h"

#include "business.h"
#include "businessresult.h"
#include "xmlescape.h"

Result<TBookList> TBookList::Load(const QString &bookType, int entryId)
{
    const QString params = QStringLiteral("<Param BookType=\"%1\" EntryID=\"%2\"/>")
                               .arg(xmlAttributeEscaped(bookType))
                               .arg(entryId);
    QVariant result;
    QString message;
    if (BussinessMethod(QStringLiteral("Book_List"), params, result, message) < 0)
        return Result<TBookList>::failure(message);
    const Result<TRecordsetPtr> read = readResultRecordSet(result);
    if (!read)
        return Result<TBookList>::failure(QStringLiteral("账套列表无法读取：%1").arg(read.error()));
    const TRecordsetPtr &rs = read.value();
    const int idField = rs->fieldIndex(u"L_ID");
    // Only this column is required; any other missing one leaves empty text or 0 in the entries.
    if (idField < 0)
        return Result<TBookList>::failure(QStringLiteral("账套列表无法读取：没有字段 L_ID"));
    const int codeField = rs->fieldIndex(u"VC_CODE");
    const int nameField = rs->fieldIndex(u"VC_NAME");
    const int parentField = rs->fieldIndex(u"L_SJZT");
    const int kindField = rs->fieldIndex(u"VC_ZTLX");
    const int grantField = rs->fieldIndex(u"L_GRANT");
    auto text = [&rs](int field, int pos) {
        return field < 0 ? QString() : rs->valueAt(field, pos).toString();
    };
    auto number = [&rs](int field, int pos) {
        return field < 0 ? 0 : int(rs->valueAt(field, pos).toInt());
    };
    TBookList list;
    for (int pos = 0; pos < rs->recordCount(); ++pos) {
        bool ok = false;
        const Variant id = rs->valueAt(idField, pos);
        const int bookId = int(id.toInt(&ok));
        // Numbers 7, 7, 9 give two entries: the first 7, then 9.
        if (id.isEmpty() || !ok || list.m_index.contains(bookId))
            continue;
        // The size before the append is the new entry's position, so this must come first.
        list.m_index.insert(bookId, list.m_entries.size());
        list.m_entries.append({bookId, text(codeField, pos), text(nameField, pos),
                               number(parentField, pos), number(kindField, pos),
                               number(grantField, pos)});
    }
    return list;
}

const TBookListEntry *TBookList::find(int id) const
{
    const auto it = m_index.constFind(id);
    // The pointer leads into this list's own entries and must not outlive them.
    return it == m_index.constEnd() ? nullptr : &m_entries.at(*it);
}

int TBookList::grantOf(int id) const
{
    const TBookListEntry *entry = find(id);
    // 0 has no bit set, so an unlisted account set grants no right.
    return entry ? entry->grant : 0;
}
