/*
 * The constructor settles the settings section once, and the reads and writes use it; an empty
 * section means that nothing is kept.
 */
#include "workspace.h"

#include "platform/core/business.h"
#include "platform/core/inifile.h"

namespace Shell {

Workspace::Workspace(const QObject *window)
{
    QString text;
    QString section;
    // The number is fixed here, so after a change of login a new Workspace is needed to reach the
    // new user's section.
    const int user = CurrentUserID();
    if (window && GetFormModuleInfo(window, text, section) && !section.trimmed().isEmpty())
        m_section = section.trimmed() + u'.' + QString::number(user);
}

std::optional<QString> Workspace::value(const QString &key) const
{
    QString text;
    if (!isKept() || !ReadIniValue(IniFilename(), m_section, key, text))
        return std::nullopt;
    return text;
}

bool Workspace::setValue(const QString &key, const QString &value) const
{
    return isKept() && WriteIniValue(IniFilename(), m_section, key, value);
}

QString Workspace::columnsKey(int ywlbId)
{
    return QStringLiteral("Columns%1").arg(ywlbId);
}

} // namespace Shell
