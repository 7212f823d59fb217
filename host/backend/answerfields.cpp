/*
 * Holds the field descriptions that record-set answers are written with. Each list is built on the
 * first call and then returned by reference, so callers may keep the reference for the life of the
 * program. Order is part of the description: Backend::answerRows pairs the fields with a query's
 * columns by position, so a list and the SELECT it describes have to change together. Most lists
 * are written out here, but one extends another and the reference lists are derived from
 * refdata::kinds().
 */
#include "answerfields.h"

#include "backendcontext.h"
#include "referencekinds.h"

#include <map>
#include <string>

namespace answers {

const std::vector<FieldDef> &quoteChecks()
{
    // Only l_id is declared as never null; intField makes a field nullable unless told otherwise.
    // Scale::Nav puts nine decimals on en_spj, so a stored 1234500000 stands for 1.2345.
    static const std::vector<FieldDef> fields
        = {intField("l_id", false), intField("l_ztbh"), dateTimeField("d_hqrq"),
           textField("vc_zqdm", 40), decimalField("en_spj", Scale::Nav)};
    return fields;
}

const std::vector<FieldDef> &cipherParams()
{
    static const std::vector<FieldDef> fields = {textField("VC_CSDM", 100), intField("L_JMFS")};
    return fields;
}

const std::vector<FieldDef> &stocks()
{
    static const std::vector<FieldDef> fields
        = {intField("l_zqnm", false), intField("l_sclb"),       intField("l_zqlb"),
           textField("vc_isin", 20),  textField("vc_zqdm", 40), textField("vc_zqmc", 200),
           textField("vc_scbm", 20),  textField("vc_zqjc", 100)};
    return fields;
}

const std::vector<FieldDef> &stockInfo()
{
    static const std::vector<FieldDef> fields
        = {intField("l_zqnm", false), textField("vc_zqdm", 40), textField("vc_zqmc", 200),
           textField("vc_zqjc", 100), intField("l_sclb")};
    return fields;
}

const std::vector<FieldDef> &users()
{
    static const std::vector<FieldDef> fields
        = {intField("L_ID", false), textField("VC_CODE", 40), textField("VC_NAME", 100)};
    return fields;
}

const std::vector<FieldDef> &books()
{
    static const std::vector<FieldDef> fields
        = {intField("L_ID", false), textField("VC_CODE", 40), textField("VC_NAME", 200),
           intField("L_SJZT"),      textField("VC_ZTLX", 4),  intField("L_GRANT")};
    return fields;
}

const std::vector<FieldDef> &valuatedBooks()
{
    // Works on a copy of books(), so that list itself stays unchanged. Its six fields keep the
    // first positions and five more follow, eleven in all; a field added to books() therefore also
    // shifts the last five here, and the query behind this answer must follow.
    static const std::vector<FieldDef> fields = [] {
        std::vector<FieldDef> f = books();
        f.insert(f.end(),
                 {textField("VC_FUNDCODE", 40), dateTimeField("D_CREATE"),
                  dateTimeField("D_DESTORY"), intField("L_CPLX"), textField("VC_ACCOUNTDATE", 20)});
        return f;
    }();
    return fields;
}

const std::vector<FieldDef> &dictionary()
{
    static const std::vector<FieldDef> fields
        = {textField("VC_KEY", 40), textField("VC_NAME", 200)};
    return fields;
}

const std::vector<FieldDef> &moduleInfo()
{
    static const std::vector<FieldDef> fields
        = {textField("VC_MODULE", 40), textField("VC_NAME", 100)};
    return fields;
}

const std::vector<FieldDef> &userDefaults()
{
    // No length is passed for vc_value, so its maxLength is 0, the default of textField.
    static const std::vector<FieldDef> fields
        = {textField("vc_key", 200), intField("l_id"), textField("vc_value")};
    return fields;
}

const std::vector<FieldDef> &sodReport()
{
    // vc_zdr is much wider than vc_fhr because it holds all the makers joined together, while
    // vc_fhr holds one checker.
    static const std::vector<FieldDef> fields
        = {intField("l_id", false), textField("vc_kind", 10), intField("l_record", false),
           intField("l_ztbh"),      dateTimeField("d_fhsj"),  textField("vc_action", 20),
           textField("vc_fhr", 40), textField("vc_zdr", 400), intField("l_wg", false)};
    return fields;
}

} // namespace answers

namespace answers {

// The name must be that of a kind in refdata::kinds(): at() throws std::out_of_range for any other
// and never adds an empty list.
const std::vector<FieldDef> &referenceList(const char *kindName)
{
    // The lists of all kinds are made together on the first call and never changed afterwards,
    // which keeps the returned references valid. The std::string key makes the lookup compare
    // characters, so the caller's pointer need not be the one held by the kind.
    static const std::map<std::string, std::vector<FieldDef>> lists = [] {
        std::map<std::string, std::vector<FieldDef>> made;
        for (const refdata::Kind &kind : refdata::kinds()) {
            std::vector<FieldDef> &fields = made[kind.name];
            for (const refdata::Column &c : kind.columns) {
                switch (c.type) {
                case refdata::Column::Integer:
                    // A required integer column becomes a field that is not nullable. The day and
                    // text cases below do not pass the required flag on and keep the default of
                    // FieldDef.
                    fields.push_back(intField(c.name, !c.required));
                    break;
                case refdata::Column::Day:
                    fields.push_back(dateTimeField(c.name));
                    break;
                case refdata::Column::Text:
                    fields.push_back(textField(c.name, c.maxLength));
                    break;
                }
            }
        }
        return made;
    }();
    return lists.at(kindName);
}

const std::vector<FieldDef> &valuationPrices()
{
    // The price has the same scale as in quoteChecks(), so both answers show a stored price with
    // the same nine decimals.
    static const std::vector<FieldDef> fields
        = {intField("l_ztbh"),        intField("l_zqnm"),       textField("vc_zqdm", 40),
           textField("vc_zqjc", 100), dateTimeField("d_hqrq"),  decimalField("en_spj", Scale::Nav),
           intField("l_tavrel"),      textField("vc_user", 20), dateTimeField("d_time")};
    return fields;
}

} // namespace answers
