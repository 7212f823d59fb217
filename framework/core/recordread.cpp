/*
 * Builds the XML request for one record, calls the kind's item method and returns the answer as a
 * record set or a failure.
 */
#include "recordread.h"

#include "platform/core/business.h"
#include "platform/core/businessresult.h"
#include "platform/core/msgbox.h"
#include "platform/core/xmloperator.h"
#include "service/core/servicerequest.h"

Result<TRecordsetPtr> ReadRecordVersions(const TRecordKind &kind, int recordId, bool verifyRequired,
                                         TRecordReadPurpose purpose)
{
    TXMLOperator doc;
    doc.SetElement(QStringLiteral("l_id"), Variant(recordId));
    doc.SetElement(QStringLiteral("Verify"), Variant(verifyRequired ? 1 : 0));
    if (verifyRequired)
        doc.SetElement(QStringLiteral("Action"),
                       Variant(purpose == TRecordReadPurpose::Edit ? QStringLiteral("Edit")
                                                                   : QStringLiteral("View")));
    QVariant result;
    QString message;
    if (BussinessMethod(kind.itemMethod, doc.xml(), result, message) < 0) {
        showServiceMessage(message, kind.itemFailureCaption, MsgBox::IconWarning);
        // The empty text tells the caller that the service's message was already dealt with here;
        // an error from readResultRecordSet still has to be shown by the caller.
        return Result<TRecordsetPtr>::failure(QString());
    }
    return readResultRecordSet(result);
}
