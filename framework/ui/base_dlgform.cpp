/*
 * Gives dialogs a common frame and a common way to work with record fields. The constructor builds
 * a head panel, a foot panel with the two buttons and a key filter on the whole application;
 * FormCreate then sets the tab order, so it belongs after the inputs have been created and placed.
 * LoadFieldValues and MarkChangedFields pair controls with fields through forEachField, and
 * ControlKind decides how each control is written or read. CheckRequired reads the controls in the
 * same way, and the read-only methods switch focus, colour and enabled state together.
 */
#include "base_dlgform.h"

#include "platform/core/msgbox.h"
#include "platform/core/recordset.h"
#include "platform/ui/tcurrencyedit.h"
#include "platform/ui/tpzcalendar.h"
#include "platform/ui/tpzcombobox.h"
#include "platform/ui/tpzcomboboxvalue.h"
#include "service/core/psadodb.h"
#include "tdatetimepicker.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QTextEdit>
#include <QToolButton>

#include <algorithm>
#include <functional>

namespace {

// The HLine shape does more than draw: IsWindowedControl leaves such frames out by it, so a bevel
// gets no tab stop and no read-only colour.
QFrame *makeBevel(QWidget *parent, const char *name)
{
    auto *bevel = new QFrame(parent);
    bevel->setObjectName(QLatin1String(name));
    bevel->setFrameShape(QFrame::HLine);
    bevel->setFrameShadow(QFrame::Sunken);
    return bevel;
}

// The head icon "MAP_TOOLS": a 38 x 48 drawing of a spanner over a sheet.
QPixmap mapToolsPicture()
{
    QPixmap picture(38, 48);
    picture.fill(Qt::transparent);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0x40, 0x60, 0x90), 1));
    p.setBrush(QColor(0xF4, 0xF8, 0xFF));
    p.drawRect(5, 4, 26, 36);
    p.setPen(QPen(QColor(0x80, 0x90, 0xA8), 1));
    for (int y = 12; y <= 32; y += 6)
        p.drawLine(10, y, 26, y);
    p.setPen(QPen(QColor(0x90, 0x50, 0x20), 4, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(14, 42, 32, 22);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(0x90, 0x50, 0x20), 3));
    p.drawEllipse(QPointF(32, 20), 4, 4);
    return picture;
}

// Picks the edits whose typing FormKeyPress filters. Number edits are left out, and so are the
// line edits inside combo boxes and spin boxes, which belong to their parent control.
bool isPlainEdit(const QWidget *w)
{
    if (!qobject_cast<const QLineEdit *>(w) || qobject_cast<const TCurrencyEdit *>(w))
        return false;
    const QWidget *parent = w->parentWidget();
    return !(qobject_cast<const QComboBox *>(parent)
             || qobject_cast<const QAbstractSpinBox *>(parent));
}

// A read-only memo gives false: it can't take a line break, so Enter moves on from it as from any
// other input.
bool acceptsLineBreaks(const QWidget *w)
{
    if (const auto *edit = qobject_cast<const QPlainTextEdit *>(w))
        return !edit->isReadOnly();
    if (const auto *edit = qobject_cast<const QTextEdit *>(w))
        return !edit->isReadOnly();
    return false;
}

// A panel or a group box holds controls; every other widget is one control.
bool isContainer(const QWidget *w)
{
    // Compares the exact class, because a cast to QFrame would also accept labels and text edits,
    // which derive from it. A widget class with its own meta-object therefore counts as one
    // control, whatever it holds inside.
    const QMetaObject *meta = w->metaObject();
    return meta == &QFrame::staticMetaObject || meta == &QWidget::staticMetaObject
           || qobject_cast<const QGroupBox *>(w);
}

// Looks for a declared property. Calling setProperty with an undeclared name would just attach a
// dynamic property with no effect on the widget.
bool hasProperty(const QWidget *w, const char *name)
{
    return w->metaObject()->indexOfProperty(name) >= 0;
}

