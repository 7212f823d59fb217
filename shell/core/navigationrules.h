#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

namespace Shell {

/** Leaf numbers of the navigation tree. */
enum YwlbId : int {
    YwlbGroup = 0,
    YwlbVirtualNav = 1001,
    YwlbExternalTrades = 1002,
};

/** Icon indexes of the navigation tree's icon list. */
enum NavigationIcon : int {
    IconGroup = 1,
    IconLeaf = 2,
    IconSelectedLeaf = 3,
};

/** The group captions of a navigation path, outermost first: the trimmed path split at "|";
    none for an empty path. */
QStringList navigationPathParts(const QString &path);

/** True when a navigation node may become the selected one: it exists and has a frame factory
    or a frame. Group nodes have neither and are never selected. */
bool canSelectNavigationNode(bool exists, bool hasFactory, bool hasFrame);

/** Caption of the filter's date label for a leaf: the external trades are filtered by
    confirmation date, every other list by quote date. */
QString dateLabelCaption(int ywlbId);

/** The account-set picker's new value asked by the host's select-book message, or none when
    the message is not a select-book request. */
std::optional<QString> selectBookValue(intptr_t wParam, intptr_t lParam);

} // namespace Shell
