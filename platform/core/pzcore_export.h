/*
 * Exports marked symbols when PZCORE_LIBRARY is defined and imports them otherwise.
 */
#pragma once

#include <QtCore/qglobal.h>

#if defined(PZCORE_LIBRARY)
#define PZCORE_EXPORT Q_DECL_EXPORT
#else
#define PZCORE_EXPORT Q_DECL_IMPORT
#endif
