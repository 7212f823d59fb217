/*
 * Wires the external trade list from shared parts: a data set, a refresh, the columns and the
 * record operations. A refresh fills the data set that the grid shows, and the operations run
 * through the workflow object kept by the frame.
 */
#include "tpzwbjysjframe.h"

#include "framework/ui/recordlistframe.h"
#include "import/ui/timportdialog.h"
#include "platform/core/dataset.h"
#include "pzwbjysjedit.h"
#include "trade/core/wbjysjkind.h"
#include "trade/core/wbjysjlist.h"

TpzWbjysjFrame::TpzWbjysjFrame(QWidget *owner) : TBaseListFrame(owner)
{
    ADODataSet1 = new TADODataSet(this);
    ADODataSet1->setObjectName(QStringLiteral("ADODataSet1"));
    // GetParams is still empty here and is assigned after construction, so a refresh has to work
    // with the member's later value.
    OnRefresh = RecordListRefresh(WbjysjListKind(), GetParams, *ADODataSet1);
    SetupRecordListFrame(*this, *ADODataSet1, WbjysjListKind().columns);
    // The three routines go in the order view, edit, verify.
    m_workflow = ConnectRecordOperations(*this, WbjysjKind(),
                                         {ViewWbjysjRecord, EditWbjysjRecord, VerifyWbjysjRecord});
    SetImportHandler([this](const QStringList &files) {
        return RunImportDialog(this, TImportKind::Wbjysj, WbjysjKind(), files);
    });
}

TpzWbjysjFrame::~TpzWbjysjFrame() = default;

TBaseListFrame *CreateWbjysjFrame(QWidget *owner, int ywlbId, const TGetParamsFunc &getParams)
{
    Q_UNUSED(ywlbId);
    return CreateLeafFrame<TpzWbjysjFrame>(owner, getParams);
}
