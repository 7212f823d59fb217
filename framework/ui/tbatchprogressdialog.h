#pragma once

#include "framework/core/recordexecutor.h"

#include <QElapsedTimer>
#include <QProgressDialog>

/**
 * The modal progress of a long record batch: records done of the batch and the record at hand
 * (its security code). It keeps the window responsive between two records; Cancel ends the
 * batch before the next record; closing the dialog asks first.
 */
class TBatchProgressDialog : public QProgressDialog, public TBatchProgress
{
    Q_OBJECT
public:
    TBatchProgressDialog(int total, const QString &caption, QWidget *parent = nullptr);
    ~TBatchProgressDialog() override;

    bool Step(int done, const QString &recordText) override;

    /** The text shown for `done` of `total` records, the next one showing `recordText`. */
    static QString ProgressText(int done, int total, const QString &recordText);
    /** The progress of the batch running now (the newest one not finished), or nullptr. */
    static TBatchProgressDialog *Running();
    /** Asks whether to cancel the rest of the batch, as closing the dialog does, and cancels
        it when the user says OK: the batch stops before its next record. True when the batch
        stops (or had stopped). */
    bool AskToCancel();

    /** A factory for TRecordWorkflow::ProgressFactory: dialogs over `parent`'s window. */
    static TBatchProgressFactory Factory(QWidget *parent);

protected:
    /** Closing the dialog (its title bar, Escape) during the batch asks whether to cancel
        it; the batch goes on when the user says no. */
    void closeEvent(QCloseEvent *event) override;
    void reject() override;

private:
    bool cancelAsked();

    QString m_caption;
    int m_total;
    int m_done = 0;
    QElapsedTimer m_shown;
};