// isVisibleTo also holds before the dialog is shown, as long as neither the widget nor a parent
// below the dialog is hidden.
bool canTakeFocus(const QWidget *w, const QWidget *dialog)
{
    return w->isEnabled() && w->isVisibleTo(dialog) && w->focusPolicy() != Qt::NoFocus;
}

QList<QWidget *> childWidgets(const QWidget *parent)
{
    return parent->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
}

void paintTextRed(QWidget *w)
{
    QPalette palette = w->palette();
    // Edits draw with Text, labels with WindowText and buttons with ButtonText; setting all three
    // lets one function serve inputs and captions.
    for (QPalette::ColorRole role : {QPalette::Text, QPalette::WindowText, QPalette::ButtonText})
        palette.setColor(role, TBaseDialogForm::ChangedColor());
    w->setPalette(palette);
}

} // namespace

// Places everything for a size of 392 x 280. FormCreate isn't called here, because the inputs that
// the tab order must cover don't exist yet.
TBaseDialogForm::TBaseDialogForm(QWidget *owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("BaseDialogForm"));
    setWindowTitle(QStringLiteral("BaseDialogForm"));
    QFont dialogFont(QStringLiteral("宋体"));
    dialogFont.setPixelSize(12);
    setFont(dialogFont);
    setFixedSize(392, 280);

    PanelHead = new QFrame(this);
    PanelHead->setObjectName(QStringLiteral("PanelHead"));
    PanelHead->setGeometry(0, 0, width(), 48);
    ImageTool = new QLabel(PanelHead);
    ImageTool->setObjectName(QStringLiteral("ImageTool"));
    ImageTool->setGeometry(10, 1, 32, 40);
    LabelTitle = new QLabel(PanelHead);
    LabelTitle->setObjectName(QStringLiteral("LabelTitle"));
    LabelTitle->move(56, 8);
    QFont bold = LabelTitle->font();
    bold.setBold(true);
    LabelTitle->setFont(bold);
    LabelDesc = new QLabel(PanelHead);
    LabelDesc->setObjectName(QStringLiteral("LabelDesc"));
    LabelDesc->move(80, 28);
    Bevel1 = makeBevel(PanelHead, "Bevel1");
    Bevel1->setGeometry(0, 46, width(), 2);

    PanelFoot = new QFrame(this);
    PanelFoot->setObjectName(QStringLiteral("PanelFoot"));
    PanelFoot->setGeometry(0, height() - 41, width(), 41);
    Bevel2 = makeBevel(PanelFoot, "Bevel2");
    Bevel2->setGeometry(0, 0, width(), 2);
    BBtnOK = new QPushButton(QStringLiteral("确定"), PanelFoot);
    BBtnOK->setObjectName(QStringLiteral("BBtnOK"));
    BBtnOK->setIcon(style()->standardIcon(QStyle::SP_DialogOkButton));
    BBtnOK->setGeometry(217, 8, 73, 25);
    // A push button in a QDialog is auto-default unless told otherwise, and Enter would press it;
    // in this dialog Enter moves the focus instead.
    BBtnOK->setAutoDefault(false);
    BBtnCancel = new QPushButton(QStringLiteral("取消"), PanelFoot);
    BBtnCancel->setObjectName(QStringLiteral("BBtnCancel"));
    BBtnCancel->setIcon(style()->standardIcon(QStyle::SP_DialogCancelButton));
    BBtnCancel->setGeometry(297, 8, 73, 25);
    BBtnCancel->setAutoDefault(false);
    // Esc rejects the dialog, as the cancel button does.
    connect(BBtnCancel, &QPushButton::clicked, this, &QDialog::reject);

    // The dialog sees every key before the focused input.
    qApp->installEventFilter(this);
}

