/*
 * Runs the user list service for one role and copies two columns of its record set into parallel
 * lists, where entries added together describe one user.
 */
#include "userlist.h"

#include "platform/core/business.h"
#include "platform/core/msgbox.h"
#include "service/core/servicerequest.h"

namespace Shell {

int LoadUserList(const QString &roleCode, QStringList &values, QStringList &names)
{
    QVariant result;
    QString message;
    if (BussinessMethod(QStringLiteral("SysMngUserList_AJS"),
                        paramElement(u"Param", {{u"JSDM", roleCode}}), result, message)
        < 0) {
        showServiceMessage(message, QStringLiteral("获取用户名称"), MsgBox::IconWarning);
        return -1;
    }
    const TRecordsetPtr users = resultRecordSet(result);
    // A role without users is no service failure: it returns -1 silently and leaves both lists as
    // they were.
    if (!users || users->recordCount() == 0)
        return -1;
    for (int i = 0; i < users->recordCount(); ++i) {
        values << fieldText(*users, u"L_ID", i);
        names << fieldText(*users, u"VC_NAME", i);
    }
    return 1;
}

} // namespace Shell
