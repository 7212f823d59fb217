/*
 * Shows a print job on screen as a scrolling column of pages and sends it to the printer on
 * request. The action computes a layout from the printer's page setup; the nested view turns that
 * layout and the zoom into page sizes and scroll ranges, and its paint event asks the action to
 * draw the pages that overlap the repainted area. Scrolling, page turning and the page box all
 * meet in the view's vertical scroll position, from which the current page is derived. A change to
 * the printer's setup must be followed by a relayout, or the view keeps drawing with the old
 * layout.
 */
#include "trepprintpreview.h"

#include <QAbstractScrollArea>
#include <QActionGroup>
#include <QLabel>
#include <QPaintEvent>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QScrollBar>
#include <QSpinBox>
#include <QToolBar>
#include <QVBoxLayout>

#include <cmath>

namespace {

constexpr int kGap = 12; // screen pixels around and between pages

} // namespace

/** The pages one below the other; paints only those in sight. */
class TRepPrintPreview::PageView : public QAbstractScrollArea
{
public:
    explicit PageView(TRepPrintPreview *preview) : QAbstractScrollArea(preview), m_preview(preview)
    {
        setObjectName(QStringLiteral("PageView"));
        viewport()->setBackgroundRole(QPalette::Dark);
        viewport()->setAutoFillBackground(true);
        verticalScrollBar()->setSingleStep(40);
        connect(verticalScrollBar(), &QScrollBar::valueChanged, preview,
                [preview] { preview->updatePageNumber(); });
    }

    // Screen pixels per printer pixel.
    qreal scale() const
    {
        // A positive zoom wins; otherwise the paper is fitted between the two side gaps. A
        // viewport 824 wide and paper 4000 wide give (824 - 24) / 4000 = 0.2. The floor of 0.05
        // keeps the scale positive when the viewport is narrower than its gaps.
        const TPrintLayout &l = m_preview->m_layout;
        if (m_preview->m_zoom > 0 || l.paperSize.isEmpty())
            return m_preview->m_zoom > 0 ? m_preview->m_zoom : 1;
        return std::max(0.05, qreal(viewport()->width() - 2 * kGap) / l.paperSize.width());
    }
    QSize pageSize() const
    {
        // At least one pixel each way, so that the page step, a divisor elsewhere, is never zero
        // even for an empty paper size.
        const QSize paper = m_preview->m_layout.paperSize;
        return QSize(std::max(1, int(paper.width() * scale())),
                     std::max(1, int(paper.height() * scale())));
    }
    int pageStep() const { return pageSize().height() + kGap; }

    void updateRanges()
    {
        const QSize page = pageSize();
        // Computed in 64 bits because many pages can exceed an int: 2,000,000 pages at a step of
        // 1,200 make 2.4 billion pixels. The scroll range is then capped at INT_MAX.
        const qint64 total = qint64(m_preview->PageCount()) * pageStep() + kGap;
        verticalScrollBar()->setRange(
            0, int(std::min<qint64>(INT_MAX, std::max<qint64>(0, total - viewport()->height()))));
        verticalScrollBar()->setPageStep(viewport()->height());
        horizontalScrollBar()->setRange(0,
                                        std::max(0, page.width() + 2 * kGap - viewport()->width()));
        horizontalScrollBar()->setPageStep(viewport()->width());
        // New ranges may equal the old ones although the layout has changed, so the repaint is
        // requested explicitly.
        viewport()->update();
    }

protected:
    void resizeEvent(QResizeEvent *) override { updateRanges(); }

