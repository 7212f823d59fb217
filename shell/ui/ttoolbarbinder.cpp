/*
 * Builds the tool bar once and then points its buttons at the actions of whichever list is in
 * front. The window calls setReportActions first, then bindFrame at each change of leaf. bindFrame
 * goes through the table of names and action members, and bindButton swaps each button's action
 * and follows its visibility through a connection kept in m_bindings. When buttons come or go,
 * updateSeparators works out the dividing lines again.
 */
#include "ttoolbarbinder.h"

#include "framework/ui/tbaselistframe.h"
#include "framework/ui/timagelist.h"
#include "platform/ui/trepactions.h"

#include <QMenu>
#include <QToolBar>
#include <QToolButton>

namespace {

// The buttons bound to the actions of the list in front, by the action each runs.
const std::pair<const char *, TAction * TBaseListFrame::*> kRecordButtons[] = {
    {"BtnOpen", &TBaseListFrame::acOpen},       {"btnAdd", &TBaseListFrame::acAdd},
    {"btnEdit", &TBaseListFrame::acEdit},       {"btnDel", &TBaseListFrame::acDel},
    {"btnRefresh", &TBaseListFrame::acRefresh}, {"btnFind", &TBaseListFrame::acFind},
    {"btnClose", &TBaseListFrame::acClose},     {"btnVerify", &TBaseListFrame::acVerify},
    {"btnUndo", &TBaseListFrame::acUndo},       {"btnImport", &TBaseListFrame::acImport},
    {"btnHistory", &TBaseListFrame::acHistory},
};

} // namespace

TToolBarBinder::TToolBarBinder(QWidget *window, const TImageList &icons, QMenu *selectMenu)
    : QObject(window), m_icons(icons)
{
    m_toolBar = new QToolBar(window);
    m_toolBar->setObjectName(QStringLiteral("ToolBar1"));
    m_toolBar->setMovable(false);
    m_toolBar->setFloatable(false);
    m_toolBar->setIconSize(QSize(icons.Size(), icons.Size()));
    m_toolBar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    m_toolBar->setStyleSheet(QStringLiteral(
        "QToolBar#ToolBar1 { border: none; border-bottom: 1px solid palette(mid); }"));

    // The names tie the buttons to the table above and to the look-ups in button(), so a name
    // changed here has to change there too. The order of the calls is the order on the bar.
    addToolButton("BtnOpen", QStringLiteral("查看"), ToolIcon::View);
    addToolButton("btnVerify", QStringLiteral("复核"), ToolIcon::Verify);
    m_toolBar->addSeparator();
    addToolButton("btnAdd", QStringLiteral("确认"), ToolIcon::Confirm);
    addToolButton("btnEdit", QStringLiteral("编辑"), ToolIcon::Edit);
    addToolButton("btnDel", QStringLiteral("删除"), ToolIcon::Delete);
    addToolButton("btnUndo", QStringLiteral("撤销"), ToolIcon::Undo);
    addToolButton("btnHistory", QStringLiteral("历史"), ToolIcon::View);
    m_toolBar->addSeparator();
    addToolButton("btnRefresh", QStringLiteral("刷新"), ToolIcon::Refresh);
    addToolButton("btnFind", QStringLiteral("查找"), ToolIcon::Find);
    // Kept in a member because it belongs to no list: it is not in the table, and the window sets
    // its caption and handles its clicks.
    m_selectOption = addToolButton("btnSelectOption", QStringLiteral("单选"), ToolIcon::SelectMode);
    m_toolBar->addSeparator();
    addToolButton("btnImport", QStringLiteral("导入"), ToolIcon::Import);
    addToolButton("btnExcel", QStringLiteral("导出"), ToolIcon::Export);
    addToolButton("btnPrint", QStringLiteral("打印"), ToolIcon::Print);
    m_toolBar->addSeparator();
    addToolButton("btnClose", QStringLiteral("关闭"), ToolIcon::Close);

    m_selectOption->setMenu(selectMenu);
    // The button has two parts: a press on its face emits clicked, and the arrow opens the menu.
    m_selectOption->setPopupMode(QToolButton::MenuButtonPopup);
}

TToolBarBinder::~TToolBarBinder() = default;

// Caption and icon given here last until an action is bound, since setDefaultAction replaces them
// with the action's own.
QToolButton *TToolBarBinder::addToolButton(const char *name, const QString &caption, int iconIndex)
{
    auto button = new QToolButton(m_toolBar);
    button->setObjectName(QLatin1String(name));
    button->setText(caption);
    button->setIcon(m_icons.Icon(iconIndex));
    button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    button->setAutoRaise(true);
    button->setMinimumSize(31, 35);
    m_toolBar->addWidget(button);
    return button;
}

