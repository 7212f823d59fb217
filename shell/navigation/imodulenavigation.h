#pragma once

#include <QtPlugin>

class QWidget;

/**
 * What a module window offers its host: the navigation panel, to be placed where the host
 * wants it, and the building of the navigation tree. The host reaches it with qobject_cast on
 * the window; the window's owner, not the interface, frees it.
 */
class IModuleNavigation
{
public:
    /** The panel holding the navigation tree; owned by the window. */
    virtual QWidget *GetNavigationPanel() = 0;
    /** Builds the navigation tree and selects its first leaf. Until then the tree is empty and
        no list is shown. */
    virtual void BuildNavigation() = 0;

protected:
    ~IModuleNavigation() = default;
};

#define IModuleNavigation_iid "{49ABFB68-728E-467A-95FF-FA0C042DD4B4}"
Q_DECLARE_INTERFACE(IModuleNavigation, IModuleNavigation_iid)
