#pragma once

#include <QString>
#include <QStringList>

/**
 * Fills parallel key and name lists from a named dictionary of the host ("用户列表") through
 * pzCommon's FillDictionaryToItems. Returns the number of entries; 0 with empty lists when the
 * library or the routine is not available.
 */
int FillDictionary(const QString &dictionary, QStringList &keys, QStringList &names);
