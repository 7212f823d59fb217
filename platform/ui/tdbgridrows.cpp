/*
 * Puts records on the clipboard in two forms built side by side from the same cells. CopyRows asks
 * RowsToCopy for the record numbers and hands them to RowsMimeData; with no records the clipboard
 * keeps what it had.
 */
#include "tdbgrideh.h"

#include "platform/core/dataset.h"
#include "tdbgridmodel_p.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHeaderView>
#include <QMimeData>

// Copying rows as the grid shows them: the records ticked or the current one, with the titles,
// as text for any program and as an HTML table for spreadsheets.

namespace {

/** A cell's text on one line of tab-separated text. */
QString plainCell(QString text)
{
    // A tab or line break inside a text would start a new cell or row when pasted. Each becomes
    // one space, so "\r\n" gives two.
    for (QChar &c : text) {
        if (c == u'\t' || c == u'\n' || c == u'\r')
            c = u' ';
    }
    return text;
}

} // namespace

QList<int> TDBGridEh::RowsToCopy() const
{
    QList<int> rows;
    const TADODataSet *ds = m_dataSet;
    if (!ds || !ds->active() || ds->recordCount() == 0)
        return rows;
    for (const auto &column : m_columns) {
        // Only the first check-box column with a state handler decides. Partly checked records are
        // not taken.
        if (!column->Checkboxes() || !column->OnGetCellCheckState)
            continue;
        for (int recNo = 1; recNo <= ds->recordCount(); ++recNo) {
            if (column->CheckState(recNo) == Qt::Checked)
                rows << recNo;
        }
        break;
    }
    // With nothing ticked the current record is copied, provided its number is within the data
    // set.
    if (rows.isEmpty() && ds->recNo() >= 1 && ds->recNo() <= ds->recordCount())
        rows << ds->recNo();
    return rows;
}

QMimeData *TDBGridEh::RowsMimeData(const QList<int> &recNos) const
{
    // The columns in the order the user sees them.
    std::vector<const TColumnEh *> shown;
    const QHeaderView *titles = horizontalHeader();
    for (int visual = 0; visual < ColumnCount(); ++visual) {
        // Goes through the header's visual order; hidden and check-box columns are left out.
        const TColumnEh *column = Column(titles->logicalIndex(visual));
        if (column && column->Visible() && !column->Checkboxes())
            shown.push_back(column);
    }
    QStringList lines;
    QString html = QStringLiteral("<html><head><meta charset=\"utf-8\"></head><body>"
                                  "<table border=\"1\" cellspacing=\"0\">\n<tr>");
    QStringList titleCells;
    for (const TColumnEh *column : shown) {
        titleCells << plainCell(column->TitleCaption());
        html += QStringLiteral("<th>%1</th>").arg(column->TitleCaption().toHtmlEscaped());
    }
    lines << titleCells.join(u'\t');
    html += QStringLiteral("</tr>\n");
    for (const int recNo : recNos) {
        QStringList cells;
        html += QStringLiteral("<tr>");
        for (const TColumnEh *column : shown) {
            const QString text = column->DisplayText(recNo);
            cells << plainCell(text);
            const Qt::Alignment align = column->Alignment() & Qt::AlignHorizontal_Mask;
            // Right-aligned cells are left for the spreadsheet to read as numbers. The others are
            // marked as text, so a code such as 000001 keeps its zeros.
            if (align & Qt::AlignRight)
                html += QStringLiteral("<td align=\"right\">%1</td>").arg(text.toHtmlEscaped());
            else
                html += QStringLiteral("<td style=\"mso-number-format:'\\@'\">%1</td>")
                            .arg(text.toHtmlEscaped());
        }
        lines << cells.join(u'\t');
        html += QStringLiteral("</tr>\n");
    }
    html += QStringLiteral("</table></body></html>");
    // Ownership goes to the caller; CopyRows passes it on to the clipboard.
    auto *data = new QMimeData;
    data->setText(lines.join(u'\n') + u'\n');
    data->setHtml(html);
    return data;
}

void TDBGridEh::CopyRows()
{
    const QList<int> rows = RowsToCopy();
    if (!rows.isEmpty())
        QGuiApplication::clipboard()->setMimeData(RowsMimeData(rows));
}
