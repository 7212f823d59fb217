#pragma once

#include "framework/core/recordexecutor.h"

#include <QDialog>

class QCheckBox;
class QDialogButtonBox;
class QLabel;
class QLineEdit;
class QTableWidget;

/**
 * The reasons of records beyond the excess band, asked before they are confirmed or verified:
 * one reason for the whole batch, or with "逐条填写原因" one per record in the table. OK is
 * enabled only while every record has a reason that is not blank.
 */
class TReasonDialog : public QDialog
{
    Q_OBJECT
public:
    TReasonDialog(const QList<TFlaggedRecord> &records, const QString &caption,
                  QWidget *parent = nullptr);

    QLabel *lblHead = nullptr;
    /** The batch's reason (designer name edtReason). */
    QLineEdit *edtReason = nullptr;
    /** One reason per record (shown for more than one record). */
    QCheckBox *cbPerRecord = nullptr;
    /** A row per record: its line and its reason. */
    QTableWidget *tblReasons = nullptr;
    QDialogButtonBox *Buttons = nullptr;

    /** The reason of each record, trimmed, as OK would give them. */
    QHash<qint64, QString> Reasons() const;
    /** Whether every record has a reason (OK enabled). */
    bool Complete() const;

    /** An asker for TRecordExecutor::AskReasons: the dialog modal over `parent`'s window. */
    static decltype(TRecordExecutor::AskReasons) Asker(QWidget *parent);

private:
    void updateState();

    QList<qint64> m_ids;
};
