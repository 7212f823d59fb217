/*
 * Exports the library's symbols while PZUI_LIBRARY is defined, and imports them otherwise.
 */
#pragma once

#include <QtCore/qglobal.h>

#if defined(PZUI_LIBRARY)
#define PZUI_EXPORT Q_DECL_EXPORT
#else
#define PZUI_EXPORT Q_DECL_IMPORT
#endif
