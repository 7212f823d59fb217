#include "tpztavrelframe.h"

#include "dataset.h"
#include "recordlistframe.h"
#include "tavrellist.h"

TpzTavrelFrame::TpzTavrelFrame(QWidget *owner) : TBaseListFrame(owner)
{
    ADODataSet1 = new TADODataSet(this);
    ADODataSet1->setObjectName(QStringLiteral("ADODataSet1"));
    OnRefresh = [this](TADODataSet *&ADataSet) { loadList(ADataSet); };
    SetupRecordListFrame(*this, *ADODataSet1, TavrelColumns(TavrelVerifyEnabled()));
}

TpzTavrelFrame::~TpzTavrelFrame() = default;

void TpzTavrelFrame::loadList(TADODataSet *&ADataSet)
{
    // Without an account set nothing is fetched and the list keeps what it shows.
    if (LoadTavrelList(GetParams, *ADODataSet1) != TavrelLoad::NotAsked)
        ADataSet = ADODataSet1;
}

TBaseListFrame *CreateTavrelFrame(QWidget *owner, int ywlbId, const TGetParamsFunc &getParams)
{
    Q_UNUSED(ywlbId);
    return CreateLeafFrame<TpzTavrelFrame>(owner, getParams);
}
