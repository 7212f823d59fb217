/*
 * Small stateless rules for the navigation tree and the account-set picker, each worked out from
 * its arguments alone.
 */
#include "navigationrules.h"

#include "platform/core/selectbookevent.h"
#include "platform/core/variant.h"

namespace Shell {

QStringList navigationPathParts(const QString &path)
{
    const QString trimmed = path.trimmed();
    // A path of blanks alone is empty after trimming and gives no captions, without a split.
    if (trimmed.isEmpty())
        return {};
    return StrToArray(trimmed, QStringLiteral("|"));
}

bool canSelectNavigationNode(bool exists, bool hasFactory, bool hasFrame)
{
    return exists && (hasFactory || hasFrame);
}

QString dateLabelCaption(int ywlbId)
{
    return ywlbId == YwlbExternalTrades ? QStringLiteral("确认日期") : QStringLiteral("行情日期");
}

std::optional<QString> selectBookValue(intptr_t wParam, intptr_t lParam)
{
    if (wParam != SelectBookEvent::kSelectBook)
        return std::nullopt;
    return QString::number(qint64(lParam));
}

} // namespace Shell
