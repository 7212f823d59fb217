/*
 * Builds a dialog that shows a check's text above a grid of its records, can export that grid, and
 * reports one MsgBox answer. The records run from a cloned recordset through a data set and a data
 * source into the grid, which gets columns just for known fields that are present. Each answer
 * button stores its id and ends the dialog; Shower wraps building, running and reading the answer
 * in one call.
 */
#include "tcheckrecordsdialog.h"

#include "platform/core/dataset.h"
#include "platform/core/msgbox.h"
#include "platform/core/recordset.h"
#include "platform/ui/tdbgrideh.h"
#include "platform/ui/trepactions.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

/** The columns of a check's records: those of its fields the answers carry. */
const struct
{
    const char16_t *field;
    const char16_t *title;
    int width;
} kCheckColumns[] = {{u"l_ztbh", u"账套编号", 80},
                     {u"d_hqrq", u"行情日期", 90},
                     {u"vc_zqdm", u"证券代码", 100},
                     {u"en_spj", u"虚拟净值", 140}};

} // namespace

TCheckRecordsDialog::TCheckRecordsDialog(const QString &text, const QString &caption, int flags,
                                         const TRecordsetPtr &records, QWidget *parent)
    : QDialog(parent),
      // Closed without a button: Cancel where the box has one, as the message box answers.
      m_answer((flags & MsgBox::ButtonMask) == MsgBox::Ok ? MsgBox::IdOk : MsgBox::IdCancel)
{
    setObjectName(QStringLiteral("CheckRecordsDialog"));
    setWindowTitle(caption);
    auto *layout = new QVBoxLayout(this);
    lblText = new QLabel(text.trimmed(), this);
    lblText->setObjectName(QStringLiteral("lblText"));
    lblText->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(lblText);

    m_dataSet = new TADODataSet(this);
    m_dataSet->setRecordset(records ? records->clone() : nullptr);
    // Shows at least two and at most twelve decimals with grouped thousands, so 1234.5 reads
    // 1,234.50.
    if (m_dataSet->fieldIndex(u"en_spj") >= 0)
        m_dataSet->setDisplayFormat(QStringLiteral("en_spj"), QStringLiteral(",##0.00##########"));
    m_source = new TDataSource(this);
    m_source->setDataSet(m_dataSet);
    grdRecords = new TDBGridEh(this);
    grdRecords->setObjectName(QStringLiteral("grdRecords"));
    // The recordset must already be set here, since fieldIndex decides which columns exist; the
    // order of the table is the order on screen.
    for (const auto &c : kCheckColumns) {
        if (m_dataSet->fieldIndex(c.field) < 0)
            continue;
        TColumnEh *column = grdRecords->AddColumn();
        column->setFieldName(QString::fromUtf16(c.field));
        column->setTitleCaption(QString::fromUtf16(c.title));
        column->setWidth(c.width);
    }
    grdRecords->setDataSource(m_source);
    layout->addWidget(grdRecords, 1);

    Export = new TRepExportExcel(this);
    Export->setTarget(grdRecords);
    Export->setTitle(caption);
    Export->setSheetName(caption);

    // The box's own buttons, then the export.
    const int buttons = flags & MsgBox::ButtonMask;
    // Any button set other than the two tested below ends up with a lone 确定.
    QDialogButtonBox::StandardButtons standard = QDialogButtonBox::Ok;
    if (buttons == MsgBox::YesNoCancel)
        standard = QDialogButtonBox::Yes | QDialogButtonBox::No | QDialogButtonBox::Cancel;
    else if (buttons == MsgBox::OkCancel)
        standard = QDialogButtonBox::Ok | QDialogButtonBox::Cancel;
    Buttons = new QDialogButtonBox(standard, this);
    const std::pair<QDialogButtonBox::StandardButton, std::pair<const char16_t *, int>> answers[]
        = {{QDialogButtonBox::Ok, {u"确定", MsgBox::IdOk}},
           {QDialogButtonBox::Yes, {u"是", MsgBox::IdYes}},
           {QDialogButtonBox::No, {u"否", MsgBox::IdNo}},
           {QDialogButtonBox::Cancel, {u"取消", MsgBox::IdCancel}}};
    for (const auto &[which, answer] : answers) {
        // button() gives nullptr for a button the box was not built with, so the full table can be
        // walked for every button set.
        if (QPushButton *button = Buttons->button(which)) {
            button->setText(QString::fromUtf16(answer.first));
            const int id = answer.second;
            connect(button, &QPushButton::clicked, this, [this, id] {
                m_answer = id;
                // 否 closes as Accepted just like 是, so callers have to read Answer() instead of
                // the result of exec().
                done(id == MsgBox::IdCancel ? QDialog::Rejected : QDialog::Accepted);
            });
        }
    }
    // ActionRole keeps the dialog open after an export, and m_answer stays as it was.
    btnExport = Buttons->addButton(QStringLiteral("导出"), QDialogButtonBox::ActionRole);
    btnExport->setObjectName(QStringLiteral("btnExport"));
    connect(btnExport, &QPushButton::clicked, Export, &TRepExportExcel::ExecuteTarget);
    layout->addWidget(Buttons);
    resize(560, 420);
}

// Detaches the grid before the base destructor deletes the children: the data set and source were
// created earlier, so they go before the grid.
TCheckRecordsDialog::~TCheckRecordsDialog()
{
    grdRecords->setDataSource(nullptr);
}

TCheckBox TCheckRecordsDialog::Shower(QWidget *parent)
{
    // The returned function may outlive the widget; the pointer then reads null and the dialog
    // opens without a parent.
    QPointer<QWidget> owner(parent);
    return [owner](const QString &text, const QString &caption, int flags,
                   const TRecordsetPtr &records) {
        TCheckRecordsDialog dialog(text, caption, flags, records,
                                   owner ? owner->window() : nullptr);
        dialog.exec();
        return dialog.Answer();
    };
}