TBaseDialogForm::~TBaseDialogForm()
{
    // Takes back the application-wide filter before the base class destroys the child widgets.
    qApp->removeEventFilter(this);
}

QColor TBaseDialogForm::ReadOnlyColor()
{
    // The hex form has blue first: F8 is blue 248, E4 green 228 and D8 red 216, the reverse of
    // QColor's arguments.
    return QColor(216, 228, 248); // $F8E4D8
}

QColor TBaseDialogForm::ChangedColor()
{
    return QColor(255, 0, 0); // $0000FF
}

// Colours the control through its own palette, so neighbouring controls keep theirs.
void TBaseDialogForm::FillControl(QWidget *control, const QColor &colour)
{
    QPalette palette = control->palette();
    palette.setColor(QPalette::Base, colour);
    // A combo box without typing draws its face, not an edit field.
    if (const auto *combo = qobject_cast<const QComboBox *>(control); combo && !combo->isEditable())
        palette.setColor(QPalette::Button, colour);
    control->setPalette(palette);
}

void TBaseDialogForm::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    placePanels();
    // The buttons are anchored to the top right: a dialog resized while shown moves them with
    // its right edge. Sizes set before the dialog is shown keep the positions as placed.
    if (event->oldSize().isValid()) {
        // Widening from 392 to 492 gives 100 and moves OK from 217 to 317. Because the buttons
        // move by the difference, positions set by PlaceButtons are kept relative to the right
        // edge.
        const int delta = width() - event->oldSize().width();
        for (QPushButton *button : {BBtnOK, BBtnCancel})
            button->move(button->x() + delta, button->y());
    }
}

// Repeats the constructor's geometry for the current size: the head stays 48 high at the top, the
// foot 41 high at the bottom, and both lines follow the width.
void TBaseDialogForm::placePanels()
{
    PanelHead->setGeometry(0, 0, width(), 48);
    Bevel1->setGeometry(0, 46, width(), 2);
    PanelFoot->setGeometry(0, height() - 41, width(), 41);
    Bevel2->setGeometry(0, 0, width(), 2);
}

// Both positions are relative to the foot panel, so the buttons keep their distance from the
// bottom at any dialog height.
void TBaseDialogForm::PlaceButtons(int okLeft, int cancelLeft)
{
    BBtnOK->move(okLeft, 8);
    BBtnCancel->move(cancelLeft, 8);
}

void TBaseDialogForm::FormCreate()
{
    // A picture set before this call is kept together with its geometry; the drawn one is just the
    // default.
    if (ImageTool->pixmap().isNull()) {
        ImageTool->setGeometry(10, 3, 40, 32);
        ImageTool->setPixmap(mapToolsPicture());
        ImageTool->setScaledContents(true);
    }
    // A dialog enlarged before it is shown has its resize still pending: the foot panel must
    // be at the bottom before the tab order is taken from the positions.
    placePanels();
    SortTabOrder();
}

// Installed on the application, so it sees the events of every widget, including those of other
// windows. The checks narrow this down to key presses on the focused widget of this dialog;
// everything else goes to the base class unchanged.
bool TBaseDialogForm::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType())
        return QDialog::eventFilter(watched, event);
    auto *target = static_cast<QWidget *>(watched);
    // isAncestorOf is false across window borders, so keys in a popup list or a dialog opened from
    // here are left alone.
    if (target != this && !isAncestorOf(target))
        return QDialog::eventFilter(watched, event);
    // A key reaches the focused input and, unhandled, its parents: filter it once.
    if (target != QApplication::focusWidget() && target != focusWidget())
        return QDialog::eventFilter(watched, event);
    const auto *keyEvent = static_cast<QKeyEvent *>(event);
    QChar key;
    // Both Enter keys become character 13, the one value FormKeyPress tests for. Keys that give no
    // single character, such as arrows and function keys, pass by untouched.
    if (keyEvent->key() == Qt::Key_Return || keyEvent->key() == Qt::Key_Enter)
        key = QChar(13);
    else if (keyEvent->text().size() == 1)
        key = keyEvent->text().at(0);
    else
        return QDialog::eventFilter(watched, event);
    FormKeyPress(key);
    // A null key is the sign from FormKeyPress that the press is used up; returning true then
    // keeps it from the input.
    return key.isNull() || QDialog::eventFilter(watched, event);
}

