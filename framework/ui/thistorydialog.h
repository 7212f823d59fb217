#pragma once

#include "framework/core/recordhistory.h"

#include <QDialog>

class QLabel;
class QPushButton;
class TADODataSet;
class TDBGridEh;
class TDataSource;
class TRepExportExcel;
class TRepPrintAction;

/**
 * A record's history: one row per entry of its log, oldest first, with what happened, when,
 * who, the reason and the values the entry left; a value that changed against the version
 * before it is drawn in red. Exported and printed as the lists are (导出, 打印).
 */
class THistoryDialog : public QDialog
{
    Q_OBJECT
public:
    THistoryDialog(const QString &caption, const QList<THistoryEntry> &entries,
                   const QList<THistoryValue> &shown, QWidget *parent = nullptr);
    ~THistoryDialog() override;

    QLabel *lblHead = nullptr;
    TDBGridEh *grdHistory = nullptr;
    QPushButton *btnExcel = nullptr;
    QPushButton *btnPrint = nullptr;
    QPushButton *btnClose = nullptr;
    TRepExportExcel *actExportExcel = nullptr;
    TRepPrintAction *actReportPrint = nullptr;

    /** Whether the grid draws the value of `field` in record `recNo` (from 1) as changed. */
    bool ShownChanged(int recNo, const QString &field) const;

    /** Opens the history of record `recordId` (`method`, e.g. "Tavrel_History") modally over
        `parent`'s window; a refusal is shown as the service gave it. */
    static void Show(const QString &method, const QString &title, qint64 recordId,
                     const QList<THistoryValue> &shown, QWidget *parent);

private:
    QList<THistoryEntry> m_entries;
    TADODataSet *m_dataSet = nullptr;
    TDataSource *m_source = nullptr;
};
