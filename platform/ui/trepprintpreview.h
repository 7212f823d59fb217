#pragma once

#include "pzui_export.h"
#include "trepactions.h"

#include <QDialog>
#include <QList>
#include <QPageLayout>

class QAbstractScrollArea;
class QAction;
class QLabel;
class QPrinter;
class QSpinBox;

/**
 * The print preview of a print action's grid. Pages are drawn when they come into sight, one
 * at a time, straight from the records: opening the preview of any number of records costs
 * about one page, and closing it leaves nothing behind. Pages stand one below the other,
 * fitted to the window's width; the tool bar turns pages, zooms, switches the orientation and
 * prints (all pages or a range, with progress).
 */
class PZUI_EXPORT TRepPrintPreview : public QDialog
{
    Q_OBJECT
public:
    /** `action` and `printer` outlive the preview. */
    TRepPrintPreview(const TRepPrintAction *action, QPrinter *printer, QWidget *parent = nullptr);
    ~TRepPrintPreview() override;

    int PageCount() const { return m_layout.PageCount(); }
    /** The page at the top of the view (0-based); the page last turned to while the view
        stays where that left it, and the last page once the view is scrolled to the end. */
    int CurrentPage() const;
    /** Scrolls page `page` (0-based, clamped) to the top of the view. */
    void setCurrentPage(int page);
    /** Every page drawn since the preview opened or its layout last changed, each once, in
        the order first drawn. */
    const QList<int> &DrawnPages() const { return m_drawn; }

    QPageLayout::Orientation Orientation() const;
    /** Lays the pages out again for another orientation. */
    void setOrientation(QPageLayout::Orientation orientation);
    /** Screen pixels per printer pixel; the view fits the page width until zoomed. */
    qreal Zoom() const { return m_zoom; }
    void setZoom(qreal zoom);

    /** Asks the user which pages to print on which printer, then prints them. */
    void PrintWithDialog();

private:
    class PageView;
    friend class PageView;

    void relayout();
    void drawPage(QPainter &painter, int page);
    void updatePageNumber();

    const TRepPrintAction *m_action;
    QPrinter *m_printer;
    TPrintLayout m_layout;
    QList<int> m_drawn;
    qreal m_zoom = 0;    // 0: fit the width
    int m_turnedTo = -1; // the page last turned to, while the view stays there
    int m_turnedToPosition = 0;
    PageView *m_view = nullptr;
    QSpinBox *m_pageBox = nullptr;
    QLabel *m_pageCount = nullptr;
    QAction *m_portrait = nullptr;
    QAction *m_landscape = nullptr;
};
