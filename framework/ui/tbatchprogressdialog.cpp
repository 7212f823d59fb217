#include "tbatchprogressdialog.h"

#include "platform/core/msgbox.h"

#include <QApplication>
#include <QCloseEvent>
#include <QPointer>
#include <QShortcut>

namespace {

/** The batches' progress dialogs alive, the newest last (a batch may run from a question of
    another one's record). */
QList<TBatchProgressDialog *> &progressDialogs()
{
    static QList<TBatchProgressDialog *> dialogs;
    return dialogs;
}

} // namespace

TBatchProgressDialog::TBatchProgressDialog(int total, const QString &caption, QWidget *parent)
    : QProgressDialog(parent), m_caption(caption), m_total(total)
{
    progressDialogs().append(this);
    setObjectName(QStringLiteral("BatchProgress"));
    setWindowTitle(caption);
    setWindowModality(Qt::ApplicationModal);
    setCancelButtonText(QStringLiteral("取消"));
    // Escape asks before it cancels (reject), as closing does; the button cancels at once.
    for (QShortcut *shortcut : findChildren<QShortcut *>()) {
        if (shortcut->key() == QKeySequence(QKeySequence::Cancel))
            shortcut->setEnabled(false);
    }
    setRange(0, total);
    setMinimumDuration(0);
    setAutoClose(true);
    setAutoReset(false);
    setMinimumWidth(320);
    setLabelText(ProgressText(0, total, {}));
    setValue(0);
}

TBatchProgressDialog::~TBatchProgressDialog()
{
    progressDialogs().removeAll(this);
}

TBatchProgressDialog *TBatchProgressDialog::Running()
{
    const QList<TBatchProgressDialog *> &dialogs = progressDialogs();
    for (auto it = dialogs.crbegin(); it != dialogs.crend(); ++it) {
        if (!(*it)->wasCanceled() && (*it)->m_done < (*it)->m_total)
            return *it;
    }
    return nullptr;
}

bool TBatchProgressDialog::AskToCancel()
{
    if (!cancelAsked())
        return false;
    cancel();
    return true;
}

QString TBatchProgressDialog::ProgressText(int done, int total, const QString &recordText)
{
    QString text = QStringLiteral("已处理 %1 / %2 条").arg(done).arg(total);
    if (!recordText.isEmpty())
        text += QStringLiteral("\n当前证券代码：") + recordText;
    return text;
}

bool TBatchProgressDialog::Step(int done, const QString &recordText)
{
    m_done = done;
    if (wasCanceled())
        return false;
    // Repainting after every record would cost more than the record itself: the texts follow
    // a few times a second, and always at the end.
    if (!m_shown.isValid() || m_shown.elapsed() >= 40 || done >= m_total) {
        setLabelText(ProgressText(done, m_total, recordText));
        setValue(done);
        m_shown.start();
    }
    // Let the dialog paint and take a click on Cancel between two records.
    QCoreApplication::processEvents();
    return !wasCanceled();
}

bool TBatchProgressDialog::cancelAsked()
{
    if (wasCanceled() || m_done >= m_total)
        return true;
    const QString question
        = QStringLiteral("%1正在进行（已处理 %2 / %3 条）。是否取消其余的记录？\r\n"
                         "已处理的记录保持不变。")
              .arg(m_caption)
              .arg(m_done)
              .arg(m_total);
    return pzMsgBox(question, m_caption, MsgBox::AskOkCancel) == MsgBox::IdOk;
}

void TBatchProgressDialog::closeEvent(QCloseEvent *event)
{
    if (!cancelAsked()) {
        event->ignore();
        return;
    }
    QProgressDialog::closeEvent(event);
}

void TBatchProgressDialog::reject()
{
    if (cancelAsked())
        cancel();
}

TBatchProgressFactory TBatchProgressDialog::Factory(QWidget *parent)
{
    QPointer<QWidget> owner(parent);
    return [owner](int total, const QString &caption) -> std::unique_ptr<TBatchProgress> {
        QWidget *window = owner ? owner->window() : QApplication::activeWindow();
        return std::make_unique<TBatchProgressDialog>(total, caption, window);
    };
}
