/*
 * Ties Qt's actions and menus to handlers held in std::function members. Triggering a TAction runs
 * OnExecute, and Update() lets OnUpdate set the state beforehand. A TMenuItem copies the look of
 * its linked action at each changed() signal and hands a click to Execute(), which updates first
 * and declines when the action is disabled.
 */
#include "taction.h"

#include "timagelist.h"

#include <QApplication>
#include <QComboBox>
#include <QShortcutEvent>

TAction::TAction(const QString &name, QObject *owner, QObject *parent)
    : QAction(parent), m_owner(owner)
{
    setObjectName(name);
    connect(this, &QAction::triggered, this, [this] {
        if (OnExecute) {
            // The handler runs from a copy, so it may replace or clear OnExecute while it is still
            // running.
            const auto execute = OnExecute;
            execute(this);
        }
    });
    // Without a hint of its own the action shows its caption, also after a renaming.
    connect(this, &QAction::changed, this, [this] {
        // Setting the tooltip emits changed() again; the comparison ends that recursion once the
        // hint equals the caption.
        if (!m_ownHint && toolTip() != text())
            showHint(text());
    });
}

void TAction::setHint(const QString &hint)
{
    m_ownHint = !hint.isEmpty();
    showHint(m_ownHint ? hint : text());
}

void TAction::showHint(const QString &hint)
{
    setToolTip(hint);
    setStatusTip(hint);
}

void TAction::setImages(TImageList *images)
{
    m_images = images;
    // Applies the kept index again, so the list and the index can be set in either order.
    setImageIndex(m_imageIndex);
}

void TAction::setImageIndex(int index)
{
    m_imageIndex = index;
    setIcon(m_images ? m_images->Icon(index) : QIcon());
}

void TAction::Update()
{
    if (OnUpdate) {
        const auto update = OnUpdate;
        update(this);
    } else if (!OnExecute) {
        setEnabled(false);
    }
}

bool TAction::Execute()
{
    Update();
    if (!isEnabled() || !OnExecute)
        return false;
    trigger();
    return true;
}

TActionList::TActionList(const QString &name, QObject *parent) : QObject(parent)
{
    setObjectName(name);
}

TMenuItem::TMenuItem(const QString &name, QObject *parent) : QAction(parent)
{
    setObjectName(name);
    connect(this, &QAction::triggered, this, [this] { Click(); });
}

void TMenuItem::setAction(TAction *action)
{
    // The old link is cut first, so a replaced action no longer overwrites this item. With null
    // the item keeps what it last showed.
    disconnect(m_link);
    m_action = action;
    if (action) {
        m_link = connect(action, &QAction::changed, this, [this] { followAction(); });
        followAction();
    }
}

void TMenuItem::followAction()
{
    if (!m_action)
        return;
    setText(m_action->text());
    setIcon(m_action->icon());
    setToolTip(m_action->toolTip());
    setStatusTip(m_action->statusTip());
    setEnabled(m_action->isEnabled());
    setVisible(m_action->isVisible());
}

bool TMenuItem::Click()
{
    if (m_action)
        return m_action->Execute();
    if (OnClick) {
        const auto click = OnClick;
        click(this);
        return true;
    }
    return false;
}

TPopupMenu::TPopupMenu(const QString &name, QWidget *parent) : QMenu(parent)
{
    setObjectName(name);
    setToolTipsVisible(true);
    connect(this, &QMenu::aboutToShow, this, [this] {
        if (OnPopup) {
            const auto popup = OnPopup;
            popup(this);
        }
    });
}

bool TAction::event(QEvent *e)
{
    // Enter picks an item in a drop-down list and closes it: the list takes the key before
    // it reaches an action whose shortcut it is.
    if (e->type() == QEvent::Shortcut) {
        const QKeySequence key = static_cast<QShortcutEvent *>(e)->key();
        const bool enter
            = key == QKeySequence(Qt::Key_Return) || key == QKeySequence(Qt::Key_Enter);
        const QWidget *focus = QApplication::focusWidget();
        // Returning true consumes the event before QAction::event sees it, so the action is not
        // triggered.
        if (enter && (QApplication::activePopupWidget() || qobject_cast<const QComboBox *>(focus)))
            return true;
    }
    return QAction::event(e);
}
