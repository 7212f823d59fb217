#include "sysparam.h"

#include "paramcipher.h"
#include "platform/core/business.h"
#include "platform/core/msgbox.h"
#include "servicerequest.h"

#include <limits>
#include <memory>

namespace {

const QString kNeverDeciphered = QStringLiteral("QYGMSF");

std::unique_ptr<QStringList> &encryptedParams()
{
    // A null pointer means not loaded yet, while an empty list means loaded without entries;
    // LoadEncryptedParams relies on the difference.
    static std::unique_ptr<QStringList> list;
    return list;
}

QString sysParamRequest(int fundId, const QString &code)
{
    return paramElement(u"Param",
                        {{u"FundID", QString::number(fundId)}, {u"Param", code.toUpper()}});
}

void loadEncryptedParams(QStringList &list)
{
    QVariant result;
    QString message;
    if (BussinessMethod(QStringLiteral("Get_SysParam_Encrypt"), QString(), result, message) < 0) {
        pzMsgBox(message, QString(), 0);
        return;
    }
    const TRecordsetPtr rs = resultRecordSet(result);
    if (!rs || rs->fieldIndex(u"VC_CSDM") < 0)
        return;
    // Each record becomes one text: code ABC with method 2 gives "ABC=2".
    for (int i = 0; i < rs->recordCount(); ++i)
        list << fieldText(*rs, u"VC_CSDM", i) + u'=' + fieldText(*rs, u"L_JMFS", i);
}

} // namespace

const QStringList *EncryptedParams()
{
    return encryptedParams().get();
}

void ResetEncryptedParamsForTesting()
{
    encryptedParams().reset();
}

bool LoadEncryptedParams(const QString &code)
{
    // Checked before loading, so this code causes no request for the list.
    if (code == kNeverDeciphered)
        return false;
    std::unique_ptr<QStringList> &list = encryptedParams();
    if (!list) {
        // Created before the request, so a failed load also counts as done and is not repeated for
        // each parameter.
        list = std::make_unique<QStringList>();
        loadEncryptedParams(*list);
    }
    return true;
}

bool IsEncryptedParam(const QString &code)
{
    const QStringList *list = EncryptedParams();
    if (!list)
        return false;
    for (const QString &entry : *list) {
        const qsizetype eq = entry.indexOf(u'=');
        // Only the part before "=" is compared, so "abc" matches "ABC=2" but "AB" does not.
        if (QStringView(entry).left(eq).compare(code, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

bool GetParamCipherMethod(int fundId, const QString &code, int &method)
{
    QVariant result;
    QString message;
    if (BussinessMethod(QStringLiteral("Get_SysParam_Encrypt_ByParam"),
                        sysParamRequest(fundId, code), result, message)
        < 0) {
        showServiceMessage(message, QStringLiteral("获取参数值加密方式"), MsgBox::IconWarning);
        return false;
    }
    const TRecordsetPtr rs = resultRecordSet(result);
    if (!rs || rs->recordCount() == 0)
        return false;
    bool ok = false;
    const qint64 value = fieldValue(*rs, u"L_JMFS", 0).toInt(&ok);
    // The range check comes before the narrowing to int; `method` is written only on success.
    if (!ok || value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
        return false;
    method = int(value);
    return true;
}

QString GetSysParam(int fundId, const QString &code, const QString &defaultValue)
{
    QVariant result;
    QString message;
    if (BussinessMethod(QStringLiteral("Get_SysParam"), sysParamRequest(fundId, code), result,
                        message)
        < 0) {
        showServiceMessage(message, QStringLiteral("获取参数"), MsgBox::IconWarning);
        return defaultValue;
    }
    const QString value = resultText(result);
    int method = 0;
    // The order matters: without the loaded list IsEncryptedParam is false. If the method cannot
    // be fetched, the value is returned as delivered.
    if (LoadEncryptedParams(code) && IsEncryptedParam(code)
        && GetParamCipherMethod(fundId, code, method))
        return DecryptParamValue(value, method);
    return value;
}
