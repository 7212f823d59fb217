#pragma once

#include <QDate>
#include <QString>

namespace Shell {

/** What the filter panel holds, as the list queries need it. */
struct QueryFilter
{
    /** The chosen account-set numbers, comma-separated; empty when none is chosen. */
    QString fundIds;
    QDate beginDate;
    QDate endDate;
    /** "0" every state, "1", "2" or "3" one confirmation state. */
    QString confirmState;
    /** Field searched among the external fund's fields (e.g. "VC_WBJJZH") and the text. */
    QString externalField;
    QString externalText;
    /** Field searched among the security's fields ("VC_ZQDM" or "VC_ZQJC") and the text. */
    QString securityField;
    QString securityText;
    /** The ticked maker numbers, comma-separated; empty when nothing is ticked. */
    QString makers;
    /** Changes wait for a second user's verification. */
    bool verifyEnabled = false;
    /** "待我复核": only the records with a pending change this user may verify (l_dwfh 1). */
    bool pendingMine = false;

    friend bool operator==(const QueryFilter &, const QueryFilter &) = default;
};

/** The maker filter's value for "nothing ticked": no filter on the maker. */
inline constexpr char16_t kNoMakerFilter[] = u"-999";
/** The value of the maker filter's entry "无": records without a maker. */
inline constexpr char16_t kNoMakerValue[] = u"-99";

/**
 * Writes the query parameters of the record lists into `text`: FundID, begindate, enddate,
 * l_qrzt, cbbwb, edtwb, cbbzq, edtzq, VC_MAKER and Verify (and l_dwfh 1 for the checker's
 * queue, only when it is asked for) as elements of a parameter document
 * that starts from `text` (from "<Params/>" when it is empty). Search texts are trimmed; no
 * maker ticked sends "-999". Returns false, leaving `text` untouched, when no account set is
 * chosen.
 */
bool buildQueryParams(const QueryFilter &filter, QString &text);

} // namespace Shell
