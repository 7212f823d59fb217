#pragma once

#include "platform/core/lifetime.h"
#include "shell/core/queryparams.h"

#include <QObject>

class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPoint;
class TImageList;
class TpzCheckComboBox;
class TpzComboBook;
class TpzComboBoxValue;
class TpzfDateTimePicker;

/**
 * The filter panel above the lists (`Panel2` and its controls, built into the window): the
 * account sets, the date range, the confirmation state, the external-fund and security search
 * and the maker. It owns the query of the lists as a value (Shell::QueryFilter), which follows
 * its controls' change events, and pushes that value to the lists it serves (filterChanged):
 * at once for a choice; for typing in a search box once the window has taken in the keys that
 * are already waiting, so a burst of typing costs one push, with the text it ends with.
 * The controls are found by their designer names.
 */
class TFilterPanel : public QObject
{
    Q_OBJECT

public:
    /** Builds the panel into `window`; the category button takes its icon from `icons`. */
    TFilterPanel(QWidget *window, const TImageList &icons);
    ~TFilterPanel() override;

    /** `Panel2`, for the window's layout. */
    QFrame *panel() const { return m_panel; }
    /** The query as the controls give it now. */
    const Shell::QueryFilter &filter() const { return m_filter; }

    /** Whether the lists ask for the pending versions too (the verification switch); with it
        on, "待我复核" (chkDwfh) shows, and asks for the user's queue when ticked. */
    void setVerifyEnabled(bool on);
    /** Makes the comma-separated account-set numbers `ids` the picker's value. */
    void setAccountSets(const QString &ids);
    /** The user's rights bits on account set `book`, as the picker knows them. */
    int bookGrant(int book) const;
    /** Whether the user may edit (right 1) at least one account set the picker shows: those
        chosen, or every one it lists while none is chosen. */
    bool mayEditShownAccountSet() const;
    /** Both dates of the range become `day`. */
    void setDateRange(const QDate &day);
    /** The range becomes `begin` to `end` (the user's last range). */
    void setDates(const QDate &begin, const QDate &end);
    /** The maker filter offers the users `names` with the numbers `values`, then "无" for
        records without a maker. */
    void setMakers(const QStringList &names, const QStringList &values);
    /** The date label names the date the list of leaf `ywlbId` is filtered by. */
    void showLeaf(int ywlbId);

signals:
    /** The query changed; the lists it serves reload with `filter`. */
    void filterChanged(const Shell::QueryFilter &filter);
    /** The category button beside the picker was pressed: the menu opens at `at`, the
        button's lower left corner on the screen. */
    void categoryMenuAsked(const QPoint &at);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void createBookControls(const TImageList &icons);
    void createDateControls();
    void createChoiceControls();
    void layOut();
    /** `combo`'s value is the query's `field`; a change pushes at once (ParamEdtChange). */
    void followChoice(TpzComboBoxValue *combo, QString Shell::QueryFilter::*field);
    /** `edit`'s text is the query's `field`; a change pushes once the keys that wait are
        taken in (SearchEdtChange). */
    void followSearch(QLineEdit *edit, QString Shell::QueryFilter::*field);

    /** The account-set picker changed. */
    void cb_ztbhChange(QObject *Sender);
    /** A date, a choice or the maker filter changed. */
    void ParamEdtChange(QObject *Sender);
    /** A search box's text changed: the push waits until the keys already waiting are taken
        in; every change until then joins that push. */
    void SearchEdtChange(QObject *Sender);
    void push();

    QFrame *m_panel = nullptr;
    Shell::QueryFilter m_filter;
    bool m_searchPushQueued = false;
    // The controls the window sets.
    TpzComboBook *m_books = nullptr;
    QLabel *m_dateLabel = nullptr;
    TpzfDateTimePicker *m_beginDate = nullptr;
    TpzfDateTimePicker *m_endDate = nullptr;
    TpzCheckComboBox *m_makers = nullptr;
    QCheckBox *m_pendingMine = nullptr;
    // Last: the controls' events end with the panel, before the controls go.
    TLifetime m_lifetime;
};