// Key goes in and out: clearing it swallows the press, leaving it lets the input handle the
// character.
void TBaseDialogForm::FormKeyPress(QChar &Key)
{
    QWidget *focused = focusWidget();
    if (Key == QChar(13)) {
        // Key stays 13 here, so the memo receives Enter and breaks the line.
        if (focused && acceptsLineBreaks(focused))
            return;
        Key = QChar();
        // Does what Tab does, in the order set by SortTabOrder. This also holds on a button, where
        // Enter moves on and Space presses.
        focusNextPrevChild(true);
        return;
    }
    if (focused && isPlainEdit(focused) && IsRefusedEditCharacter(Key))
        Key = QChar();
}

// Orders the dialog's direct children by position and then links all focusable controls into one
// chain. A panel is ranked by its own top left corner and its controls stay together, so the foot
// panel at the bottom brings OK and Cancel last.
void TBaseDialogForm::SortTabOrder()
{
    QList<QWidget *> controls;
    for (QWidget *child : childWidgets(this)) {
        if (IsWindowedControl(child) && !child->isWindow())
            controls.append(child);
    }
    // Rows are compared by exact pixel: a control at (200, 60) comes before one at (10, 61).
    // Controls at the same point keep their creation order.
    std::stable_sort(controls.begin(), controls.end(), [](QWidget *a, QWidget *b) {
        return a->y() != b->y() ? a->y() < b->y() : a->x() < b->x();
    });
    // Inside panels the designed order stays: their controls follow in creation order.
    QList<QWidget *> chain;
    // Goes down into panels and group boxes, which never enter the chain themselves; only widgets
    // that accept the focus do.
    const std::function<void(QWidget *)> collect = [&](QWidget *w) {
        if (isContainer(w)) {
            for (QWidget *inner : childWidgets(w)) {
                if (IsWindowedControl(inner))
                    collect(inner);
            }
        } else if (w->focusPolicy() != Qt::NoFocus) {
            chain.append(w);
        }
    };
    for (QWidget *control : controls)
        collect(control);
    // Each call puts one widget right behind another, so the pairs have to be linked from front to
    // back.
    for (int i = 1; i < chain.size(); ++i)
        QWidget::setTabOrder(chain.at(i - 1), chain.at(i));
}

// Switches one control either way. A null pointer is ignored, and a label or line skips the focus
// part but goes through the rest.
void TBaseDialogForm::SetControlReadOnly(QWidget *control, bool flag)
{
    if (!control)
        return;
    if (IsWindowedControl(control)) {
        // Only the Tab bit is removed, so a click can still focus a read-only input: StrongFocus,
        // 11, becomes 10 and returns to 11 when the flag is cleared. A container without focus
        // keeps NoFocus, or the panel itself would become a tab stop.
        Qt::FocusPolicy policy = control->focusPolicy();
        if (flag)
            policy = Qt::FocusPolicy(policy & ~Qt::TabFocus);
        else if (policy != Qt::NoFocus || !isContainer(control))
            policy = Qt::FocusPolicy(policy | Qt::TabFocus | Qt::ClickFocus);
        control->setFocusPolicy(policy);
        // An input built of inner widgets (the picker's edit, the date's field) is one stop:
        // its parts leave the tab order with it and come back with it.
        if (!isContainer(control))
            setInnerTabStops(control, !flag);
    }
    if (hasProperty(control, "readOnly"))
        control->setProperty("readOnly", flag);
    // Check boxes and radio buttons are abstract buttons as well, so they keep their colours along
    // with push buttons, tool buttons and containers.
    const bool isButton = qobject_cast<QAbstractButton *>(control) != nullptr;
    if (!isContainer(control) && !isButton)
        FillControl(control, flag ? ReadOnlyColor() : QColor(Qt::white));
    // These two have no read-only state to set, so they are disabled instead.
    if (qobject_cast<QPushButton *>(control) || qobject_cast<QToolButton *>(control))
        control->setEnabled(!flag);
}

