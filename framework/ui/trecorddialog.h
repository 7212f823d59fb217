#pragma once

#include "base_dlgform.h"
#include "framework/core/recordcommand.h"
#include "framework/core/recordkind.h"
#include "platform/core/recordset.h"

#include <QApplication>

#include <functional>

class QLineEdit;
class QRadioButton;
class TCurrencyEdit;
class TRecordCheckLine;
class TpzComboBook;
class TpzComboBoxValue;
class TpzfDateTimePicker;

/** What a record dialog is opened for. */
enum class TDialogMode { View, Edit, Verify };

/**
 * The common mechanics of the record dialogs over a TBaseDialogForm: the modes (view, edit,
 * verify), fetching the record with its pending and in-force versions, the radio switch between
 * the two over the compared inputs, the red marks, and OK handing the edit or the single
 * verification on as a record command. The dialog is a view: it reads its record through
 * ReadRecordVersions and gives its inputs as edit values (EditValues); the command runs through
 * RunCommand, which an opener may point at its own executor. It stays open when the command
 * changed nothing.
 *
 * A record kind plugs in by deriving: pass its TRecordKind, add its own inputs (AddNumberEdit,
 * AddExternalFundInputs, ...), fill the field lists, call FormCreate, and implement
 * EditValues. The entry routines are Open<Dialog>(NodeID, mode). The account set, the
 * date, the security code and the security name (rows 1 and 2) are the same in every kind.
 */
class TRecordDialog : public TBaseDialogForm
{
    Q_OBJECT
public:
    TRecordDialog(const TRecordKind &kind, const QString &dateCaption, QWidget *owner = nullptr);
    ~TRecordDialog() override;

    // --- dialog state ---
    TDialogMode Mode = TDialogMode::View;
    int RecordID = 0;
    /** The version of the record shown (`l_version` of the item answer), which the edit and
        the verification send back; empty when the answer gives none. */
    Variant RecordVersion;
    /** Every change waits for a checker ("FHSZ_XNJZSJWHSFFH" = "1"); read at creation. */
    bool VerifyRequired = false;
    /** The record's versions while a pending modification is shown; the radio buttons filter
        it. */
    TRecordsetPtr OriginalData;

    // --- inputs shared by the kinds (designer names) ---
    /** The reason of the record's last undo, when it has one ("上次撤销原因：…"). */
    QLabel *lblUndoReason = nullptr;
    QLabel *lblzt = nullptr;
    TpzComboBook *cbb_ztbh = nullptr;
    QLabel *lblrq = nullptr;
    TpzfDateTimePicker *dtprq = nullptr;
    QLabel *lblzqdm = nullptr;
    TpzComboBoxValue *cbbzqdm = nullptr;
    QLabel *lblzqmc = nullptr;
    QLineEdit *edtzqmc = nullptr;
    QLabel *lblwbjjzh = nullptr;
    QLineEdit *edtlwbjjzh = nullptr;
    QLabel *lblwbkhmc = nullptr;
    QLineEdit *edtwbkhmc = nullptr;
    QLabel *lblwbjjdm = nullptr;
    QLineEdit *edtwbjjdm = nullptr;
    QLabel *lblwbjjmc = nullptr;
    QLineEdit *edtwbjjmc = nullptr;
    QFrame *VerifyPanel = nullptr;
    QRadioButton *RadioButton1 = nullptr;
    QRadioButton *RadioButton2 = nullptr;
    /** Under the value (AddCheckLine): the previous value, its date and the change; shown
        when the record's answer carries the checks. */
    TRecordCheckLine *lblCheck = nullptr;

    // --- field lists (filled by the kind) ---
    QList<QWidget *> ShownControls;
    QStringList ShownFields;
    QList<QWidget *> ComparedControls;
    QStringList ComparedFields;
    QList<QWidget *> RequiredControls;