    void paintEvent(QPaintEvent *event) override
    {
        QPainter painter(viewport());
        const QSize page = pageSize();
        const int top = verticalScrollBar()->value();
        // Centres a page narrower than the viewport: with a width of 1000 and a page of 800, 12 +
        // (1000 - 800 - 24) / 2 = 100. A wider page starts at the gap, shifted by the horizontal
        // scroll.
        const int left = kGap - horizontalScrollBar()->value()
                         + std::max(0, (viewport()->width() - page.width() - 2 * kGap) / 2);
        const int step = pageStep();
        // Page i starts at kGap + i * step in the scrolled content, so the division finds the
        // page, or the gap below it, at the top of the exposed area.
        const int first = std::max(0, (top + event->rect().top() - kGap) / step);
        const int last
            = std::min(m_preview->PageCount() - 1, (top + event->rect().bottom()) / step);
        for (int i = first; i <= last; ++i) {
            const QRect paper(left, kGap + i * step - top, page.width(), page.height());
            painter.fillRect(paper.translated(3, 3), palette().shadow());
            painter.fillRect(paper, Qt::white);
            painter.save();
            // The clip is set in viewport pixels, before the painter moves to the paper's corner
            // and switches to printer pixels.
            painter.setClipRect(paper.intersected(event->rect()));
            painter.translate(paper.topLeft());
            painter.scale(scale(), scale());
            m_preview->drawPage(painter, i);
            painter.restore();
        }
    }

private:
    TRepPrintPreview *m_preview;
};

TRepPrintPreview::TRepPrintPreview(const TRepPrintAction *action, QPrinter *printer,
                                   QWidget *parent)
    : QDialog(parent), m_action(action), m_printer(printer)
{
    setObjectName(QStringLiteral("RepPrintPreview"));
    setWindowTitle(action->Title().isEmpty() ? QStringLiteral("打印预览") : action->Title());
    setWindowFlag(Qt::WindowMaximizeButtonHint);
    resize(900, 700);

    auto bar = new QToolBar(this);
    bar->setObjectName(QStringLiteral("PreviewToolBar"));
    bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    QAction *print = bar->addAction(QStringLiteral("打印…"));
    print->setObjectName(QStringLiteral("actPrint"));
    connect(print, &QAction::triggered, this, &TRepPrintPreview::PrintWithDialog);
    bar->addSeparator();
    auto orientation = new QActionGroup(this);
    m_portrait = bar->addAction(QStringLiteral("纵向"));
    m_landscape = bar->addAction(QStringLiteral("横向"));
    for (QAction *item : {m_portrait, m_landscape}) {
        item->setCheckable(true);
        orientation->addAction(item);
    }
    // Connected to triggered, which setChecked() does not emit, so relayout() can tick the
    // matching action without starting another relayout.
    connect(m_portrait, &QAction::triggered, this,
            [this] { setOrientation(QPageLayout::Portrait); });
    connect(m_landscape, &QAction::triggered, this,
            [this] { setOrientation(QPageLayout::Landscape); });
    bar->addSeparator();
    bar->addAction(QStringLiteral("适合宽度"), this, [this] { setZoom(0); });
    // Steps from the view's effective scale, since the stored zoom is 0 while the width is fitted:
    // a fitted 0.2 becomes 0.25.
    bar->addAction(QStringLiteral("放大"), this, [this] { setZoom(m_view->scale() * 1.25); });
    bar->addAction(QStringLiteral("缩小"), this, [this] { setZoom(m_view->scale() / 1.25); });
    bar->addSeparator();
    bar->addAction(QStringLiteral("首页"), this, [this] { setCurrentPage(0); });
    bar->addAction(QStringLiteral("上一页"), this, [this] { setCurrentPage(CurrentPage() - 1); });
    m_pageBox = new QSpinBox(bar);
    m_pageBox->setObjectName(QStringLiteral("PageNumber"));
    // Typing 12 turns to page 12 once the entry is finished, without going to page 1 on the first
    // digit.
    m_pageBox->setKeyboardTracking(false);
    bar->addWidget(m_pageBox);
    m_pageCount = new QLabel(bar);
    bar->addWidget(m_pageCount);
    connect(m_pageBox, &QSpinBox::valueChanged, this, [this](int page) {
        if (page - 1 != CurrentPage())
            setCurrentPage(page - 1);
    });
    bar->addAction(QStringLiteral("下一页"), this, [this] { setCurrentPage(CurrentPage() + 1); });
    bar->addAction(QStringLiteral("末页"), this, [this] { setCurrentPage(PageCount() - 1); });
    bar->addSeparator();
    bar->addAction(QStringLiteral("关闭"), this, &QDialog::reject);

    m_view = new PageView(this);
    auto layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(bar);
    layout->addWidget(m_view, 1);
    // Needs the view, the page box, the page label and both orientation actions, so it runs after
    // all of them exist.
    relayout();
}