QToolButton *TToolBarBinder::button(const char *name) const
{
    // The search is by exact object name, capitals included ("BtnOpen" but "btnAdd"), among the
    // tool bar's direct children, which is where addToolButton puts them. An unknown name gives
    // nullptr.
    return m_toolBar->findChild<QToolButton *>(QLatin1String(name), Qt::FindDirectChildrenOnly);
}

void TToolBarBinder::setReportActions(TRepPrintAction *print, TRepExportExcel *excel)
{
    m_print = print;
    m_excel = excel;
    button("btnPrint")->setDefaultAction(print);
    button("btnExcel")->setDefaultAction(excel);
}

void TToolBarBinder::bindFrame(TBaseListFrame *frame, const QString &caption)
{
    // Both report actions are used below even when there is no frame.
    Q_ASSERT(m_print && m_excel);
    for (const auto &[name, action] : kRecordButtons)
        bindButton(button(name), frame ? frame->*action : nullptr);
    // 历史 shows only for a list that keeps its records' history.
    if (!frame || !frame->acHistory) {
        // bindButton greys a button without an action but leaves its visibility alone, so 历史 is
        // hidden here. Binding a later list that has the action shows it again.
        QToolButton *history = button("btnHistory");
        for (QAction *item : m_toolBar->actions()) {
            if (m_toolBar->widgetForAction(item) == history)
                item->setVisible(false);
        }
        updateSeparators();
    }
    // Without a list nothing is printed or exported: the actions keep no list of another leaf.
    m_print->setTarget(frame);
    m_excel->setTarget(frame);
    m_print->setEnabled(frame != nullptr);
    m_excel->setEnabled(frame != nullptr);
    if (!frame)
        return;
    // The action is the same for each leaf, but binding it also copies its visibility to the
    // button's place on the bar and renews the connection that follows it.
    bindButton(button("btnPrint"), m_print);
    bindButton(button("btnExcel"), m_excel);
    m_print->setTitle(caption);
    m_excel->setTitle(caption);
    m_excel->setSheetName(caption);
}

void TToolBarBinder::bindButton(QToolButton *button, QAction *action)
{
    // Drops the link to the previous leaf's action, which could otherwise go on showing or hiding
    // this button. The first time there is no entry, and disconnecting an empty connection does
    // nothing.
    disconnect(m_bindings.take(button));
    // The tool bar shows and hides its buttons through the actions it holds them with.
    QAction *place = nullptr;
    for (QAction *item : m_toolBar->actions()) {
        if (m_toolBar->widgetForAction(item) == button)
            place = item;
    }
    // A button keeps every action it was given and offers them in a menu when held down:
    // the previous leaf's action goes.
    if (QAction *previous = button->defaultAction(); previous && previous != action)
        button->removeAction(previous);
    button->setDefaultAction(action);
    if (!action) {
        // Disabled by hand, as there is no action to take the state from; the next
        // setDefaultAction brings the new action's state with it.
        button->setEnabled(false);
        return;
    }
    if (place) {
        place->setVisible(action->isVisible());
        // The changed signal comes for other properties too, such as text or enabled state; the
        // visibility is then simply copied again.
        m_bindings.insert(
            button, connect(action, &QAction::changed, m_lifetime.context(), [this, place, action] {
                place->setVisible(action->isVisible());
                updateSeparators();
            }));
    }
    updateSeparators();
}

void TToolBarBinder::updateSeparators()
{
    // A separator shows only between two groups that both still show a button.
    bool shownBefore = false;
    QAction *separator = nullptr;
    bool shownSince = false;
    for (QAction *item : m_toolBar->actions()) {
        if (!item->isSeparator()) {
            shownSince = shownSince || item->isVisible();
            continue;
        }
        // A separator can be judged only when the group after it is known, so each waits for the
        // next one. Suppose the second of three groups is hidden: the first separator gets true &&
        // false and hides, the second gets true && true and shows, leaving one line between the
        // two visible groups.
        if (separator)
            separator->setVisible(shownBefore && shownSince);
        shownBefore = shownBefore || shownSince;
        separator = item;
        shownSince = false;
    }
    // The last separator has no successor to settle it, so it is judged here against the buttons
    // that follow it.
    if (separator)
        separator->setVisible(shownBefore && shownSince);
}
