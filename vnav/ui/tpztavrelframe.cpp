#include "tpztavrelframe.h"

#include "columnspec.h"
#include "dataset.h"
#include "pztavreledit.h"
#include "recordworkflow.h"
#include "tavrelkind.h"
#include "tavrellist.h"
#include "tbatchprogressdialog.h"

#include <QStackedLayout>

TpzTavrelFrame::TpzTavrelFrame(QWidget *owner) : TBaseListFrame(owner)
{
    ADODataSet1 = new TADODataSet(this);
    ADODataSet1->setObjectName(QStringLiteral("ADODataSet1"));
    ADODataSet1->setEnableBCD(false);

    // The frame's add action confirms records.
    acAdd->setText(QStringLiteral("确认"));
    acAdd->setHint(QStringLiteral("确认"));
    acAdd->setImageIndex(5);
    acAdd->setShortcut(QKeySequence());

    SetLookField(QStringLiteral("l_id"));
    OnRefresh = [this](TADODataSet *&ADataSet) { loadList(ADataSet); };
    OnOpenNode = [](const Variant &NodeID) { return ViewTavrelRecord(NodeID); };
    OnEditNode = [](const Variant &NodeID) { return EditTavrelRecord(NodeID); };

    m_workflow = std::make_unique<TRecordWorkflow>(*this, TavrelKind());
    m_workflow->VerifySingle = [](const Variant &NodeID) { return VerifyTavrelRecord(NodeID); };
    m_workflow->ProgressFactory = TBatchProgressDialog::Factory(this);
    OnAddNode = [this](Variant &NodeID) { return ConfirmRecords(NodeID); };
    OnDelNode = [this](const Variant &NodeID) { return DeleteRecords(NodeID); };
    OnVerifyNode = [this](const Variant &NodeID) { return VerifyRecords(NodeID); };
    OnUndoNode = [this](const Variant &NodeID) { return UndoRecords(NodeID); };
    declareColumns();
    DBGridEh1->setFrozenCols(3);
}

TpzTavrelFrame::~TpzTavrelFrame() = default;

bool TpzTavrelFrame::ConfirmRecords(Variant &NodeID)
{
    return m_workflow->ConfirmRecords(NodeID);
}

bool TpzTavrelFrame::DeleteRecords(const Variant &NodeID)
{
    return m_workflow->DeleteRecords(NodeID);
}

bool TpzTavrelFrame::VerifyRecords(const Variant &NodeID)
{
    return m_workflow->VerifyRecords(NodeID);
}

bool TpzTavrelFrame::UndoRecords(const Variant &NodeID)
{
    return m_workflow->UndoRecords(NodeID);
}

void TpzTavrelFrame::declareColumns()
{
    for (const TavrelColumn &declared : TavrelColumns(TavrelVerifyEnabled())) {
        TColumnEh *column = FindColumn(declared.field, true);
        ApplyColumnSpec(column, declared.spec);
        if (!declared.lookupKeys.isEmpty()) {
            column->setKeyList(splitLookupList(declared.lookupKeys));
            column->setPickList(splitLookupList(declared.lookupTexts));
        }
        if (!declared.dictionary.isEmpty())
            FillColumnLookup(column, declared.dictionary);
    }
}

void TpzTavrelFrame::loadList(TADODataSet *&ADataSet)
{
    // Without an account set nothing is fetched and the list keeps what it shows.
    if (LoadTavrelList(GetParams, *ADODataSet1) != TavrelLoad::NotAsked)
        ADataSet = ADODataSet1;
}

TBaseListFrame *CreateTavrelFrame(QWidget *owner, int ywlbId, const TGetParamsFunc &getParams)
{
    Q_UNUSED(ywlbId);
    auto *frame = new TpzTavrelFrame(owner);
    frame->setObjectName(QString());
    frame->GetParams = getParams;
    if (owner) {
        // The frames of an owner lie on top of each other, the one brought to front visible.
        QLayout *layout = owner->layout();
        if (!layout) {
            auto *stack = new QStackedLayout(owner);
            stack->setStackingMode(QStackedLayout::StackAll);
            stack->setContentsMargins(0, 0, 0, 0);
            layout = stack;
        }
        layout->addWidget(frame);
    }
    return frame;
}