TRepPrintPreview::~TRepPrintPreview() = default;

void TRepPrintPreview::relayout()
{
    m_layout = m_action->Layout(m_printer);
    // Recorded pages and the remembered scroll position belong to the previous layout.
    m_drawn.clear();
    m_turnedTo = -1;
    (Orientation() == QPageLayout::Landscape ? m_landscape : m_portrait)->setChecked(true);
    m_pageBox->setRange(1, PageCount());
    m_pageCount->setText(QStringLiteral(" / %1 页 ").arg(PageCount()));
    m_view->updateRanges();
    updatePageNumber();
}

void TRepPrintPreview::drawPage(QPainter &painter, int page)
{
    if (!m_drawn.contains(page))
        m_drawn << page;
    // The painter arrives at the paper's corner, while DrawPage expects the origin of the
    // printable area.
    painter.translate(m_layout.paintOffset);
    m_action->DrawPage(painter, m_layout, page);
}

int TRepPrintPreview::CurrentPage() const
{
    const QScrollBar *bar = m_view->verticalScrollBar();
    // The last pages cannot scroll to the top of the view: a page turned to stays current
    // while the view stands where turning to it left it.
    if (m_turnedTo >= 0 && bar->value() == m_turnedToPosition)
        return std::clamp(m_turnedTo, 0, PageCount() - 1);
    // With three pages, a step of 812 and a viewport 2000 high, the scroll range ends at 3 * 812 +
    // 12 - 2000 = 448. Division alone would report page 0 there, although the last page is in
    // sight.
    if (bar->maximum() > 0 && bar->value() == bar->maximum())
        return PageCount() - 1;
    return std::clamp(bar->value() / m_view->pageStep(), 0, PageCount() - 1);
}

void TRepPrintPreview::setCurrentPage(int page)
{
    page = std::clamp(page, 0, PageCount() - 1);
    QScrollBar *bar = m_view->verticalScrollBar();
    // Forgotten before scrolling, because setValue() can call updatePageNumber() at once, while
    // the new page is not yet recorded.
    m_turnedTo = -1;
    bar->setValue(int(std::min<qint64>(INT_MAX, qint64(page) * m_view->pageStep())));
    m_turnedTo = page;
    // Read back rather than computed, as the scroll bar may stop short of the requested position.
    m_turnedToPosition = bar->value();
    // Needed even after setValue(), which emits nothing if the position is unchanged and otherwise
    // did so before the page was recorded.
    updatePageNumber();
}

void TRepPrintPreview::updatePageNumber()
{
    // Keeps a number that merely follows the scrolling from running the page box's own
    // page-turning handler.
    const QSignalBlocker blocker(m_pageBox);
    m_pageBox->setValue(CurrentPage() + 1);
}

QPageLayout::Orientation TRepPrintPreview::Orientation() const
{
    return m_printer->pageLayout().orientation();
}

void TRepPrintPreview::setOrientation(QPageLayout::Orientation orientation)
{
    // Choosing the present orientation again keeps the reader's place instead of jumping to the
    // first page.
    if (orientation == Orientation())
        return;
    m_printer->setPageOrientation(orientation);
    relayout();
    setCurrentPage(0);
}

void TRepPrintPreview::setZoom(qreal zoom)
{
    // Zero or less returns to fitting the width; other values are held between 0.02 and 2.
    m_zoom = zoom > 0 ? std::clamp(zoom, 0.02, 2.0) : 0;
    const int page = CurrentPage();
    m_view->updateRanges();
    setCurrentPage(page);
}

void TRepPrintPreview::PrintWithDialog()
{
    // The dialog stores the user's choices in the shared printer object, where Print() finds the
    // page range.
    QPrintDialog dialog(m_printer, this);
    dialog.setMinMax(1, PageCount());
    if (dialog.exec() != QDialog::Accepted)
        return;
    m_action->Print(m_printer, this);
    // The printer's page setup may have changed in the dialog.
    relayout();
}
