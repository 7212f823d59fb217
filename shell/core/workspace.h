#pragma once

#include <QObject>
#include <QString>

#include <optional>

namespace Shell {

/**
 * The workspace a user leaves the window in (its size and place, the account sets, dates and
 * selection mode of the filter, the columns of each list, the export folder), kept per user
 * in the host's shared settings file: in a section of its own for each user, named after the
 * window's section and the user's number ("pzTavrelForm.1001"), so that users who share a
 * desktop and its settings file keep theirs apart. Only windows the host knows
 * (GetFormModuleInfo) have one, as with the selection mode.
 */
class Workspace
{
public:
    /** The workspace of `window` for the user logged in now (CurrentUserID()). */
    explicit Workspace(const QObject *window);

    /** Whether the host knows the window, so that a workspace can be kept. */
    bool isKept() const { return !m_section.isEmpty(); }
    /** The section of the settings file that holds this user's workspace. */
    QString section() const { return m_section; }

    /** The value stored under `key`; nullopt when nothing is stored or no workspace is kept. */
    std::optional<QString> value(const QString &key) const;
    /** Stores `value` under `key`; false, writing nothing, when no workspace is kept or the
        file cannot be written. */
    bool setValue(const QString &key, const QString &value) const;

    /** The key of a list's columns: the leaf's number. */
    static QString columnsKey(int ywlbId);

private:
    QString m_section;
};

} // namespace Shell