    /** Creation: the base's, the verification switch, the securities of category "11". */
    void FormCreate();
    /** Titles, OK button, read-only state and the picker's entry for the mode. */
    void SetupMode(TDialogMode mode);
    /** Fetches the record and shows it; with a pending modification outside edit mode also
        the version in force, the radio panel and the red marks. */
    void LoadRecord();
    /** Switches the compared inputs between the modified version and the version in force. */
    void RadioButton2Click();
    /** Shows the name of the security the user chose; an unknown one keeps the name shown. */
    void cbbzqdmChange();
    /** Validates and sends (edit) or verifies; closes with OK only after success. */
    void BBtnOKClick();
    /** The record as the inputs hold it, in the order the edit call sends it. */
    virtual TRecordValues EditValues() const = 0;
    /** The parameter text of the edit call: EditValues as a parameter document. */
    QString BuildRecordParams() const;
    /** The edit as a command; failures are shown and keep the dialog open. */
    bool EditRecord();
    /** The single verification of the record shown, as a command. */
    bool VerifyRecord();
    /** Runs the dialog's commands; a fresh TRecordExecutor unless the opener sets another. */
    std::function<TCommandResult(const TRecordCommand &)> RunCommand;

    const TRecordKind &Kind() const { return m_kind; }

    /** The entry routine of a kind: creates the dialog over the active window, sets it up on
        the record, shows it modally and frees it; true exactly when closed with OK. */
    template <typename Dialog>
    static bool Open(const Variant &NodeID, TDialogMode mode)
    {
        Dialog dialog(QApplication::activeWindow());
        return dialog.Run(NodeID, mode);
    }
    /** Sets the dialog up on a record and runs it modally (the entry routines' work). */
    bool Run(const Variant &NodeID, TDialogMode mode);

    /** Input rows begin at 64 and follow every 32 pixels; columns at 96 and 416. */
    static QRect InputCell(int cell);

protected:
    /** A label at the left of cell `cell` (0 top left, 1 top right, 2 second row left...). */
    QLabel *AddLabel(const char *name, const QString &caption, int cell);
    /** A read-only text input with its label. */
    QLineEdit *AddReadOnlyText(const char *name, const char *labelName, const QString &caption,
                               int cell, QLabel **label);
    /** A value combo box picked from its list only (no typing), 16 rows in the drop-down,
        with its label. */
    TpzComboBoxValue *AddValueCombo(const char *name, const char *labelName, const QString &caption,
                                    int cell, QLabel **label);
    /** A numeric input kept between 0 and 9999999999.9999 with its label. */
    TCurrencyEdit *AddNumberEdit(const char *name, const char *labelName, const QString &caption,
                                 int cell, int decimals, const QString &format, QLabel **label);
    /** The check line under the value input: when the record carries the checks, the inputs
        below the value move down to make room for it and the dialog grows as much. In edit
        mode the bands come from the kind's checkValueMethod and the change follows the typing;
        the date, the security and the inputs `alsoAsking` (those the previous value depends on,
        as a trade's quantity) ask the service again. */
    void AddCheckLine(TCurrencyEdit *value, const QList<QWidget *> &alsoAsking = {});
    /** The four external fund inputs in cells `firstCell` to `firstCell` + 3. */
    void AddExternalFundInputs(int firstCell);
    /** The edit values of every kind around the kind's own, in the order they are sent:
        l_ztbh, l_zqnm, Verify, the date as `dateField`, the kind's values (numbers as
        floating point), l_id. */
    TRecordValues RecordValues(const QString &dateField, const TRecordValues &own) const;
    /** Sets the client area and puts the foot panel at the bottom. */
    void SetClientSize(int width, int height);

private:
    void clearBookWhenNull(const TRecordset &records);
    void showChecks(const TRecordset &records);
    void askCheckValue();
    TRecordCommand dialogCommand(TRecordOperation operation) const;

    TRecordKind m_kind;
    TCurrencyEdit *m_checkedValue = nullptr;
    QList<QWidget *> m_checkInputs;
    /** The record as its checks flagged it, for the verification's question; none when clean. */
    QList<TFlaggedRecord> m_flagged;
};
