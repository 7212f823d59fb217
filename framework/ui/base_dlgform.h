#pragma once

#include "framework/core/basedialogrules.h"

#include <QDialog>
#include <QList>
#include <QStringList>

#include <functional>

class QFrame;
class QLabel;
class QPushButton;
class TDateTimePicker;
class TRecordset;

/**
 * The base of the record dialogs: a head panel with an icon, a bold title and a one-line
 * description, a foot panel with OK and Cancel, the dialog's key filter (Enter moves on, a plain
 * edit refuses " & ' < >), a tab order that follows the layout, and routines over parallel lists
 * of inputs and field names that make inputs read-only, check required inputs, show a record and
 * paint red the inputs that differ from a record. The routines tell inputs apart by their kind
 * (TDialogControlKind), so a dialog only declares which input shows which field.
 *
 * Descendants put their inputs between the panels, may enlarge the dialog (then PlaceButtons)
 * and call FormCreate once their inputs exist.
 */
class TBaseDialogForm : public QDialog
{
    Q_OBJECT
public:
    explicit TBaseDialogForm(QWidget *owner = nullptr);
    ~TBaseDialogForm() override;

    // Designer-named components (owned by the dialog).
    QFrame *PanelHead = nullptr;
    QLabel *ImageTool = nullptr;
    QLabel *LabelTitle = nullptr;
    QLabel *LabelDesc = nullptr;
    QFrame *Bevel1 = nullptr;
    QFrame *PanelFoot = nullptr;
    QFrame *Bevel2 = nullptr;
    QPushButton *BBtnOK = nullptr;
    QPushButton *BBtnCancel = nullptr;

    /** Creation: the head icon when it has none, then the tab order. */
    void FormCreate();
    /** The key filter: `Key` becomes 0 when the dialog swallows it (the focus may move). */
    void FormKeyPress(QChar &Key);
    /** Tab order of the dialog's own inputs by position: top, then left. */
    void SortTabOrder();
    /** Makes one control read-only (no tab stop, filled $F8E4D8; buttons disabled) or
        editable. */
    void SetControlReadOnly(QWidget *control, bool flag);
    /** Makes every input read-only; the head and foot panels and what they hold stay usable. */
    void SetAllReadOnly();
    /** True when every editable listed input holds a value; otherwise warns about the first
        that does not ("请输入『…』", "提示", 48), gives it the focus and returns false. */
    bool CheckRequired(const QList<QWidget *> &controls);
    /** Shows the record set's current record in the inputs (pairs up to the shorter list); a
        missing field is reported ("未找到字段『…』", "错误", 16) and skipped. */
    void LoadFieldValues(const TRecordset &records, const QList<QWidget *> &controls,
                         const QStringList &fields);
    /** Paints red each input, and its label, that does not show the current record's field.
        The marks stay for the dialog's lifetime. */
    void MarkChangedFields(const TRecordset &records, const QList<QWidget *> &controls,
                           const QStringList &fields);
    /** The label left of a control on its row that names it; nullptr when none. */
    QLabel *FindCaptionLabel(QWidget *control) const;
    /** A field value as a number (Null, texts and dates give 0). */
    static double VariantToFloat(const Variant &value) { return ::VariantToFloat(value); }
    /** Change handler of standard date pickers: ticked shows the date, unticked nothing. */
    void DatePickerChange(TDateTimePicker *picker);

    /** The kind of an input, as the routines treat it. */
    static TDialogControlKind ControlKind(const QWidget *control);
    /** What an input shows, as the rules compare it. */
    static TDialogControlValue ControlValue(const QWidget *control);
    /** Whether a control counts as windowed (takes part in the routines): not a label or a
        bevel line. */
    static bool IsWindowedControl(const QWidget *control);

    /** Puts OK and Cancel at these lefts in the foot panel (after enlarging the dialog). */
    void PlaceButtons(int okLeft, int cancelLeft);

    /** Fill of read-only inputs ($F8E4D8) and of editable ones. */
    static QColor ReadOnlyColor();
    /** Text colour of changed inputs and their labels ($0000FF). */
    static QColor ChangedColor();
    /** Fills an input with `colour`; a combo box picked from its list is filled as well. */
    static void FillControl(QWidget *control, const QColor &colour);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    /** Spans the head and foot panels over the dialog's width, the foot at its bottom. */
    void placePanels();
    void setAllReadOnly(QWidget *parent);
    /** Takes the inner widgets of an input out of the tab order, or gives back those taken. */
    static void setInnerTabStops(QWidget *control, bool on);
    /** Calls `visit` with each windowed control and its field's value; a missing field is
        reported and skipped. */
    void forEachField(const TRecordset &records, const QList<QWidget *> &controls,
                      const QStringList &fields,
                      const std::function<void(QWidget *control, const Variant &value)> &visit);
};
