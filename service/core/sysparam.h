#pragma once

#include <QString>
#include <QStringList>

/**
 * System parameters of the valuation system, read through the business service. Some are
 * delivered enciphered: the service lists them once per process ("Get_SysParam_Encrypt") and
 * names each one's method on request ("Get_SysParam_Encrypt_ByParam").
 */

/** The value of parameter `code` of account set `fundId`, deciphered when it is listed as
    enciphered; `defaultValue` when "Get_SysParam" fails (its message shown, if any). */
QString GetSysParam(int fundId, const QString &code, const QString &defaultValue);

/** False for "QYGMSF" (compared exactly), which is never deciphered. For every other code,
    loads EncryptedParams when it does not exist yet, then returns true. */
bool LoadEncryptedParams(const QString &code);

/** The deciphering method the service names for a parameter, from "L_JMFS" of the first
    record; false when the call fails, nothing comes back or the method is no integer. */
bool GetParamCipherMethod(int fundId, const QString &code, int &method);

/** The process-wide list of enciphered parameters as "code=method" texts; nullptr until the
    first load. Filled once and never reloaded, also after a failed load. */
const QStringList *EncryptedParams();

/** True when EncryptedParams exists and has an entry named `code`, ignoring case. */
bool IsEncryptedParam(const QString &code);

/** Drops EncryptedParams, so that the next read loads it again. For test isolation only. */
void ResetEncryptedParamsForTesting();
