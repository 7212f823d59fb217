/*
 * Shows the account-set tree with a hand-drawn check box in front of each node that has a check
 * state, and turns clicks and Space into toggles on the model. The delegate reads state and node
 * type from the model's roles, paints the box itself and leaves the rest of the row to the style.
 * The view finds the box again by the same geometry to tell a click on it from one on the caption.
 * Two flags carry what a press or key has already done into handlers the base class calls later,
 * and signal handlers re-expand whatever a model change or a collapse would leave closed.
 */
#include "tpzchecktreeview.h"

#include "accountsets/core/accountsetloader.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyledItemDelegate>

namespace {

constexpr int kStateSize = 13;
// The 13 pixel box starts 1 pixel in, so 2 pixels stay free before the icon and caption at 16.
constexpr int kStateSpace = 16;
const QColor kPartialColor(0x50, 0x50, 0x50);

QList<QPixmap> makeStateImages()
{
    QList<QPixmap> images;
    // The list position is the numeric check state, because paint picks the image with it: 0
    // blank, 1 empty, 2 ticked, 3 partial.
    for (int state = 0; state < 4; ++state) {
        QPixmap image(kStateSize, kStateSize);
        image.fill(Qt::transparent);
        if (state > 0) {
            QPainter p(&image);
            p.setPen(QColor(0x80, 0x80, 0x80));
            p.setBrush(Qt::white);
            // The outline's pen adds a pixel to the right and bottom, so a width of 12 covers
            // columns 0 to 12 of the 13.
            p.drawRect(0, 0, kStateSize - 1, kStateSize - 1);
            if (state == 2) {
                p.setPen(QPen(Qt::black, 2));
                p.drawPolyline(QPolygon({QPoint(3, 6), QPoint(5, 9), QPoint(10, 3)}));
            } else if (state == 3) {
                // Some members ticked: a filled square, unlike a tick at a glance.
                p.fillRect(QRect(3, 3, kStateSize - 6, kStateSize - 6), kPartialColor);
            }
        }
        images << image;
    }
    return images;
}

QIcon drawnIcon(const std::function<void(QPainter &)> &draw)
{
    QPixmap image(16, 16);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    draw(p);
    return QIcon(image);
}

/** Draws the state image before the node's icon and caption. */
class StateImageDelegate : public QStyledItemDelegate
{
public:
    StateImageDelegate(TpzCheckTreeView *view) : QStyledItemDelegate(view), m_view(view) {}

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override
    {
        const TCheckState state = ToCheckState(index.data(TPortTreeModel::StateRole).toInt());
        QStyleOptionViewItem rest(option);
        // A node without a check state gets no box, and its icon and caption are not shifted.
        if (state != csNone) {
            const QRect box(option.rect.left() + 1,
                            option.rect.top() + (option.rect.height() - kStateSize) / 2, kStateSize,
                            kStateSize);
            painter->drawPixmap(box, m_view->StateImages().at(state));
            rest.rect.setLeft(option.rect.left() + kStateSpace);
        }
        QStyledItemDelegate::paint(painter, rest, index);
    }

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        // The room for the box is added for nodes without one too, so their rows measure slightly
        // wider than they are drawn.
        size.rwidth() += kStateSpace;
        size.setHeight(std::max(size.height(), 18));
        return size;
    }

protected:
    // The base class calls this both when painting and when measuring, so the icon set here counts
    // in the row's size as well.
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        // The state image replaces the style's check box.
        option->features &= ~QStyleOptionViewItem::HasCheckIndicator;
        const int image = PortImageIndex(quint8(index.data(TPortTreeModel::PortTypeRole).toInt()),
                                         m_view->isExpanded(index));
        static const QList<QIcon> icons = PortTypeIcons();
        // An index outside the list keeps whatever decoration the base class took from the model.
        if (image >= 0 && image < icons.size()) {
            option->icon = icons.at(image);
            option->features |= QStyleOptionViewItem::HasDecoration;
            option->decorationSize = QSize(16, 16);
        }
    }

private:
    TpzCheckTreeView *m_view;
};

} // namespace

QList<QIcon> PortTypeIcons()
{
    QStyle *style = QApplication::style();
    const QColor ink(0x30, 0x50, 0x90);
    // The position in this list is the index the delegate looks up, so an entry put in the middle
    // would shift the icons after it.
    return {
        style->standardIcon(QStyle::SP_DirOpenIcon),
        style->standardIcon(QStyle::SP_FileIcon),
        drawnIcon([&](QPainter &p) {
            p.setPen(QPen(ink, 1.5));
            for (int y : {4, 8, 12})
                p.drawLine(3, y, 13, y);
        }),
        style->standardIcon(QStyle::SP_DirClosedIcon),
        drawnIcon([&](QPainter &p) {
            p.setPen(QColor(0xA0, 0x70, 0x10));
            p.setBrush(QColor(0xF0, 0xC8, 0x50));
            p.drawRect(1, 4, 14, 10);
            p.setBrush(QColor(0x40, 0x90, 0xD0));
            p.setPen(Qt::NoPen);
            p.drawEllipse(QPoint(8, 9), 3, 3);
        }),
        style->standardIcon(QStyle::SP_FileDialogNewFolder),
        style->standardIcon(QStyle::SP_FileDialogDetailedView),
        style->standardIcon(QStyle::SP_TrashIcon),
        style->standardIcon(QStyle::SP_ArrowDown),
        style->standardIcon(QStyle::SP_ArrowUp),
        style->standardIcon(QStyle::SP_ArrowForward),
    };
}

