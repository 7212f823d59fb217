#pragma once

#include "pzui_export.h"

/** The screen's logical pixels per inch (96 at normal text size); tests may override it. */
PZUI_EXPORT int ScreenPixelsPerInch();
/** Overrides the value ScreenPixelsPerInch returns; 0 restores the screen's own. */
PZUI_EXPORT void SetScreenPixelsPerInchOverride(int ppi);
