#pragma once

#include "platform/core/lifetime.h"
#include "shell/core/eligibility.h"
#include "shell/navigation/imodulenavigation.h"

#include <QWidget>

#include <cstdint>

class QAction;
class QMenu;
class QPoint;
class TBaseListFrame;
class TFilterPanel;
class TImageList;
class TListFrameCore;
class TNavigationPanel;
class TPopupListObject;
class TRepExportExcel;
class TRepPrintAction;
class TToolBarBinder;
class TYwlbNode;

/**
 * The module's main window: a tool bar, the filter panel, the navigation tree with one leaf per
 * record kind and, beside it, the list frame of the chosen leaf. Created without a parent; the
 * host that asked for it deletes it. The host talks to it through IModuleNavigation and the
 * select-book message (SelectBookEvent). Its components are found by their designer names
 * (`btnAdd`, `cb_ztbh`, `tvYwlb`, ...); each panel is a class of its own.
 */
class TpzTavrelForm : public QWidget, public IModuleNavigation
{
    Q_OBJECT
    Q_INTERFACES(IModuleNavigation)
    Q_PROPERTY(bool VerifyEnabled READ VerifyEnabled)

public:
    explicit TpzTavrelForm(QWidget *parent = nullptr);
    ~TpzTavrelForm() override;

    // IModuleNavigation
    QWidget *GetNavigationPanel() override;
    void BuildNavigation() override;

    /** True when every change waits for a second user's verification. */
    bool VerifyEnabled() const { return m_verifyEnabled; }

    /** The frame's MultiSelectAction: which of its records (the current one, or the ticked
        ones) the operation `act` may touch; Null for none. */
    void CollectEligible(TListFrameCore *Sender, Variant &ASelects, const QString &act);

    /** Update handlers the window installs on every frame's record actions; the frame is the
        action's owner. */
    void OpenUpdate(QObject *Sender);
    void ConfirmUpdate(QObject *Sender);
    void EditUpdate(QObject *Sender);
    void DeleteUpdate(QObject *Sender);
    void VerifyUpdate(QObject *Sender);
    void UndoUpdate(QObject *Sender);
    /** "导入": the list in front, and an account set the picker shows that the user may edit. */
    void ImportUpdate(QObject *Sender);

protected:
    bool event(QEvent *e) override;
    /** Closing the window while a batch runs asks whether to cancel it first; cancelled, the
        window closes once the batch has stopped, otherwise it stays and the batch goes on. */
    void closeEvent(QCloseEvent *event) override;

    void FormCreate();
    void FormDestroy();

    /** The host's select-book message: 9999 makes the second parameter the chosen account
        set; anything else is ignored. */
    void SelectBookMessage(intptr_t wParam, intptr_t lParam);
    /** The selection-mode button flips the mode; a menu item chooses its own. Every frame
        follows. */
    void N_SelectOptionClick(QObject *Sender);
    /** Opens the account-set category menu at `at`, below the button beside the picker. */
    void btnSelectClick(const QPoint &at);

private:
    void createMenus();
    void connectParts();
    void applySelectOption(bool singleSelect);
    /** A leaf's new frame: the window's update handlers and answer, sorting, verification and
        the selection mode. */
    void setUpFrame(TBaseListFrame *frame);
    /** The account sets and dates the user left the filter with; without them the account
        sets the user chose as defaults ("账套分类"). The host's message may choose others. */
    void restoreFilter();
    /** Keeps the user's workspace: window size and place, filter, selection mode. */
    void saveWorkspace();
    /** The tool bar and the filter's date label follow the leaf now in front. */
    void showLeaf(TYwlbNode *node);
    Shell::EligibilityContext eligibilityContext(const TListFrameCore *frame) const;
    void enableOperation(QObject *Sender, Shell::RecordOperation op);

    // Designer-named components of the window itself.
    TImageList *ImageList = nullptr;
    QMenu *PopupMenu1 = nullptr;
    QAction *N_SingleSelect = nullptr;
    QAction *N_MultiSelect = nullptr;
    QMenu *pm1 = nullptr;
    /** Print preview and export of the list in front; made at creation. */
    TRepPrintAction *actReportPrint = nullptr;
    TRepExportExcel *actExportExcel = nullptr;

    TToolBarBinder *m_toolBar = nullptr;
    TFilterPanel *m_filterPanel = nullptr;
    TNavigationPanel *m_navigation = nullptr;
    TPopupListObject *m_popupList = nullptr;
    bool m_verifyEnabled = false;
    Shell::EligibilityCache m_eligibility;
    // Last: the handlers and connections the window hands out end first (see TLifetime).
    TLifetime m_lifetime;
};
