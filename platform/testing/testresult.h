#pragma once

#include "platform/core/result.h"

#include <QTest>

/** Fails the test with the result's reason when it holds no value. */
#define QVERIFY_RESULT(expr)                                                                       \
    do {                                                                                           \
        const auto &verifyResult_ = (expr);                                                        \
        if (!verifyResult_.ok()) {                                                                 \
            QTest::qFail(qPrintable(QStringLiteral("%1 failed: %2")                                \
                                        .arg(QLatin1String(#expr), verifyResult_.error())),        \
                         __FILE__, __LINE__);                                                      \
            return;                                                                                \
        }                                                                                          \
    } while (false)
