#pragma once

#include "framework/core/recordlist.h"
#include "framework/core/tgetparamsfunc.h"
#include "tbaselistframe.h"

#include <functional>
#include <memory>

class TADODataSet;
class TRecordWorkflow;
struct TRecordKind;

/**
 * Makes a list frame a record list: its data set reads decimals as floating point, the key is
 * "l_id", the add action confirms records ("确认", icon 5, no shortcut), the columns are
 * declared in order with their lookups, and the first three columns stay in place. The columns
 * are those of the frame's verification state, and follow it when the window switches it: the
 * frame never reads the verification switch itself.
 */
void SetupRecordListFrame(TBaseListFrame &frame, TADODataSet &dataSet,
                          const TRecordColumnsFunc &columnsFor);

/** The entry routines of a record kind's dialog, each on a record key and true when the
    dialog was closed with OK. */
struct TRecordDialogEntries
{
    std::function<bool(const Variant &NodeID)> view;
    std::function<bool(const Variant &NodeID)> edit;
    std::function<bool(const Variant &NodeID)> verify;
};

/**
 * Plugs the record operations of `kind` into a list frame: OnOpenNode and OnEditNode open the
 * dialog in view and edit mode, OnAddNode confirms, OnDelNode deletes, OnVerifyNode verifies
 * (one record through the dialog in verify mode) and OnUndoNode undoes, through the returned
 * workflow; long batches show their progress over the frame. The frame keeps the workflow.
 */
std::unique_ptr<TRecordWorkflow> ConnectRecordOperations(TBaseListFrame &frame,
                                                         const TRecordKind &kind,
                                                         const TRecordDialogEntries &dialog);

/** Lays a frame made by a leaf's factory into its owner, where the frames of the leaves lie on
    top of each other and the one brought to front is seen. Nothing for no owner. */
void PlaceLeafFrame(QWidget *owner, TBaseListFrame *frame);

/** A leaf's frame of class `Frame`, owned by and laid into `owner`, with the window's query
    builder stored in its GetParams. */
template <class Frame>
TBaseListFrame *CreateLeafFrame(QWidget *owner, const TGetParamsFunc &getParams)
{
    auto *frame = new Frame(owner);
    frame->setObjectName(QString());
    frame->GetParams = getParams;
    PlaceLeafFrame(owner, frame);
    return frame;
}
