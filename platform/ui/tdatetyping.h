#pragma once

#include "pzui_export.h"

#include <QDate>
#include <QObject>

#include <functional>
#include <optional>

class QDateTimeEdit;
class QKeyEvent;
class QLineEdit;

/**
 * Typing a whole date into a date edit. Digits typed from the start of the date (its first part
 * or all of it selected, or a blank edit) are taken as one text, shown as typed, and read when
 * the input ends (Enter, Tab, leaving the field, a click or another key): 2099-12-31, 2099/12/31,
 * 2099.12.31, 20991231, a month and day (12/31) in the year shown, or a year alone (2099) in the
 * month and day shown. A text that is no possible date is refused with a message box (caption
 * "提示") and the date shown stays. Backspace takes back the last character, Escape the text.
 * Typing elsewhere in the date edits its parts as before. Owned by the edit.
 */
class PZUI_EXPORT TDateTyping : public QObject
{
public:
    /** `apply` sets a date read from the text (by default the edit's date with its signals
        blocked, so that the date counts when the input is finished); `isBlank` tells a blank
        edit (one that shows no date), whose typing reads month and day in today's year. Dates
        before `firstDate` (by default the edit's minimum) are refused. */
    explicit TDateTyping(QDateTimeEdit *edit, std::function<void(const QDate &)> apply = {},
                         std::function<bool()> isBlank = {}, QDate firstDate = {});

    /** Whether a typed text is being held. */
    bool isTyping() const { return m_typing; }
    /** The date a typed text stands for, `year` completing a month and day; nullopt when it
        is none. */
    static std::optional<QDate> parse(const QString &text, int year, const QDate &shown);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool keyPressed(QKeyEvent *event);
    bool startsTyping() const;
    void showTyped();
    void takeBack();
    void finish();

    QDateTimeEdit *m_edit;
    QLineEdit *m_line;
    std::function<void(const QDate &)> m_apply;
    std::function<bool()> m_isBlank;
    QDate m_firstDate;
    QString m_typed;
    QString m_shownBefore;
    bool m_typing = false;
};
