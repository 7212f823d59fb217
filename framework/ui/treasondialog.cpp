/*
 * Asks for the reasons of flagged records, either one for the whole batch or one for each row.
 * Each edit, tick or table change runs updateState, which mirrors the shared reason into the table
 * and enables OK according to Complete. Reasons builds the result from the inputs, and Complete
 * judges that same result, so the button and the returned reasons cannot disagree. Asker wraps the
 * dialog as a function that a TRecordExecutor can call.
 */
#include "treasondialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

TReasonDialog::TReasonDialog(const QList<TFlaggedRecord> &records, const QString &caption,
                             QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("ReasonDialog"));
    setWindowTitle(caption);
    auto *layout = new QVBoxLayout(this);
    lblHead = new QLabel(QStringLiteral("以下记录超出变动阈值，须填写原因："), this);
    lblHead->setObjectName(QStringLiteral("lblHead"));
    layout->addWidget(lblHead);

    tblReasons = new QTableWidget(int(records.size()), 2, this);
    tblReasons->setObjectName(QStringLiteral("tblReasons"));
    tblReasons->setHorizontalHeaderLabels({QStringLiteral("记录"), QStringLiteral("原因")});
    tblReasons->verticalHeader()->hide();
    tblReasons->horizontalHeader()->setStretchLastSection(true);
    for (int row = 0; row < records.size(); ++row) {
        // m_ids runs parallel to the table rows; Reasons pairs them by index, so the rows must not
        // be sorted or removed.
        m_ids << records.at(row).id;
        auto *line = new QTableWidgetItem(records.at(row).line);
        line->setFlags(line->flags() & ~Qt::ItemIsEditable);
        line->setToolTip(records.at(row).line);
        tblReasons->setItem(row, 0, line);
        // Each row needs an item in the reason column, as updateState writes to it without a null
        // check.
        tblReasons->setItem(row, 1, new QTableWidgetItem);
    }
    tblReasons->resizeColumnToContents(0);
    layout->addWidget(tblReasons);

    auto *reasonRow = new QHBoxLayout;
    auto *reasonLabel = new QLabel(QStringLiteral("原因"), this);
    reasonRow->addWidget(reasonLabel);
    edtReason = new QLineEdit(this);
    edtReason->setObjectName(QStringLiteral("edtReason"));
    reasonLabel->setBuddy(edtReason);
    reasonRow->addWidget(edtReason, 1);
    layout->addLayout(reasonRow);

    cbPerRecord = new QCheckBox(QStringLiteral("逐条填写原因"), this);
    cbPerRecord->setObjectName(QStringLiteral("cbPerRecord"));
    // With a single record the shared reason is already that record's own, so the choice is not
    // offered.
    cbPerRecord->setVisible(records.size() > 1);
    layout->addWidget(cbPerRecord);

    Buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    Buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("确定"));
    Buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("取消"));
    layout->addWidget(Buttons);
    connect(Buttons, &QDialogButtonBox::accepted, this, [this] {
        if (Complete())
            accept();
    });
    connect(Buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(edtReason, &QLineEdit::textChanged, this, &TReasonDialog::updateState);
    connect(cbPerRecord, &QCheckBox::toggled, this, &TReasonDialog::updateState);
    connect(tblReasons, &QTableWidget::itemChanged, this, &TReasonDialog::updateState);
    // Room for up to ten rows: 3 records give a height of 232, 10 or more give 400.
    resize(640, 160 + 24 * int(std::min<qsizetype>(records.size(), 10)));
    // No signal has fired yet, so this call sets the first state: the table locked and OK disabled
    // while the reason is blank.
    updateState();
    edtReason->setFocus();
}

// Keyed by record id, so if an id occurred twice the later row's reason would stand. In shared
// mode the text comes from the edit line, not from its copies in the table.
QHash<qint64, QString> TReasonDialog::Reasons() const
{
    QHash<qint64, QString> reasons;
    const bool perRecord = cbPerRecord->isChecked();
    const QString shared = edtReason->text().trimmed();
    for (int row = 0; row < m_ids.size(); ++row) {
        const QTableWidgetItem *item = tblReasons->item(row, 1);
        reasons.insert(m_ids.at(row), perRecord && item ? item->text().trimmed() : shared);
    }
    return reasons;
}

bool TReasonDialog::Complete() const
{
    const QHash<qint64, QString> reasons = Reasons();
    // An empty batch is not complete: none_of alone would be true for it.
    return !reasons.isEmpty()
           && std::none_of(reasons.cbegin(), reasons.cend(),
                           [](const QString &reason) { return reason.isEmpty(); });
}

void TReasonDialog::updateState()
{
    const bool perRecord = cbPerRecord->isChecked();
    edtReason->setEnabled(!perRecord);
    tblReasons->setEditTriggers(perRecord ? QAbstractItemView::AllEditTriggers
                                          : QAbstractItemView::NoEditTriggers);
    for (int row = 0; row < tblReasons->rowCount(); ++row) {
        QTableWidgetItem *reason = tblReasons->item(row, 1);
        // setText emits itemChanged, which is connected to this method; unblocked, each write
        // would call it again.
        const QSignalBlocker quiet(tblReasons);
        // The copies also serve as a start for separate reasons: after ticking the box each row
        // holds the shared text. Unticking it overwrites what was typed in the rows.
        if (!perRecord)
            reason->setText(edtReason->text());
    }
    Buttons->button(QDialogButtonBox::Ok)->setEnabled(Complete());
}

decltype(TRecordExecutor::AskReasons) TReasonDialog::Asker(QWidget *parent)
{
    // The returned function can outlive the widget; the QPointer then turns null and the dialog
    // opens without a parent.
    QPointer<QWidget> owner(parent);
    return [owner](const QList<TFlaggedRecord> &records,
                   const QString &caption) -> std::optional<QHash<qint64, QString>> {
        TReasonDialog dialog(records, caption, owner ? owner->window() : nullptr);
        // nullopt means the user cancelled, which the caller can tell apart from a set of reasons.
        if (dialog.exec() != QDialog::Accepted)
            return std::nullopt;
        return dialog.Reasons();
    };
}
