#pragma once

// The eligibility answer as the tests compare it: "Null", or its elements joined by commas with
// "-" for an element left unassigned ("2,9,3,-").

#include "platform/core/variant.h"

#include <QStringList>

inline QString answerText(const Variant &answer)
{
    if (answer.isNull())
        return QStringLiteral("Null");
    QStringList items;
    for (int i = 0; i < answer.count(); ++i)
        items << (answer.at(i).isUnassigned() ? QStringLiteral("-") : answer.at(i).toString());
    return items.join(u',');
}
