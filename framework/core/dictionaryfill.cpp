/*
 * Resolves the library's fill routine by name on each call and hands it the caller's two lists,
 * which are emptied first.
 */
#include "dictionaryfill.h"

#include "business.h"
#include "pzcommonapi.h"

int FillDictionary(const QString &dictionary, QStringList &keys, QStringList &names)
{
    keys.clear();
    names.clear();
    const auto fill = reinterpret_cast<FillDictionaryToItemsProc>(
        GetLibProcAddress(QString::fromLatin1(kPzCommonLibrary), "FillDictionaryToItems"));
    if (!fill)
        return 0;
    return fill(reinterpret_cast<const char16_t *>(dictionary.utf16()), &keys, &names);
}
