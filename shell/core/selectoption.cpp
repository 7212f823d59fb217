/*
 * Both functions first ask the host for the window's settings section and then move one truth
 * value in or out of it; without a section the file is not touched.
 */
#include "selectoption.h"

#include "platform/core/business.h"
#include "platform/core/inifile.h"

namespace Shell {

namespace {
const QString kSelectOptionKey = QStringLiteral("SelectOption");
}

bool readSelectOption(const QObject *window, bool &singleSelect)
{
    QString text;
    QString section;
    if (!GetFormModuleInfo(window, text, section))
        return false;
    // Read into a local so that a failed read cannot disturb the caller's value.
    bool value = true;
    if (!ReadIniValue(IniFilename(), section, kSelectOptionKey, value))
        return false;
    singleSelect = value;
    return true;
}

bool writeSelectOption(const QObject *window, bool singleSelect)
{
    QString text;
    QString section;
    if (!GetFormModuleInfo(window, text, section))
        return false;
    return WriteIniValue(IniFilename(), section, kSelectOptionKey, singleSelect);
}

} // namespace Shell