// Marks each inner widget whose Tab stop it takes, and gives back only the marked ones; parts that
// never were tab stops don't become any. A second call with `on` false finds no Tab bit and leaves
// the marks as they are.
void TBaseDialogForm::setInnerTabStops(QWidget *control, bool on)
{
    static const char *const taken = "tavrelTabStopTaken";
    for (QWidget *inner : control->findChildren<QWidget *>()) {
        if (!on && (inner->focusPolicy() & Qt::TabFocus)) {
            inner->setFocusPolicy(Qt::FocusPolicy(inner->focusPolicy() & ~Qt::TabFocus));
            inner->setProperty(taken, true);
        } else if (on && inner->property(taken).toBool()) {
            inner->setFocusPolicy(Qt::FocusPolicy(inner->focusPolicy() | Qt::TabFocus));
            // Setting an invalid QVariant removes the dynamic property, so the next round starts
            // unmarked.
            inner->setProperty(taken, QVariant());
        }
    }
}

void TBaseDialogForm::SetAllReadOnly()
{
    setAllReadOnly(this);
}

// Works through the tree level by level. A group box isn't changed itself, but its contents are.
void TBaseDialogForm::setAllReadOnly(QWidget *parent)
{
    for (QWidget *child : childWidgets(parent)) {
        if (!IsWindowedControl(child) || child->isWindow())
            continue;
        if (!qobject_cast<QGroupBox *>(child))
            SetControlReadOnly(child, true);
        // The head and foot panels aren't entered, so OK and Cancel remain usable in a read-only
        // dialog.
        if (child != PanelHead && child != PanelFoot && isContainer(child))
            setAllReadOnly(child);
    }
}

// Stops at the first empty control, so the order of the list decides which one the user is sent
// to. Returns true if none is empty, also for an empty list.
bool TBaseDialogForm::CheckRequired(const QList<QWidget *> &controls)
{
    for (QWidget *control : controls) {
        if (!control || !IsWindowedControl(control))
            continue;
        const bool focusable = canTakeFocus(control, this);
        bool skip = !focusable;
        // Where there is a declared readOnly property, it decides; otherwise the enabled state
        // does. A control that can't take the focus is passed over in both cases by the last
        // condition below, since the user couldn't fill it in.
        if (hasProperty(control, "readOnly"))
            skip = control->property("readOnly").toBool();
        else
            skip = !control->isEnabled();
        if (skip || !DialogControlIsEmpty(ControlValue(control)) || !focusable)
            continue;
        // The focus moves before the message appears, so the user is back in the empty input once
        // the box is closed.
        control->setFocus();
        // The tooltip names the input only if no caption label is found beside it.
        QString name = control->toolTip();
        if (QLabel *label = FindCaptionLabel(control))
            name = label->text();
        pzMsgBox(RequiredInputMessage(RequiredInputName(name)), QStringLiteral("提示"),
                 MsgBox::IconWarning);
        return false;
    }
    return true;
}

// Pairs the lists by position and ignores the surplus of the longer one: three controls with two
// fields give two visits. A field missing from the record set is reported and skipped, and the
// remaining pairs still run.
void TBaseDialogForm::forEachField(
    const TRecordset &records, const QList<QWidget *> &controls, const QStringList &fields,
    const std::function<void(QWidget *control, const Variant &value)> &visit)
{
    const qsizetype pairs = std::min(controls.size(), fields.size());
    for (qsizetype i = 0; i < pairs; ++i) {
        QWidget *control = controls.at(i);
        if (!control || !IsWindowedControl(control))
            continue;
        const int field = records.fieldIndex(fields.at(i));
        if (field < 0) {
            pzMsgBox(MissingFieldMessage(fields.at(i)), QStringLiteral("错误"), MsgBox::IconError);
            continue;
        }
        visit(control, FieldValueToVariant(records, field));
    }
}

