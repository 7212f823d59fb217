#pragma once

#include "lookuplist.h"
#include "pzcore_export.h"

#include <QString>

#include <memory>
#include <vector>

class TADODataSet;

/**
 * Tells whether one field of a data set's records holds a text, as a list's find judges it: the
 * text the grid shows for the field (its pick text through a lookup list, its display format
 * applied) contains the text, or, for a number that is not Null, its plain text does. The
 * comparison is case-sensitive and character-exact; an empty text is found nowhere.
 *
 * Prepared once per search: texts are searched in their stored bytes, a lookup field's codes
 * are judged once per distinct code, and only numbers and dates are formatted, never through a
 * time zone. The data set must keep its record set while the finder is used.
 */
class PZCORE_EXPORT TFieldTextFinder
{
public:
    /** `field` of the data set; `lookup` empty for a column without a lookup list. */
    TFieldTextFinder(const TADODataSet &dataSet, int field, const TLookupList &lookup,
                     const QString &text);
    ~TFieldTextFinder();
    TFieldTextFinder(TFieldTextFinder &&) noexcept;
    TFieldTextFinder &operator=(TFieldTextFinder &&) noexcept;

    /** Whether record `recNo` (1-based, in the data set's order) holds the text. */
    bool matches(int recNo) const;

    /** Sets hits[row] to 1 for every row of the record set's store (a bookmark, whatever the
        order and filter) whose field holds the text, leaving the other bytes as they are;
        `hits` has one byte per store row. A text field is searched in one scan of its column's
        bytes, the hits mapped back to rows; a number or date field whose shown text cannot
        hold the text is not read at all. Returns whether a row was marked. */
    bool markMatches(std::vector<char> &hits) const;

    /** Whether the field is judged row by row (a number, date or lookup field whose shown text
        may hold the text): a search then reads its records one at a time with matches(),
        stopping at the first match, rather than marking them all. False for a text field (one
        scan) and for a field that cannot hold the text (nothing to read). */
    bool judgesEachRow() const;

private:
    struct Private;
    std::unique_ptr<Private> d;
};
