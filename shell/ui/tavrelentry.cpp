#include "tpztavrelform.h"

#include <cstdint>

/** The module's entry: creates the main window without a parent (the host deletes it); sets
    `*result` to 0 when given. The text and the number are not used. */
extern "C" Q_DECL_EXPORT QWidget *Tavrel(const char16_t *text, int32_t value, int32_t *result)
{
    Q_UNUSED(text);
    Q_UNUSED(value);
    if (result)
        *result = 0;
    return new TpzTavrelForm;
}
