/*
 * Builds the items of an attached pop-up menu and turns a choice there into a comma list of
 * account-set ids for OnSelect. Attaching remembers the menu, and the picker if there is one, then
 * refills the menu from the stored category names. A category item carries its name as the key
 * under which its ids are read when it is chosen; the settings item opens the dialog and, after a
 * save, has the menu refilled.
 */
#include "tpopuplistobject.h"

#include "accountsets/core/accountsetloader.h"
#include "accountsets/core/defaultstore.h"
#include "platform/core/commalist.h"
#include "platform/ui/tpzcombobook.h"
#include "tdefaultselfundform_pub.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>

namespace {

const QString kFixedHint = QStringLiteral("0");

} // namespace

TPopupListObject::TPopupListObject(const QString &moduleKey, bool copyMode, QObject *parent)
    : QObject(parent), m_scope{DefaultSelectionStore(moduleKey), copyMode}
{}

QAction *TPopupListObject::addItem(const QString &caption, const QString &hint)
{
    // The menu must be the parent: fill deletes just the actions parented to the menu and merely
    // detaches others.
    auto *item = new QAction(caption, m_menu);
    item->setStatusTip(hint);
    m_menu->addAction(item);
    m_items << item;
    return item;
}

void TPopupListObject::fill(bool withPickerItems)
{
    // Clears the whole menu, including actions this object did not add. The loop runs over a copy
    // of the list because removeAction changes the menu's own.
    const QList<QAction *> held = m_menu->actions();
    for (auto it = held.crbegin(); it != held.crend(); ++it) {
        m_menu->removeAction(*it);
        if ((*it)->parent() == m_menu)
            delete *it;
    }
    m_items.clear();

    if (withPickerItems) {
        auto *group = new QActionGroup(m_menu);
        QAction *single = addItem(QStringLiteral("单选"), kFixedHint);
        QAction *multi = addItem(QStringLiteral("多选"), kFixedHint);
        for (QAction *radio : {single, multi}) {
            radio->setCheckable(true);
            group->addAction(radio);
        }
        connect(single, &QAction::triggered, this, [this, single] {
            single->setChecked(true);
            if (m_picker)
                m_picker->SetMultiSelect(false);
        });
        connect(multi, &QAction::triggered, this, [this, multi] {
            multi->setChecked(true);
            if (m_picker)
                m_picker->SetMultiSelect(true);
        });
    }
    QAction *settings = addItem(QStringLiteral("账套分类"), kFixedHint);
    connect(settings, &QAction::triggered, this, [this] { ShowSettings(); });

    const QStringList names
        = ReadDelimitedText(m_scope.store.ReadUserDefault(QStringLiteral("GroupOrder")));
    for (const QString &name : names) {
        // The key is trimmed like the caption, so a name listed as " A" is looked up as "A".
        QAction *item = addItem(name.trimmed(), name.trimmed());
        connect(item, &QAction::triggered, this, [this, item] { SelectCategory(item); });
    }
}

void TPopupListObject::AttachMenu(QMenu *menu)
{
    // Null keeps the menu attached earlier, which is how RebuildMenu refills it. The pointer also
    // turns null when the menu is destroyed, and then nothing is filled.
    if (menu)
        m_menu = menu;
    if (!m_menu)
        return;
    fill(false);
}

void TPopupListObject::AttachPicker(QMenu *menu, TpzComboBook *picker)
{
    if (picker)
        m_picker = picker;
    if (menu)
        m_menu = menu;
    if (!m_picker || !m_menu)
        return;
    fill(true);
}

void TPopupListObject::RebuildMenu()
{
    if (m_picker)
        AttachPicker(nullptr, nullptr);
    else
        AttachMenu(nullptr);
}

bool TPopupListObject::ShowSettings()
{
    // The dialog stands over the window the picker or the menu belongs to.
    QWidget *anchor = m_picker ? static_cast<QWidget *>(m_picker.data())
                               : (m_menu ? m_menu->parentWidget() : nullptr);
    QWidget *window = anchor ? anchor->window() : nullptr;
    // After a cancel or a failed write OnSelect is not called and the menu keeps its items.
    if (!ShowDefaultSelFund(m_scope, nullptr, window))
        return false;
    if (ApplyOnSave && OnSelect) {
        QString ids = SelectedFunds();
        OnSelect(ids);
    }
    RebuildMenu();
    return true;
}

void TPopupListObject::SelectCategory(QAction *item)
{
    QString ids = m_scope.store.ReadUserDefaultAll(item ? item->statusTip() : QString());
    if (OnSelect)
        OnSelect(ids);
}
