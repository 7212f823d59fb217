#include "leafframes.h"

// Neither list has its frame yet: both leaves are shown, and choosing one shows no list.

TBaseListFrame *CreateTavrelFrame(QWidget *, int, const TGetParamsFunc &)
{
    return nullptr;
}

TBaseListFrame *CreateWbjysjFrame(QWidget *, int, const TGetParamsFunc &)
{
    return nullptr;
}
