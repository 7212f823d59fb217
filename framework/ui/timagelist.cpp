#include "timagelist.h"

#include <QApplication>
#include <QPainter>
#include <QPixmap>
#include <QStyle>

TImageList::TImageList(QObject *parent, int size) : QObject(parent), m_size(size) {}

QIcon TImageList::Icon(int index) const
{
    return index >= 0 && index < m_icons.size() ? m_icons.at(index) : QIcon();
}

void TImageList::AddStandardIcons()
{
    // Positions the actions refer to: 0 print, 2 new, 3 edit, 4 delete, 5 confirm, 6 undo,
    // 11 refresh, 12 close, 19 view, 21 find, 22 export, 25 verify, 26 selection mode,
    // 29 cancel verification. The others keep a plain marker.
    struct Entry
    {
        int index;
        QStyle::StandardPixmap pixmap;
    };
    static const Entry entries[] = {
        {0, QStyle::SP_DriveFDIcon},
        {2, QStyle::SP_FileIcon},
        {3, QStyle::SP_FileDialogDetailedView},
        {4, QStyle::SP_TrashIcon},
        {5, QStyle::SP_DialogOkButton},
        {6, QStyle::SP_ArrowBack},
        {11, QStyle::SP_BrowserReload},
        {12, QStyle::SP_DialogCloseButton},
        {19, QStyle::SP_FileDialogInfoView},
        {21, QStyle::SP_FileDialogContentsView},
        {22, QStyle::SP_DialogSaveButton},
        {25, QStyle::SP_DialogApplyButton},
        {26, QStyle::SP_FileDialogListView},
        {29, QStyle::SP_DialogCancelButton},
    };
    const QStyle *style = QApplication::style();
    for (int i = 0; i < 30; ++i) {
        QIcon icon;
        for (const Entry &e : entries) {
            if (e.index == i)
                icon = style->standardIcon(e.pixmap);
        }
        if (icon.isNull()) {
            QPixmap marker(m_size, m_size);
            marker.fill(Qt::transparent);
            QPainter painter(&marker);
            painter.setPen(QColor(96, 96, 96));
            painter.drawRect(3, 3, m_size - 7, m_size - 7);
            icon = QIcon(marker);
        }
        m_icons << icon;
    }
}