TpzCheckTreeView::TpzCheckTreeView(QWidget *parent)
    : QTreeView(parent), m_model(new TPortTreeModel(this)), m_stateImages(makeStateImages())
{
    // Setting the model first lets the view connect its own slots before the ones below. It has
    // therefore already handled an insert, move or reset when expand is called.
    setModel(m_model);
    setItemDelegate(new StateImageDelegate(this));
    setHeaderHidden(true);
    setAutoFillBackground(true);
    setFocusPolicy(Qt::StrongFocus);
    setUniformRowHeights(true);
    setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
    // The trees stay fully expanded.
    setItemsExpandable(false);
    connect(this, &QTreeView::collapsed, this, [this](const QModelIndex &index) { expand(index); });
    connect(m_model, &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex &parent) {
        if (parent.isValid())
            expand(parent);
    });
    connect(m_model, &QAbstractItemModel::rowsMoved, this,
            [this](const QModelIndex &, int, int, const QModelIndex &destination) {
                if (destination.isValid())
                    expand(destination);
            });
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] { expandAll(); });
}

TpzCheckTreeView::~TpzCheckTreeView() = default;

TpzPortNode *TpzCheckTreeView::Selected() const
{
    return m_model->nodeOf(currentIndex());
}

void TpzCheckTreeView::SetSelected(TpzPortNode *node)
{
    if (!node) {
        setCurrentIndex({});
        return;
    }
    const QModelIndex index = m_model->indexOf(node);
    setCurrentIndex(index);
    scrollTo(index);
}

// Must match the box position in the delegate's paint, or clicks would miss the drawn box. In a
// row 18 pixels high the offset is (18 - 13) / 2 = 2, so the box covers pixel rows 2 to 14.
QRect TpzCheckTreeView::StateImageRect(const QModelIndex &index) const
{
    if (ToCheckState(index.data(TPortTreeModel::StateRole).toInt()) == csNone)
        return {};
    const QRect item = visualRect(index);
    return {item.left() + 1, item.top() + (item.height() - kStateSize) / 2, kStateSize, kStateSize};
}

void TpzCheckTreeView::mousePressEvent(QMouseEvent *event)
{
    // Cleared at the start of a press and not at its end: the base class asks for editing on a
    // selected node when the button is released, and edit() must still see the flag then.
    m_pressOnStateImage = false;
    if (event->button() == Qt::LeftButton) {
        const QModelIndex index = indexAt(event->position().toPoint());
        if (index.isValid() && StateImageRect(index).contains(event->position().toPoint())) {
            m_pressOnStateImage = true;
            ToggleNode(m_model->nodeOf(index));
        }
    }
    // The base class still gets the press, so a click on the box also makes that node the current
    // one.
    QTreeView::mousePressEvent(event);
}

bool TpzCheckTreeView::edit(const QModelIndex &index, EditTrigger trigger, QEvent *event)
{
    // Ticking the box of the selected node is no click on its caption.
    if (trigger == SelectedClicked && m_pressOnStateImage)
        return false;
    return QTreeView::edit(index, trigger, event);
}

void TpzCheckTreeView::keyPressEvent(QKeyEvent *event)
{
    m_spaceToggled = false;
    // While a caption is being edited, Space is text and must not toggle the node.
    if (event->key() == Qt::Key_Space && state() != EditingState) {
        if (TpzPortNode *node = Selected()) {
            m_spaceToggled = true;
            ToggleNode(node);
        }
    }
    // For Space the base class calls keyboardSearch within this call, so the flag is needed just
    // until it returns; clearing it afterwards lets later searches through.
    QTreeView::keyPressEvent(event);
    m_spaceToggled = false;
}

void TpzCheckTreeView::keyboardSearch(const QString &search)
{
    // The Space that ticked the selected node is no search for a caption beginning with a
    // blank: the selection stays on the ticked node.
    if (!m_spaceToggled)
        QTreeView::keyboardSearch(search);
}

void LoadAccountSets(TpzCheckTreeView *tree, const SelectionScope &scope)
{
    LoadAccountSets(*tree->Tree(), scope);
    tree->expandAll();
    // An empty tree has nothing to scroll to or select.
    if (!tree->Tree()->First())
        return;
    tree->scrollToTop();
    // A node that is still current after loading stays selected. Otherwise SetSelected scrolls
    // again, but just as far as needed to show the chosen node.
    if (!tree->Selected())
        tree->SetSelected(FirstAccountSetNode(*tree->Tree()));
}
