#pragma once

#include "platform/core/result.h"
#include "pzui_export.h"

#include <QAction>
#include <QFlags>
#include <QList>
#include <QPageLayout>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <QWidget>

#include <functional>

class QPainter;
class QPrinter;
class TColumnEh;
class TDBGridEh;

/**
 * Base of the actions that print or export the grid of a target (a list frame, or a grid
 * itself). Triggering runs ExecuteTarget; without a target grid nothing happens.
 */
class PZUI_EXPORT TRepExportAction : public QAction
{
    Q_OBJECT
public:
    explicit TRepExportAction(QObject *parent = nullptr);

    /** The frame or grid printed or exported (not owned). */
    QWidget *Target() const { return m_target; }
    void setTarget(QWidget *target) { m_target = target; }
    /** The target's grid: the target itself when it is one, else its first child grid. */
    TDBGridEh *Grid() const;

    /** "short|long": the short part is the tool tip, the long part the status-bar text. */
    QString Hint() const { return m_hint; }
    void setHint(const QString &hint);
    /** Position of the action's icon in the image list of the tool bar it sits on. */
    int ImageIndex() const { return m_imageIndex; }
    void setImageIndex(int index) { m_imageIndex = index; }

    /** Prints or exports the target's grid. */
    virtual void ExecuteTarget() = 0;

private:
    QPointer<QWidget> m_target;
    QString m_hint;
    int m_imageIndex = -1;
};

/** The records of one printed page. */
struct TPrintPage
{
    int firstRecNo = 0;
    int lastRecNo = 0;
};

/**
 * How a grid falls on a printer's pages: the columns, the scale and how many records a page
 * holds. Made in constant time whatever the number of records: no record is read until its
 * page is drawn.
 */
struct PZUI_EXPORT TPrintLayout
{
    TDBGridEh *grid = nullptr;
    QList<TColumnEh *> columns;
    qreal scale = 1;    // device pixels per screen pixel
    QRectF page;        // the printable area, in screen pixels
    QPoint paintOffset; // where the printable area starts on the paper, in device pixels
    QSize paperSize;    // the whole paper, in device pixels
    qreal titleHeight = 0;
    qreal headerHeight = 0;
    qreal rowHeight = 0;
    qreal footerHeight = 0;
    int recordsPerPage = 1;
    int recordCount = 0;

    /** At least 1: an empty list prints one page with the titles. */
    int PageCount() const;
    /** The records of page `index` (0-based). */
    TPrintPage Page(int index) const;
};

/**
 * Prints the target's grid through a print preview: the title on every page, the column
 * titles, then the records as the grid shows them (visible columns, lookup texts, formats),
 * page by page with page numbers. A title or text wider than its column is printed smaller or
 * wrapped within its cell rather than cut. The preview draws only the pages looked at; printing
 * many pages shows its progress.
 */
class PZUI_EXPORT TRepPrintAction : public TRepExportAction
{
    Q_OBJECT
public:
    enum Option {
        /** Columns wider than the page are scaled down to the page's width. */
        FitToPageWidth = 0x1,
    };
    Q_DECLARE_FLAGS(Options, Option)

    explicit TRepPrintAction(QObject *parent = nullptr);

    Options PrintOptions() const { return m_options; }
    void setPrintOptions(Options options) { m_options = options; }
    /** Printed above the grid on every page; also the preview's caption and the job's name. */
    QString Title() const { return m_title; }
    void setTitle(const QString &title) { m_title = title; }

    /** The target grid's columns that are printed: the visible ones that show the records'
        data (not the tick column of multi-select mode). */
    QList<TColumnEh *> PrintedColumns() const;
    /** Portrait when the printed columns fit the width of a portrait page of `printer`,
        landscape otherwise. */
    QPageLayout::Orientation FittingOrientation(QPrinter *printer) const;
    /** How the records fall on the printer's pages in its present page setup. */
    TPrintLayout Layout(QPrinter *printer) const;
    QList<TPrintPage> Pages(QPrinter *printer) const;
    /** Draws page `page` of `layout` with `painter` at the printable area's origin, in device
        pixels of the layout's printer. */
    void DrawPage(QPainter &painter, const TPrintLayout &layout, int page) const;
    /**
     * Renders the pages of the printer's range (every page when it asks for all) to the
     * printer; false when there is no grid, the printer fails or the user cancels. With
     * `progressParent`, a job of more than a few pages shows its progress there, with a
     * button that cancels it.
     */
    bool Print(QPrinter *printer, QWidget *progressParent = nullptr) const;
    /** Opens the print preview of the target's grid, in the orientation its columns fit. */
    void ExecuteTarget() override;

private:
    Options m_options;
    QString m_title;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(TRepPrintAction::Options)

/**
 * Exports the target's grid to an .xlsx file the user chooses: the visible columns and the
 * records as shown, column titles in bold, the frozen columns and the title rows frozen as in
 * the grid. Texts (codes, numbers kept as text) stay texts; numeric fields become numbers with
 * their display format, dates dates, check boxes truth values.
 */
class PZUI_EXPORT TRepExportExcel : public TRepExportAction
{
    Q_OBJECT
public:
    enum Option {
        /** A first row holding the title, across the exported columns. */
        ExportTitle = 0x1,
        /** Filter buttons on the column titles. */
        AutoFilter = 0x2,
    };
    Q_DECLARE_FLAGS(Options, Option)

    explicit TRepExportExcel(QObject *parent = nullptr);

    Options ExportOptions() const { return m_options; }
    void setExportOptions(Options options) { m_options = options; }
    /** The title row's text and the suggested file name. */
    QString Title() const { return m_title; }
    void setTitle(const QString &title) { m_title = title; }
    /** Name of the worksheet (characters a sheet name cannot hold become "_"). */
    QString SheetName() const { return m_sheetName; }
    void setSheetName(const QString &name) { m_sheetName = name; }

    /** The folder the save dialog opens in: the folder of the last file exported (the home
        folder when none or when it is gone). */
    QString Folder() const { return m_folder; }
    void setFolder(const QString &folder) { m_folder = folder; }

    /** Asks for the file to write; an empty answer cancels. Defaults to a save dialog. */
    std::function<QString(QWidget *parent, const QString &suggestedFile)> ChooseFile;

    /** Writes the target's grid to `fileName`; a failure says why. With `progressParent` and
        more than ProgressRecords() records, a progress dialog over it shows how far the export
        is and can stop it: a stopped export writes no file and fails with CanceledMessage(). */
    Result<void> ExportTo(const QString &fileName, QWidget *progressParent = nullptr) const;
    /** Asks for a file and exports with progress over the target's window; a failure is shown
        in a message box, and so is the export done (the records and the file). */
    void ExecuteTarget() override;

    /** Exports of more records than this show their progress. */
    static constexpr int ProgressRecords() { return 10000; }
    /** The failure of an export the user stopped. */
    static QString CanceledMessage() { return QStringLiteral("导出已取消，未写入文件。"); }

signals:
    /** A file was exported into `folder` (Folder() is it now). */
    void folderChanged(const QString &folder);

private:
    QString m_folder;
    Options m_options;
    QString m_title;
    QString m_sheetName;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(TRepExportExcel::Options)

/** An Excel number format for a display format such as ",##0.00" ("#,##0.00"). */
PZUI_EXPORT QString ExcelNumberFormat(const QString &displayFormat);