// Writes each field's value into its control in the form the control's kind needs. The static
// casts rest on ControlKind, which has already established the type.
void TBaseDialogForm::LoadFieldValues(const TRecordset &records, const QList<QWidget *> &controls,
                                      const QStringList &fields)
{
    forEachField(records, controls, fields, [this](QWidget *control, const Variant &value) {
        switch (ControlKind(control)) {
        case TDialogControlKind::ValueComboBox:
            static_cast<TpzComboBoxValue *>(control)->SetValue(value.toString());
            break;
        case TDialogControlKind::MakerComboBox:
            static_cast<TpzCustomComboBox *>(control)->SetValue(value.toString());
            break;
        case TDialogControlKind::NumericEdit:
            static_cast<TCurrencyEdit *>(control)->SetValue(VariantToFloat(value));
            break;
        case TDialogControlKind::TextEdit:
            if (auto *edit = qobject_cast<QLineEdit *>(control))
                edit->setText(value.toString());
            else if (auto *plain = qobject_cast<QPlainTextEdit *>(control))
                plain->setPlainText(value.toString());
            else if (auto *rich = qobject_cast<QTextEdit *>(control))
                rich->setPlainText(value.toString());
            break;
        case TDialogControlKind::DatePicker: {
            auto *picker = static_cast<TDateTimePicker *>(control);
            // An empty value leaves the picker's date as it is; the cleared check box and the
            // no-date format show that there is none.
            if (!value.isEmpty())
                picker->SetDateTime(value.toDateTime());
            if (picker->ShowCheckbox())
                picker->SetChecked(!value.isEmpty());
            picker->SetFormat(value.isEmpty() ? NoDateDisplayFormat.toString() : QString());
            // Set once, after the values, and only where no handler exists: one assigned earlier
            // is kept and then has to switch the format itself.
            if (!picker->OnChange)
                picker->OnChange = [this, picker](QObject *) { DatePickerChange(picker); };
            break;
        }
        case TDialogControlKind::MakerDatePicker:
        case TDialogControlKind::MonthCalendar:
            static_cast<TpzfCommonCalendar *>(control)->SetValue(value);
            break;
        case TDialogControlKind::Other:
            break;
        }
    });
}

// Compares what the controls show with the record set passed in and turns each differing control
// and its caption red. It never turns one back, so calling it again only adds marks.
void TBaseDialogForm::MarkChangedFields(const TRecordset &records, const QList<QWidget *> &controls,
                                        const QStringList &fields)
{
    forEachField(records, controls, fields, [this](QWidget *control, const Variant &value) {
        if (DialogControlShowsValue(ControlValue(control), value))
            return;
        paintTextRed(control);
        if (QLabel *label = FindCaptionLabel(control))
            paintTextRed(label);
    });
}

// Searches the labels under the same parent, whose geometries share the control's coordinates.
// Both lists are filled in step, so the index chosen among the places also picks the label; a
// negative index means no label fits.
QLabel *TBaseDialogForm::FindCaptionLabel(QWidget *control) const
{
    if (!control || !control->parentWidget())
        return nullptr;
    QList<QLabel *> labels;
    QList<QRect> places;
    for (QObject *sibling : control->parentWidget()->children()) {
        if (auto *label = qobject_cast<QLabel *>(sibling)) {
            labels.append(label);
            places.append(label->geometry());
        }
    }
    const int chosen = ChooseCaptionLabel(control->geometry(), places);
    return chosen < 0 ? nullptr : labels.at(chosen);
}

