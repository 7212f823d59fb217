#pragma once

#include "framework/core/recordexecutor.h"

#include <QDialog>

class QDialogButtonBox;
class QLabel;
class QPushButton;
class TADODataSet;
class TDataSource;
class TDBGridEh;
class TRepExportExcel;

/**
 * The box of a check whose records are more than its text lists: the same text and caption,
 * the records whole in a grid (account set, date, security code, value), "导出" writing them
 * to an .xlsx file, and the box's own buttons (确定, or 是/否/取消 for the existing prices),
 * which answer as the message box would.
 */
class TCheckRecordsDialog : public QDialog
{
    Q_OBJECT
public:
    TCheckRecordsDialog(const QString &text, const QString &caption, int flags,
                        const TRecordsetPtr &records, QWidget *parent = nullptr);
    ~TCheckRecordsDialog() override;

    QLabel *lblText = nullptr;
    TDBGridEh *grdRecords = nullptr;
    QPushButton *btnExport = nullptr;
    QDialogButtonBox *Buttons = nullptr;
    /** Writes the grid to the file chosen (its ChooseFile may be set by a caller). */
    TRepExportExcel *Export = nullptr;

    /** The answer: MsgBox::IdOk, IdYes, IdNo or IdCancel as the button pressed; IdCancel
        when closed otherwise (IdOk for a box with only 确定). */
    int Answer() const { return m_answer; }

    /** A box for TRecordExecutor::ShowCheckRecords: the dialog modal over `parent`'s window. */
    static TCheckBox Shower(QWidget *parent);

private:
    TADODataSet *m_dataSet = nullptr;
    TDataSource *m_source = nullptr;
    int m_answer;
};
