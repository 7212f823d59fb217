#include "tbatchprogressdialog.h"

#include <QApplication>
#include <QPointer>

TBatchProgressDialog::TBatchProgressDialog(int total, const QString &caption, QWidget *parent)
    : QProgressDialog(parent), m_total(total)
{
    setObjectName(QStringLiteral("BatchProgress"));
    setWindowTitle(caption);
    setWindowModality(Qt::ApplicationModal);
    setCancelButtonText(QStringLiteral("取消"));
    setRange(0, total);
    setMinimumDuration(0);
    setAutoClose(true);
    setAutoReset(false);
    setMinimumWidth(320);
    setLabelText(ProgressText(0, total, {}));
    setValue(0);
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

TBatchProgressFactory TBatchProgressDialog::Factory(QWidget *parent)
{
    QPointer<QWidget> owner(parent);
    return [owner](int total, const QString &caption) -> std::unique_ptr<TBatchProgress> {
        QWidget *window = owner ? owner->window() : QApplication::activeWindow();
        return std::make_unique<TBatchProgressDialog>(total, caption, window);
    };
}
