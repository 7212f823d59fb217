/*
 * Keeps icons in a list addressed by position and can fill it with the standard tool icons of the
 * application's style. A position that has no style icon gets a drawn placeholder instead, so the
 * numbers in ToolIcon stay valid as indexes.
 */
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
    struct Entry
    {
        int index;
        QStyle::StandardPixmap pixmap;
    };
    static const Entry entries[] = {
        {ToolIcon::Print, QStyle::SP_DriveFDIcon},
        {ToolIcon::New, QStyle::SP_FileIcon},
        {ToolIcon::Edit, QStyle::SP_FileDialogDetailedView},
        {ToolIcon::Delete, QStyle::SP_TrashIcon},
        {ToolIcon::Confirm, QStyle::SP_DialogOkButton},
        {ToolIcon::Undo, QStyle::SP_ArrowBack},
        {ToolIcon::Refresh, QStyle::SP_BrowserReload},
        {ToolIcon::Close, QStyle::SP_DialogCloseButton},
        {ToolIcon::View, QStyle::SP_FileDialogInfoView},
        {ToolIcon::Find, QStyle::SP_FileDialogContentsView},
        {ToolIcon::Export, QStyle::SP_DialogSaveButton},
        {ToolIcon::Import, QStyle::SP_DialogOpenButton},
        {ToolIcon::Verify, QStyle::SP_DialogApplyButton},
        {ToolIcon::SelectMode, QStyle::SP_FileDialogListView},
        {ToolIcon::UnVerify, QStyle::SP_DialogCancelButton},
    };
    const QStyle *style = QApplication::style();
    // Icons are appended, so ToolIcon's numbers match the positions only when the list was empty
    // before this call.
    for (int i = 0; i < ToolIcon::Count; ++i) {
        QIcon icon;
        for (const Entry &e : entries) {
            if (e.index == i)
                icon = style->standardIcon(e.pixmap);
        }
        // Reached for positions missing from the table, such as 1 or 7 to 10, and also when the
        // style has no icon for a listed one.
        if (icon.isNull()) {
            QPixmap marker(m_size, m_size);
            marker.fill(Qt::transparent);
            QPainter painter(&marker);
            painter.setPen(QColor(96, 96, 96));
            // The one-pixel outline is a pixel wider than the given size: for 16 it covers pixels
            // 3 to 12, leaving three free on each side.
            painter.drawRect(3, 3, m_size - 7, m_size - 7);
            icon = QIcon(marker);
        }
        m_icons << icon;
    }
}
