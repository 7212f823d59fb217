#include "recordlistframe.h"

#include "framework/core/columnspec.h"
#include "framework/core/recordchecks.h"
#include "framework/core/recordworkflow.h"
#include "platform/core/dataset.h"
#include "tbaselistframe.h"
#include "tbatchprogressdialog.h"
#include "tcheckrecordsdialog.h"
#include "thistorydialog.h"
#include "timagelist.h"
#include "treasondialog.h"
#include "tundoreasondialog.h"

#include <QStackedLayout>

#include <algorithm>

namespace {

void declareColumns(TBaseListFrame &frame, const QList<TRecordColumn> &columns)
{
    for (const TRecordColumn &declared : columns) {
        TColumnEh *column = frame.FindColumn(declared.field, true);
        frame.ApplyColumnSpec(column, declared.spec);
        if (!declared.lookupKeys.isEmpty()) {
            column->setKeyList(splitLookupList(declared.lookupKeys));
            column->setPickList(splitLookupList(declared.lookupTexts));
        }
        if (!declared.dictionary.isEmpty())
            frame.FillColumnLookup(column, declared.dictionary);
        // A pending modification's value, where the list carries one, shows after the value
        // in force, so that a checker verifies what they saw.
        column->setNextFieldName(declared.field + QStringLiteral("_dfh"));
    }
}

/** The check columns follow the answer: shown after the others when the list carries the
    check fields, gone when it does not. */
void followCheckColumns(TBaseListFrame &frame, const TADODataSet *shown)
{
    const TRecordsetPtr rows = shown && shown->active() ? shown->recordset() : nullptr;
    const bool checked = rows && HasCheckFields(*rows);
    const QList<TRecordColumn> columns = RecordCheckColumns();
    const bool present = frame.FindColumn(columns.constFirst().field, false) != nullptr;
    if (checked == present)
        return;
    if (checked) {
        declareColumns(frame, columns);
        return;
    }
    for (const TRecordColumn &c : columns)
        frame.DBGridEh1->RemoveColumn(frame.FindColumn(c.field, false));
}

} // namespace

void SetupRecordListFrame(TBaseListFrame &frame, TADODataSet &dataSet,
                          const TRecordColumnsFunc &columnsFor)
{
    dataSet.setEnableBCD(false);

    frame.acAdd->setText(QStringLiteral("确认"));
    frame.acAdd->setHint(QStringLiteral("确认"));
    frame.acAdd->setImageIndex(ToolIcon::Confirm);
    frame.acAdd->setShortcut(QKeySequence());

    frame.SetLookField(QStringLiteral("l_id"));
    if (TRefreshEvent load = frame.OnRefresh) {
        frame.OnRefresh = [&frame, load](TADODataSet *&shown) {
            load(shown);
            followCheckColumns(frame, shown);
        };
    }
    declareColumns(frame, columnsFor(frame.VerifyEnabled()));
    frame.DBGridEh1->setFrozenCols(3);
    // The amounts, quantities and shares of the ticked records add up in the status line.
    frame.SetSumFields(
        {QStringLiteral("en_je"), QStringLiteral("l_sl"), QStringLiteral("en_feye")});
    // The columns only one state has go, those of the new state are added after the others
    // (they are the last columns of every record list).
    frame.OnVerifyColumns = [&frame, columnsFor](bool on) {
        const QList<TRecordColumn> now = columnsFor(on);
        for (const TRecordColumn &old : columnsFor(!on)) {
            const bool kept = std::any_of(now.begin(), now.end(), [&](const TRecordColumn &c) {
                return c.field == old.field;
            });
            if (!kept)
                frame.DBGridEh1->RemoveColumn(frame.FindColumn(old.field, false));
        }
        declareColumns(frame, now);
        // The check columns stay the last ones.
        const QList<TRecordColumn> checks = RecordCheckColumns();
        if (frame.FindColumn(checks.constFirst().field, false)) {
            for (const TRecordColumn &c : checks)
                frame.DBGridEh1->RemoveColumn(frame.FindColumn(c.field, false));
            declareColumns(frame, checks);
        }
    };
}

std::unique_ptr<TRecordWorkflow> ConnectRecordOperations(TBaseListFrame &frame,
                                                         const TRecordKind &kind,
                                                         const TRecordDialogEntries &dialog)
{
    frame.OnOpenNode = dialog.view;
    frame.OnEditNode = dialog.edit;
    auto workflow = std::make_unique<TRecordWorkflow>(frame, kind);
    workflow->VerifySingle = dialog.verify;
    workflow->ProgressFactory = TBatchProgressDialog::Factory(&frame);
    workflow->AskReasons = TReasonDialog::Asker(&frame);
    workflow->ShowCheckRecords = TCheckRecordsDialog::Shower(&frame);
    workflow->AskUndoReason = TUndoReasonDialog::Asker(&frame);
    TRecordWorkflow *wf = workflow.get();
    frame.OnAddNode = [wf](Variant &NodeID) { return wf->ConfirmRecords(NodeID); };
    frame.OnDelNode = [wf](const Variant &NodeID) { return wf->DeleteRecords(NodeID); };
    frame.OnVerifyNode = [wf](const Variant &NodeID) { return wf->VerifyRecords(NodeID); };
    frame.OnUndoNode = [wf](const Variant &NodeID) { return wf->UndoRecords(NodeID); };
    if (!kind.historyMethod.isEmpty()) {
        QList<THistoryValue> shown;
        for (const auto &[field, title] : kind.historyValues)
            shown.append({field, title});
        TBaseListFrame *owner = &frame;
        frame.AddHistoryAction([owner, kind, shown](const Variant &NodeID) {
            THistoryDialog::Show(kind.historyMethod, kind.title, NodeID.toInt(), shown, owner);
        });
    }
    return workflow;
}

void PlaceLeafFrame(QWidget *owner, TBaseListFrame *frame)
{
    if (!owner)
        return;
    QLayout *layout = owner->layout();
    if (!layout) {
        // Creating the layout with the owner installs it there, so the next frame finds it and
        // joins the same stack.
        auto *stack = new QStackedLayout(owner);
        stack->setStackingMode(QStackedLayout::StackAll);
        stack->setContentsMargins(0, 0, 0, 0);
        layout = stack;
    }
    // A stack takes its pages through its own addWidget, which QLayout's does not reach.
    if (auto *stack = qobject_cast<QStackedLayout *>(layout))
        stack->addWidget(frame);
    else
        layout->addWidget(frame);
}
