#pragma once

#include "accountsetright.h"
#include "pzcore_export.h"
#include "result.h"

#include <QHash>
#include <QList>
#include <QString>

/** One account set of an account-set dictionary, as the service's "Book_List" gives it. */
struct TBookListEntry
{
    int id = 0;
    QString code;
    QString name;
    int parentId = 0; // 0 at the top
    int kind = 0;     // 1 account set, 2 sub-account set, 3 container
    int grant = 0;    // the user's rights on it ("L_GRANT"): AccountSetRight bits
    /** Whether the user holds a right (an AccountSetRight bit) on the account set. */
    bool hasRight(int right) const { return (grant & right) != 0; }
};

/**
 * The account sets of one dictionary that the user sees, in the service's order, each number
 * once (a number given twice keeps its first record; records without a number are left out).
 */
class PZCORE_EXPORT TBookList
{
public:
    /**
     * Asks the service: "Book_List" with `BookType` (an account-set dictionary) and `EntryID`
     * (0 every account set the user sees, 1 only those with the edit right). On failure the
     * error is the text to show the user: the service's message (empty when it gave none), or
     * why its answer could not be read.
     */
    static Result<TBookList> Load(const QString &bookType, int entryId);

    const QList<TBookListEntry> &entries() const { return m_entries; }
    /** The account set with that number; nullptr when it is not listed. */
    const TBookListEntry *find(int id) const;
    /** The user's rights on an account set; 0 when it is not listed. */
    int grantOf(int id) const;

private:
    QList<TBookListEntry> m_entries;
    QHash<int, qsizetype> m_index; // account-set number -> position in m_entries
};
