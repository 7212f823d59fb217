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

    bool Step(int done, const QString &recordText) override;

    /** The text shown for `done` of `total` records, the next one showing `recordText`. */
    static QString ProgressText(int done, int total, const QString &recordText);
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
