#pragma once

#include "platform/core/variant.h"
#include "pzui_export.h"

#include <QDate>
#include <QWidget>

#include <functional>

class QCalendarWidget;
class QDateEdit;

/**
 * Base of the platform's date controls: a date value that may be Null (no date set). Dates
 * only; a time given with a date is dropped. Dates run from 1752-09-15 to 9999-12-31; anything
 * outside is Null. `changed` and OnChange follow every change of the value, by the user or by
 * code.
 */
class PZUI_EXPORT TpzfCommonCalendar : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(bool readOnly READ IsReadOnly WRITE SetReadOnly)
public:
    /** Returns Null when no date is set, otherwise the date. */
    Variant Value() const;
    /** Sets the value: a date, a date and time or a date text give that day; Null, Unassigned,
        an empty text and anything that reads as no date give Null. */
    void SetValue(const Variant &value);
    bool IsNull() const { return !m_date.isValid(); }
    /** Sets the day of a date and time; an invalid one gives Null. */
    void SetDateTime(const QDateTime &dateTime);
    /** Returns the date at midnight; invalid when Null. */
    QDateTime GetDateTime() const;
    /** Returns the date; invalid when Null. */
    QDate GetDate() const { return m_date; }
    void SetDate(const QDate &date);

    bool IsReadOnly() const { return m_readOnly; }
    virtual void SetReadOnly(bool readOnly);

    /** Called after every change of the value, with the control as sender. */
    std::function<void(QObject *sender)> OnChange;

    /** The first date a control can hold. */
    static QDate firstDate();

signals:
    void changed();

protected:
    explicit TpzfCommonCalendar(QWidget *parent);
    /** Shows the value in the inner control. */
    virtual void showValue() = 0;
    /** Takes the date the user chose in the inner control (invalid for Null). */
    void takeDate(const QDate &date);
    /** True while the inner control is being set from the value. */
    bool isShowingValue() const { return m_showing; }
    /** Runs showValue with isShowingValue() true. */
    void refreshView();

private:
    QDate m_date;
    bool m_readOnly = false;
    bool m_showing = false;
};

/**
 * A date picker: the date typed or picked in a drop-down calendar, shown in the short date
 * format of the locale (with a four-digit year); blank when Null. A whole date can be typed from
 * the start (see TDateTyping); typed digits count when the input is finished (Enter or leaving
 * the field). Stepping into a blank picker starts from today.
 */
class PZUI_EXPORT TpzfDateTimePicker : public TpzfCommonCalendar
{
    Q_OBJECT
public:
    explicit TpzfDateTimePicker(QWidget *parent = nullptr);
    ~TpzfDateTimePicker() override;

    /** Whether the user may clear the date with Delete (code can always set Null); off by
        default. */
    bool AllowNull() const { return m_allowNull; }
    void SetAllowNull(bool allow) { m_allowNull = allow; }
    /** Returns the format the date is shown in. */
    QString DisplayFormat() const;
    /** Returns the text shown; empty when Null. */
    QString Text() const;

    void SetReadOnly(bool readOnly) override;

protected:
    void showValue() override;

private:
    friend class PzNullableDateEdit;
    void syncFromEdit();

    QDateEdit *m_edit;
    bool m_allowNull = false;
};

/**
 * A month calendar whose value may be Null: then no day is marked as chosen. Clicking a day or
 * moving to it with the keys chooses it.
 */
class PZUI_EXPORT TpzfMonthCalendar : public TpzfCommonCalendar
{
    Q_OBJECT
public:
    explicit TpzfMonthCalendar(QWidget *parent = nullptr);
    ~TpzfMonthCalendar() override;

    void SetReadOnly(bool readOnly) override;
    /** The calendar shown (for its look: first day of week, grid, header formats). */
    QCalendarWidget *calendar() const { return m_calendar; }

protected:
    void showValue() override;

private:
    QCalendarWidget *m_calendar;
};
