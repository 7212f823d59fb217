#pragma once

#include <QString>
#include <QStringList>

namespace Shell {

/** Role code of the users who make and verify the records. */
inline constexpr char16_t kMakerRole[] = u"jjkj";

/**
 * Appends the users of a role ("SysMngUserList_AJS"), their numbers to `values` and their
 * names to `names`. Returns 1 when users were listed, otherwise -1; a failing call shows the
 * service's message, when there is one, in a warning captioned "获取用户名称".
 */
int LoadUserList(const QString &roleCode, QStringList &values, QStringList &names);

} // namespace Shell
