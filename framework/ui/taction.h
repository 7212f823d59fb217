#pragma once

#include <QAction>
#include <QMenu>
#include <QPointer>

#include <functional>

class TImageList;

/**
 * An action with an execute and an update handler. Triggering runs the execute handler;
 * Update() runs the update handler, or, when there is none, disables an action that has no
 * execute handler. `Owner()` is the frame or form the action belongs to.
 */
class TAction : public QAction
{
    Q_OBJECT
public:
    TAction(const QString &name, QObject *owner, QObject *parent);

    QObject *Owner() const { return m_owner; }
    std::function<void(QObject *Sender)> OnExecute;
    std::function<void(QObject *Sender)> OnUpdate;

    /** The hint shown for the action; the caption while no hint of its own was set. */
    QString Hint() const { return toolTip(); }
    void setHint(const QString &hint);
    int ImageIndex() const { return m_imageIndex; }
    /** Shows icon `index` of the image list (none for -1). */
    void setImageIndex(int index);
    void setImages(TImageList *images);

    /** Runs the update handler, as the idle update of the user interface does. */
    void Update();
    /** Runs the execute handler when the action is enabled; false when nothing ran. */
    bool Execute();

protected:
    bool event(QEvent *e) override;

private:
    void showHint(const QString &hint);

    QObject *m_owner;
    QPointer<TImageList> m_images;
    int m_imageIndex = -1;
    bool m_ownHint = false;
};

/** The actions of a frame or form, with their icons; the actions are its children. */
class TActionList : public QObject
{
    Q_OBJECT
public:
    TActionList(const QString &name, QObject *parent);
    TImageList *Images() const { return m_images; }
    void setImages(TImageList *images) { m_images = images; }
    QList<TAction *> Actions() const { return findChildren<TAction *>(Qt::FindDirectChildrenOnly); }

private:
    QPointer<TImageList> m_images;
};

/**
 * A menu item: mirrors the caption, icon, enabled and visible state of its action and runs it
 * when chosen; without an action it runs OnClick.
 */
class TMenuItem : public QAction
{
    Q_OBJECT
public:
    TMenuItem(const QString &name, QObject *parent);

    TAction *Action() const { return m_action; }
    void setAction(TAction *action);
    std::function<void(QObject *Sender)> OnClick;
    /** Does what choosing the item does; false when it has neither an action nor a handler. */
    bool Click();

private:
    void followAction();
    QPointer<TAction> m_action;
    QMetaObject::Connection m_link;
};

/** A pop-up menu whose OnPopup handler runs each time it is about to open. */
class TPopupMenu : public QMenu
{
    Q_OBJECT
public:
    TPopupMenu(const QString &name, QWidget *parent);
    std::function<void(QObject *Sender)> OnPopup;
};
