/*
 * Sets up the virtual NAV list by handing one data set and the Tavrel kinds to the shared refresh,
 * column, workflow and import helpers.
 */
#include "tpztavrelframe.h"

#include "framework/ui/recordlistframe.h"
#include "import/ui/timportdialog.h"
#include "platform/core/dataset.h"
#include "pztavreledit.h"
#include "vnav/core/tavrelkind.h"
#include "vnav/core/tavrellist.h"

TpzTavrelFrame::TpzTavrelFrame(QWidget *owner) : TBaseListFrame(owner)
{
    ADODataSet1 = new TADODataSet(this);
    ADODataSet1->setObjectName(QStringLiteral("ADODataSet1"));
    // GetParams is still empty here and is assigned after construction, so the refresh must read
    // the member when it runs, not a copy taken now.
    OnRefresh = RecordListRefresh(TavrelListKind(), GetParams, *ADODataSet1);
    SetupRecordListFrame(*this, *ADODataSet1, TavrelListKind().columns);
    m_workflow = ConnectRecordOperations(*this, TavrelKind(),
                                         {ViewTavrelRecord, EditTavrelRecord, VerifyTavrelRecord});
    SetImportHandler([this](const QStringList &files) {
        return RunImportDialog(this, TImportKind::Tavrel, TavrelKind(), files);
    });
}

TpzTavrelFrame::~TpzTavrelFrame() = default;

TBaseListFrame *CreateTavrelFrame(QWidget *owner, int ywlbId, const TGetParamsFunc &getParams)
{
    Q_UNUSED(ywlbId);
    return CreateLeafFrame<TpzTavrelFrame>(owner, getParams);
}
