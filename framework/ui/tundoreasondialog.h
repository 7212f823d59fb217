#pragma once

#include "framework/core/recordexecutor.h"

#include <QDialog>

class QComboBox;
class QDialogButtonBox;
class QLabel;

/**
 * Why records are undone: one of the common reasons ("数据错误", "重复记录", "来源更正") or a
 * text of one's own, at most 200 characters. When the reason is mandatory, OK is enabled only
 * while it is not blank.
 */
class TUndoReasonDialog : public QDialog
{
    Q_OBJECT
public:
    TUndoReasonDialog(int records, bool required, const QString &caption,
                      QWidget *parent = nullptr);

    QLabel *lblHead = nullptr;
    /** The reason, chosen or typed (designer name cbReason). */
    QComboBox *cbReason = nullptr;
    QDialogButtonBox *Buttons = nullptr;

    /** The reason as OK would give it, trimmed. */
    QString Reason() const;

    /** The common reasons the list offers. */
    static const QStringList &CommonReasons();
    /** An asker for TRecordExecutor::AskUndoReason: the dialog modal over `parent`'s window. */
    static decltype(TRecordExecutor::AskUndoReason) Asker(QWidget *parent);

private:
    void updateState();

    bool m_required = false;
};