// Keeps the display in line with the check box: unticked, the picker shows the no-date format that
// LoadFieldValues uses for an empty field.
void TBaseDialogForm::DatePickerChange(TDateTimePicker *picker)
{
    picker->SetFormat(picker->Checked() ? QString() : NoDateDisplayFormat.toString());
}

// The first match wins, so narrow types stand before wide ones: a TCurrencyEdit that is also a
// QLineEdit must come out as NumericEdit, or its value would be handled as text.
TDialogControlKind TBaseDialogForm::ControlKind(const QWidget *control)
{
    if (qobject_cast<const TpzComboBoxValue *>(control))
        return TDialogControlKind::ValueComboBox;
    if (qobject_cast<const TpzCustomComboBox *>(control))
        return TDialogControlKind::MakerComboBox;
    if (qobject_cast<const TCurrencyEdit *>(control))
        return TDialogControlKind::NumericEdit;
    if (qobject_cast<const QLineEdit *>(control) || qobject_cast<const QPlainTextEdit *>(control)
        || qobject_cast<const QTextEdit *>(control))
        return TDialogControlKind::TextEdit;
    if (qobject_cast<const TDateTimePicker *>(control))
        return TDialogControlKind::DatePicker;
    if (qobject_cast<const TpzfDateTimePicker *>(control))
        return TDialogControlKind::MakerDatePicker;
    if (qobject_cast<const TpzfMonthCalendar *>(control))
        return TDialogControlKind::MonthCalendar;
    return TDialogControlKind::Other;
}

// The reading counterpart of LoadFieldValues. Only the members that belong to the kind are filled,
// so `kind` tells which of them count; for Other, nothing else is set.
TDialogControlValue TBaseDialogForm::ControlValue(const QWidget *control)
{
    TDialogControlValue shown;
    shown.kind = ControlKind(control);
    switch (shown.kind) {
    case TDialogControlKind::ValueComboBox:
        shown.text = static_cast<const TpzComboBoxValue *>(control)->Value();
        break;
    case TDialogControlKind::MakerComboBox:
        shown.text = static_cast<const TpzCustomComboBox *>(control)->Value();
        break;
    case TDialogControlKind::NumericEdit:
        shown.number = static_cast<const TCurrencyEdit *>(control)->Value();
        break;
    case TDialogControlKind::TextEdit:
        if (const auto *edit = qobject_cast<const QLineEdit *>(control))
            shown.text = edit->text();
        else if (const auto *plain = qobject_cast<const QPlainTextEdit *>(control))
            shown.text = plain->toPlainText();
        else if (const auto *rich = qobject_cast<const QTextEdit *>(control))
            shown.text = rich->toPlainText();
        break;
    case TDialogControlKind::DatePicker: {
        const auto *picker = static_cast<const TDateTimePicker *>(control);
        // The date is given even when the box is unticked, so both check box states go along for
        // the judgement whether the control is empty.
        shown.date = Variant(picker->DateTime());
        shown.checkBoxShown = picker->ShowCheckbox();
        shown.checked = picker->Checked();
        break;
    }
    case TDialogControlKind::MakerDatePicker:
    case TDialogControlKind::MonthCalendar:
        shown.date = static_cast<const TpzfCommonCalendar *>(control)->Value();
        break;
    case TDialogControlKind::Other:
        break;
    }
    return shown;
}

// Tells inputs and panels from mere decoration: labels and separator lines give false, and so does
// null, which spares callers a test of their own.
bool TBaseDialogForm::IsWindowedControl(const QWidget *control)
{
    if (!control || qobject_cast<const QLabel *>(control))
        return false;
    if (const auto *frame = qobject_cast<const QFrame *>(control)) {
        const QFrame::Shape shape = frame->frameShape();
        if (shape == QFrame::HLine || shape == QFrame::VLine)
            return false;
    }
    return true;
}
