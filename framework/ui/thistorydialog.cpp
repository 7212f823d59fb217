/*
 * Shows a record's stored versions as a grid, one row per version, with changed values in bold red
 * and buttons to export or print. Show reads the entries and opens the dialog; historyRows turns
 * them into a recordset, and the constructor binds that to the grid. The entries are also kept in
 * the dialog, because the grid asks ShownChanged about each cell while it draws, and that answer
 * comes from the entry and not from the recordset.
 */
#include "thistorydialog.h"

#include "platform/core/dataset.h"
#include "platform/core/msgbox.h"
#include "platform/ui/tdbgrideh.h"
#include "platform/ui/trepactions.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The columns every history shows before the record's values.
struct EventColumn
{
    const char *field;
    const char16_t *title;
    int width;
};
// The order here must match the list of entry texts in historyRows, which fills these fields by
// position; a new column needs a change in both places.
constexpr EventColumn EventColumns[] = {
    {"d_time", u"时间", 140},    {"vc_event", u"操作", 120}, {"vc_user", u"用户", 110},
    {"vc_reason", u"原因", 120}, {"vc_note", u"说明", 220},
};

// Lays out the event fields first and the shown values after them: with two values, columns 0 to 4
// hold the event and 5 and 6 the values. Rows keep the order of the entries, which ShownChanged
// relies on to find an entry by its record number.
TRecordsetPtr historyRows(const QList<THistoryEntry> &entries, const QList<THistoryValue> &shown)
{
    std::vector<FieldDef> fields;
    for (const EventColumn &c : EventColumns) {
        FieldDef f;
        f.name = QLatin1String(c.field);
        fields.push_back(f);
    }
    for (const THistoryValue &v : shown) {
        FieldDef f;
        f.name = v.field;
        fields.push_back(f);
    }
    TRecordsetBuilder builder(fields);
    builder.reserve(int(entries.size()));
    for (const THistoryEntry &e : entries) {
        builder.addRow();
        int c = 0;
        for (const QString &text : {e.time, e.event, e.user, e.reason, e.note})
            builder.setText(c++, text);
        for (const THistoryValue &v : shown) {
            // A value the entry does not carry is left unset, which keeps it apart from one stored
            // as an empty text.
            if (e.values.contains(v.field))
                builder.setText(c, e.values.value(v.field));
            // Advances for a missing value too, otherwise the values after it would slide into the
            // wrong columns.
            ++c;
        }
    }
    return builder.finish();
}

} // namespace

THistoryDialog::THistoryDialog(const QString &caption, const QList<THistoryEntry> &entries,
                               const QList<THistoryValue> &shown, QWidget *parent)
    : QDialog(parent), m_entries(entries)
{
    setObjectName(QStringLiteral("HistoryDialog"));
    setWindowTitle(caption);
    auto *layout = new QVBoxLayout(this);
    lblHead = new QLabel(
        QStringLiteral("共 %1 条记录；红色为与上一版本不同的值").arg(entries.size()), this);
    lblHead->setObjectName(QStringLiteral("lblHead"));
    layout->addWidget(lblHead);

    m_dataSet = new TADODataSet(this);
    m_dataSet->setRecordset(historyRows(entries, shown));
    m_source = new TDataSource(this);
    m_source->setDataSet(m_dataSet);
    grdHistory = new TDBGridEh(this);
    grdHistory->setObjectName(QStringLiteral("grdHistory"));
    grdHistory->setDataSource(m_source);
    for (const EventColumn &c : EventColumns) {
        TColumnEh *column = grdHistory->AddColumn();
        column->setFieldName(QLatin1String(c.field));
        column->setTitleCaption(QString::fromUtf16(c.title));
        column->setWidth(c.width);
    }
    // The field names must be those historyRows gave the recordset, as they link each column to
    // its data and to the entry's changed fields.
    for (const THistoryValue &v : shown) {
        TColumnEh *column = grdHistory->AddColumn();
        column->setFieldName(v.field);
        column->setTitleCaption(v.title);
        column->setWidth(90);
    }
    // Runs for the event columns as well; they stay plain unless their field name is among the
    // entry's changed ones.
    grdHistory->OnGetCellParams
        = [this](TDBGridEh *, TColumnEh *column, int recNo, TGridCellParams &params) {
              if (ShownChanged(recNo, column->FieldName())) {
                  params.FontColor = QColor(0xd0, 0x10, 0x10);
                  params.Font.setBold(true);
              }
          };
    layout->addWidget(grdHistory, 1);

    actExportExcel = new TRepExportExcel(this);
    actExportExcel->setObjectName(QStringLiteral("actExportExcel"));
    actExportExcel->setText(QStringLiteral("导出"));
    actExportExcel->setExportOptions(TRepExportExcel::ExportTitle | TRepExportExcel::AutoFilter);
    actExportExcel->setTarget(grdHistory);
    actExportExcel->setTitle(caption);
    actExportExcel->setSheetName(QStringLiteral("历史"));
    actReportPrint = new TRepPrintAction(this);
    actReportPrint->setObjectName(QStringLiteral("actReportPrint"));
    actReportPrint->setText(QStringLiteral("打印"));
    actReportPrint->setPrintOptions(TRepPrintAction::FitToPageWidth);
    actReportPrint->setTarget(grdHistory);
    actReportPrint->setTitle(caption);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    btnExcel = new QPushButton(QStringLiteral("导出"), this);
    btnExcel->setObjectName(QStringLiteral("btnExcel"));
    // Goes through the action, so a disabled action makes the button do nothing.
    connect(btnExcel, &QPushButton::clicked, actExportExcel, &QAction::trigger);
    btnPrint = new QPushButton(QStringLiteral("打印"), this);
    btnPrint->setObjectName(QStringLiteral("btnPrint"));
    connect(btnPrint, &QPushButton::clicked, actReportPrint, &QAction::trigger);
    btnClose = new QPushButton(QStringLiteral("关闭"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    connect(btnClose, &QPushButton::clicked, this, &QDialog::accept);
    for (QPushButton *b : {btnExcel, btnPrint, btnClose})
        buttons->addWidget(b);
    layout->addLayout(buttons);
    resize(1100, 420);
}

THistoryDialog::~THistoryDialog() = default;

// With three entries, record 3 reads index 2, while 0 and 4 fall outside the range and answer
// false before at() is reached.
bool THistoryDialog::ShownChanged(int recNo, const QString &field) const
{
    // Records are numbered from 1, as the grid numbers them.
    return recNo >= 1 && recNo <= m_entries.size()
           && m_entries.at(recNo - 1).changed.contains(field);
}

// Reads the history before any window is built, so a failed read ends in a warning box with the
// error text. A successful read without entries still opens the dialog, its head line counting 0.
// The call returns once the user has closed the dialog, which lives on the stack.
void THistoryDialog::Show(const QString &method, const QString &title, qint64 recordId,
                          const QList<THistoryValue> &shown, QWidget *parent)
{
    const QString caption = QStringLiteral("%1历史－记录 %2").arg(title).arg(recordId);
    const Result<QList<THistoryEntry>> entries = ReadRecordHistory(method, recordId, shown);
    if (!entries) {
        pzMsgBox(entries.error(), caption, MsgBox::IconWarning);
        return;
    }
    THistoryDialog dialog(caption, entries.value(), shown, parent ? parent->window() : nullptr);
    dialog.exec();
}
