/*
 * Answers with the override if it is positive, else the primary screen's density rounded to a
 * whole number, else 96 without a screen.
 */
#include "screenmetrics.h"

#include <QGuiApplication>
#include <QScreen>

#include <cmath>

namespace {
int g_override = 0;
}

int ScreenPixelsPerInch()
{
    if (g_override > 0)
        return g_override;
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        return int(std::lround(screen->logicalDotsPerInch()));
    return 96;
}

void SetScreenPixelsPerInchOverride(int ppi)
{
    g_override = ppi;
}
