#include "leafframes.h"

// The external trade list has no frame yet: its leaf is shown, and choosing it shows no list.

TBaseListFrame *CreateWbjysjFrame(QWidget *, int, const TGetParamsFunc &)
{
    return nullptr;
}
