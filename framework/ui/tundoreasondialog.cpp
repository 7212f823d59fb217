/*
 * Asks why records are being undone and hands the answer back as text. Asker wraps the dialog in a
 * callback: each call builds a fresh dialog, runs it modally and returns the trimmed reason on OK,
 * or nullopt otherwise. Reason is the single reading of the input, shared by the button state, the
 * accept check and the result, so all three agree on what counts as blank.
 */
#include "tundoreasondialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The longest reason the services keep.
constexpr int MaxReasonLength = 200;

} // namespace

TUndoReasonDialog::TUndoReasonDialog(int records, bool required, const QString &caption,
                                     QWidget *parent)
    : QDialog(parent), m_required(required)
{
    setObjectName(QStringLiteral("UndoReasonDialog"));
    setWindowTitle(caption);
    auto *layout = new QVBoxLayout(this);
    const QString what = records > 1 ? QStringLiteral("撤销这 %1 条记录的修改").arg(records)
                                     : QStringLiteral("撤销这条记录的修改");
    lblHead = new QLabel(
        what + (required ? QStringLiteral("，须填写原因：") : QStringLiteral("，原因（可不填）：")),
        this);
    lblHead->setObjectName(QStringLiteral("lblHead"));
    layout->addWidget(lblHead);
    cbReason = new QComboBox(this);
    cbReason->setObjectName(QStringLiteral("cbReason"));
    cbReason->setEditable(true);
    cbReason->setInsertPolicy(QComboBox::NoInsert);
    cbReason->addItems(CommonReasons());
    // Filling an empty combo box selects its first entry; without this reset "数据错误" would be given
    // as a reason nobody chose.
    cbReason->setCurrentIndex(-1);
    cbReason->lineEdit()->setMaxLength(MaxReasonLength);
    cbReason->lineEdit()->setPlaceholderText(QStringLiteral("选择或填写原因"));
    cbReason->setMinimumWidth(320);
    layout->addWidget(cbReason);
    Buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    Buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("确定"));
    Buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("取消"));
    layout->addWidget(Buttons);
    connect(Buttons, &QDialogButtonBox::accepted, this, [this] {
        if (!m_required || !Reason().isEmpty())
            accept();
    });
    connect(Buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(cbReason, &QComboBox::currentTextChanged, this, &TUndoReasonDialog::updateState);
    // The text was cleared before the signal was connected, so the initial button state must be
    // set here.
    updateState();
    cbReason->setFocus();
}

QString TUndoReasonDialog::Reason() const
{
    return cbReason->currentText().trimmed();
}

const QStringList &TUndoReasonDialog::CommonReasons()
{
    static const QStringList reasons{QStringLiteral("数据错误"), QStringLiteral("重复记录"),
                                     QStringLiteral("来源更正")};
    return reasons;
}

void TUndoReasonDialog::updateState()
{
    Buttons->button(QDialogButtonBox::Ok)->setEnabled(!m_required || !Reason().isEmpty());
}

decltype(TRecordExecutor::AskUndoReason) TUndoReasonDialog::Asker(QWidget *parent)
{
    // The callback may outlive the widget; the guarded pointer then turns null and the dialog
    // opens without a parent.
    QPointer<QWidget> owner(parent);
    return [owner](int records, const QString &caption) -> std::optional<QString> {
        TUndoReasonDialog dialog(records, UndoReasonRequired(), caption,
                                 owner ? owner->window() : nullptr);
        if (dialog.exec() != QDialog::Accepted)
            return std::nullopt;
        // An empty string means OK without an optional reason, which callers can tell from the
        // nullopt of a cancel.
        return dialog.Reason();
    };
}
