#pragma once

#include "platform/core/lifetime.h"

#include <QHash>
#include <QMetaObject>
#include <QObject>

class QAction;
class QMenu;
class QToolBar;
class QToolButton;
class TBaseListFrame;
class TImageList;
class TRepExportExcel;
class TRepPrintAction;

/**
 * The window's tool bar (`ToolBar1` and its buttons, built into the window) and what binds it
 * to the list in front: the record buttons run that list's actions and are shown while the
 * actions are, a separator shows only between two groups that both show a button, and the
 * print and export buttons print and export that list under its leaf's caption.
 */
class TToolBarBinder : public QObject
{
    Q_OBJECT

public:
    /** Builds the tool bar into `window` with the icons of `icons`; the selection-mode button
        drops `selectMenu` down. */
    TToolBarBinder(QWidget *window, const TImageList &icons, QMenu *selectMenu);
    ~TToolBarBinder() override;

    QToolBar *toolBar() const { return m_toolBar; }
    /** `btnSelectOption`, whose caption names the selection mode. */
    QToolButton *selectOptionButton() const { return m_selectOption; }

    /** The buttons "打印" and "导出" run `print` and `excel`; nothing is their target until a
        list is in front. */
    void setReportActions(TRepPrintAction *print, TRepExportExcel *excel);
    /** Binds the buttons to `frame`, the list in front, printed and exported under `caption`;
        without a frame they run nothing and are disabled, and nothing is printed or exported. */
    void bindFrame(TBaseListFrame *frame, const QString &caption);

private:
    QToolButton *addToolButton(const char *name, const QString &caption, int iconIndex);
    QToolButton *button(const char *name) const;
    /** The button runs `action` and is shown exactly while the action is visible; without an
        action it runs nothing and is disabled. */
    void bindButton(QToolButton *button, QAction *action);
    void updateSeparators();

    QToolBar *m_toolBar = nullptr;
    QToolButton *m_selectOption = nullptr;
    const TImageList &m_icons;
    TRepPrintAction *m_print = nullptr;
    TRepExportExcel *m_excel = nullptr;
    QHash<QToolButton *, QMetaObject::Connection> m_bindings;
    // Last: the actions' changes reach the bar only while the binder lasts.
    TLifetime m_lifetime;
};
