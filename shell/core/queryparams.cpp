/*
 * Turns the filter panel's values into elements of an XML parameter document, starting from the
 * caller's text so that one document can be refilled for query after query.
 */
#include "queryparams.h"

#include "platform/core/datetimeutil.h"
#include "platform/core/xmloperator.h"

namespace Shell {

bool buildQueryParams(const QueryFilter &filter, QString &text)
{
    if (filter.fundIds.isEmpty())
        return false;
    TXMLOperator params(text.isEmpty() ? QStringLiteral("<Params/>") : text);
    const QString makers
        = filter.makers.isEmpty() ? QString::fromUtf16(kNoMakerFilter) : filter.makers;
    params.SetElement(QStringLiteral("FundID"), filter.fundIds);
    params.SetElement(QStringLiteral("begindate"), pzDateToStr(filter.beginDate));
    params.SetElement(QStringLiteral("enddate"), pzDateToStr(filter.endDate));
    params.SetElement(QStringLiteral("l_qrzt"), filter.confirmState);
    params.SetElement(QStringLiteral("cbbwb"), filter.externalField);
    params.SetElement(QStringLiteral("edtwb"), filter.externalText.trimmed());
    params.SetElement(QStringLiteral("cbbzq"), filter.securityField);
    params.SetElement(QStringLiteral("edtzq"), filter.securityText.trimmed());
    params.SetElement(QStringLiteral("VC_MAKER"), makers);
    params.SetElement(QStringLiteral("Verify"), filter.verifyEnabled ? 1 : 0);
    // The text passed in may still hold l_dwfh from an earlier query, so it is removed unless both
    // switches are on; left in place, it would go on narrowing the list.
    if (filter.pendingMine && filter.verifyEnabled)
        params.SetElement(QStringLiteral("l_dwfh"), 1);
    else
        params.RemoveElement(QStringLiteral("l_dwfh"));
    text = params.xml();
    return true;
}

} // namespace Shell
