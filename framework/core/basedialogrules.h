#pragma once

#include "platform/core/variant.h"

#include <QList>
#include <QRect>
#include <QString>

/**
 * The rules of the record dialogs' control routines that need no widgets: which kind a control
 * is, when it counts as empty, when it shows a record's value, which label names it and the
 * texts of the messages. The dialog base reads its controls into TDialogControlValue and asks
 * these rules.
 */

/** Kinds of input the record dialogs know, in the order a control is tested for them. */
enum class TDialogControlKind {
    ValueComboBox,   // items with values; its value is the chosen item's value
    MakerComboBox,   // the maker's combo boxes and the account-set picker; its value text
    NumericEdit,     // a number
    TextEdit,        // any other text edit; its text
    DatePicker,      // the standard date picker, with an optional check box
    MakerDatePicker, // a date that may be Null
    MonthCalendar,   // a date that may be Null, never empty
    Other
};

/** What a control shows, as the rules compare it. */
struct TDialogControlValue
{
    TDialogControlKind kind = TDialogControlKind::Other;
    /** Value combo box: the chosen value; maker's combo box: the value text; text edit: text. */
    QString text;
    /** Numeric edit: the number. */
    double number = 0;
    /** Date pickers and calendars: the date shown (Null when none is set). */
    Variant date;
    /** Standard date picker: whether its check box is shown and ticked. */
    bool checkBoxShown = false;
    bool checked = false;
    /** Maker's date picker: it shows a time, not a date. */
    bool timeKind = false;
};

/** True when a required control of this kind holds no value: an empty value text, a number of
    0, an empty text, a shown check box not ticked, a Null date. A calendar or a control of no
    listed kind is never empty. */
bool DialogControlIsEmpty(const TDialogControlValue &control);

/** True when the control shows the field value: texts exactly, numbers within 1E-16 of the
    smaller magnitude, dates as the kind's rule says. */
bool DialogControlShowsValue(const TDialogControlValue &control, const Variant &fieldValue);

/** A field value as a number: Null, texts and dates give 0. */
double VariantToFloat(const Variant &value);

/** Two numbers the dialogs treat as the same: they differ by at most 1E-16 times the smaller
    magnitude (at least 1E-16). */
bool SameDialogNumber(double a, double b);

/** The name of a required input from its label caption or hint: trimmed, every "＊" removed. */
QString RequiredInputName(const QString &caption);
/** "请输入『name』". */
QString RequiredInputMessage(const QString &name);
/** "未找到字段『field』". */
QString MissingFieldMessage(const QString &field);

/** The label that names a control at `control`, among sibling labels at `labels` (in the
    parent's order): strictly left of it, overlapping it vertically, the greatest left edge,
    the first of equal ones. Returns its index, -1 when there is none. */
int ChooseCaptionLabel(const QRect &control, const QList<QRect> &labels);

/** True for the characters a plain single-line edit of a dialog refuses: " & ' < >. */
bool IsRefusedEditCharacter(QChar c);

/** The display format of a standard date picker that shows nothing (a lone apostrophe). */
inline constexpr QStringView NoDateDisplayFormat = u"'";
