#pragma once

#include "framework/core/recordexecutor.h"

#include <QElapsedTimer>
#include <QProgressDialog>

/**
 * The modal progress of a long record batch: records done of the batch and the record at hand
 * (its security code). It keeps the window responsive between two records; Cancel ends the
 * batch before the next record.
 */
class TBatchProgressDialog : public QProgressDialog, public TBatchProgress
{
    Q_OBJECT
public:
    TBatchProgressDialog(int total, const QString &caption, QWidget *parent = nullptr);

    bool Step(int done, const QString &recordText) override;

    /** The text shown for `done` of `total` records, the next one showing `recordText`. */
    static QString ProgressText(int done, int total, const QString &recordText);
    /** A factory for TRecordWorkflow::ProgressFactory: dialogs over `parent`'s window. */
    static TBatchProgressFactory Factory(QWidget *parent);

private:
    int m_total;
    QElapsedTimer m_shown;
};
