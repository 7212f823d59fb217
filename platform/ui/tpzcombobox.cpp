/*
 * Keeps a combo box's value apart from the text it shows, and adds a check list whose value is
 * derived from its ticks. A value set by code first passes acceptValue, which fits it to the
 * control, and then updateValue, which stores it, redraws the text and reports a change. Choices
 * made by the user skip acceptValue, because the control already holds them. In the check list the
 * ticks in m_entries are the real state: they must be set before updateValue runs, since the shown
 * text is read from them.
 */
#include "tpzcombobox.h"

#include "platform/core/commalist.h"
#include "pzdropdown_p.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QStylePainter>
#include <QVBoxLayout>

#include <QSet>

namespace {
void toggleCheck(QListWidgetItem *item)
{
    if (item)
        item->setCheckState(item->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
}
} // namespace

TpzCustomComboBox::TpzCustomComboBox(QWidget *parent) : QComboBox(parent)
{
    // QComboBox emits activated for the user's choices only, so the setCurrentIndex in acceptValue
    // does not come back through takeChosenItem.
    connect(this, &QComboBox::activated, this, &TpzCustomComboBox::takeChosenItem);
}

void TpzCustomComboBox::SetValue(const QString &value)
{
    updateValue(acceptValue(value));
}

void TpzCustomComboBox::SetReadOnly(bool readOnly)
{
    m_readOnly = readOnly;
    if (QLineEdit *edit = lineEdit())
        edit->setReadOnly(readOnly);
    if (readOnly)
        hidePopup();
    update();
}

void TpzCustomComboBox::showPopup()
{
    if (!m_readOnly)
        QComboBox::showPopup();
}

QString TpzCustomComboBox::acceptValue(const QString &value)
{
    // Listeners must not see the index move while Value() is still the old one. The blocker ends
    // with this method, so updateValue can still emit.
    const QSignalBlocker blocker(this);
    // Without a matching item findText gives -1, which leaves no item chosen while the value is
    // still kept.
    setCurrentIndex(findText(value, Qt::MatchExactly));
    return value;
}

QString TpzCustomComboBox::textForValue(const QString &value) const
{
    return value;
}

void TpzCustomComboBox::updateValue(const QString &value)
{
    // A null and an empty QString compare equal, so clearing an empty value reports nothing.
    const bool changedValue = value != m_value;
    m_value = value;
    // Runs even for an unchanged value, so that text typed into an editable box is replaced and
    // new names appear. It comes before the signal, so handlers read the new value and text.
    refreshText();
    if (!changedValue)
        return;
    emit changed();
    if (OnChange)
        OnChange(this);
}

void TpzCustomComboBox::refreshText()
{
    m_text = textForValue(m_value);
    if (QLineEdit *edit = lineEdit()) {
        if (edit->text() != m_text)
            edit->setText(m_text);
        // Shows a long text from its start, as setText leaves the cursor at the end.
        edit->setCursorPosition(0);
    }
    update();
}

void TpzCustomComboBox::takeChosenItem(int index)
{
    if (index >= 0 && !m_readOnly)
        updateValue(itemText(index));
}

void TpzCustomComboBox::paintEvent(QPaintEvent *event)
{
    if (isEditable()) {
        QComboBox::paintEvent(event);
        return;
    }
    // The box shows the text of the value, which need not be one of its items.
    QStylePainter painter(this);
    painter.setPen(palette().color(QPalette::Text));
    QStyleOptionComboBox option;
    initStyleOption(&option);
    option.currentText = m_text;
    option.currentIcon = QIcon();
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    painter.drawControl(QStyle::CE_ComboBoxLabel, option);
}

void TpzCustomComboBox::keyPressEvent(QKeyEvent *event)
{
    if (m_readOnly) {
        // An ignored event goes on to the parent widget, so keys meant for the surrounding window
        // still work.
        event->ignore();
        return;
    }
    QComboBox::keyPressEvent(event);
}

void TpzCustomComboBox::wheelEvent(QWheelEvent *event)
{
    if (m_readOnly) {
        event->ignore();
        return;
    }
    QComboBox::wheelEvent(event);
}

TpzCheckComboBox::TpzCheckComboBox(QWidget *parent) : TpzCustomComboBox(parent)
{
    // No items of its own: the width comes from the text it is meant to show.
    setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    setMinimumContentsLength(12);
}

TpzCheckComboBox::~TpzCheckComboBox()
{
    // An open list closes while the base is being torn down: nothing may be taken then.
    if (m_dropDown)
        m_dropDown->disconnect(this);
}

void TpzCheckComboBox::AddItemValue(const QString &name, const QString &value)
{
    m_entries.append({name, value, false});
}

void TpzCheckComboBox::SetItemsValues(const QStringList &names, const QStringList &values)
{
    // Read before the entries go, as it decides what is ticked again. With "1,3" ticked and new
    // values 1 and 2, the value becomes "1" and one change is reported.
    const QString ticked = Value();
    m_entries.clear();
    const qsizetype n = std::min(names.size(), values.size());
    for (qsizetype i = 0; i < n; ++i)
        m_entries.append({names.at(i), values.at(i), false});
    SetValue(ticked);
}

QStringList TpzCheckComboBox::Items() const
{
    QStringList out;
    for (const Entry &e : m_entries)
        out << e.name;
    return out;
}

QStringList TpzCheckComboBox::Values() const
{
    QStringList out;
    for (const Entry &e : m_entries)
        out << e.value;
    return out;
}

bool TpzCheckComboBox::Checked(int index) const
{
    return index >= 0 && index < m_entries.size() && m_entries.at(index).checked;
}

void TpzCheckComboBox::SetChecked(int index, bool checked)
{
    if (index < 0 || index >= m_entries.size())
        return;
    m_entries[index].checked = checked;
    // Goes round SetValue, which ticks by value and would tick every entry sharing this one's
    // value.
    updateValue(tickedValues());
}

QString TpzCheckComboBox::acceptValue(const QString &value)
{
    const QStringList wanted = ReadDelimitedText(value);
    // Order and repeats in the request do not matter: for entries 1, 2, 3 the request "3,1,3"
    // gives "1,3".
    const QSet<QString> set(wanted.cbegin(), wanted.cend());
    for (Entry &e : m_entries)
        e.checked = set.contains(e.value);
    return tickedValues();
}

QString TpzCheckComboBox::textForValue(const QString &) const
{
    QStringList names;
    for (const Entry &e : m_entries) {
        if (e.checked)
            names << e.name;
    }
    return names.join(u',');
}

QString TpzCheckComboBox::tickedValues() const
{
    QStringList values;
    for (const Entry &e : m_entries) {
        if (e.checked)
            values << e.value;
    }
    return values.isEmpty() ? QString() : WriteDelimitedText(values);
}

void TpzCheckComboBox::showPopup()
{
    // Refilling a list that is already open would lose the ticks made in it so far.
    if (IsReadOnly() || (m_dropDown && m_dropDown->isVisible()))
        return;
    if (!m_dropDown) {
        m_dropDown = new PzDropDown(this);
        m_list = new QListWidget(m_dropDown);
        m_list->setObjectName(QStringLiteral("checkList"));
        m_list->setFrameShape(QFrame::NoFrame);
        m_list->setUniformItemSizes(true);
        auto *layout = new QVBoxLayout(m_dropDown);
        layout->setContentsMargins(1, 1, 1, 1);
        layout->addWidget(m_list);
        // The whole row ticks, not only the small box.
        connect(m_list, &QListWidget::itemClicked, m_list, &toggleCheck);
        connect(m_list, &QListWidget::itemActivated, m_dropDown, &PzDropDown::accept);
        m_list->installEventFilter(this);
        connect(m_dropDown, &PzDropDown::closed, this, &TpzCheckComboBox::popupClosed);
    }
    // Filled from m_entries at each opening, so ticks dropped by a cancelled one do not return.
    m_list->clear();
    for (const Entry &e : std::as_const(m_entries)) {
        auto *item = new QListWidgetItem(e.name, m_list);
        // ItemIsUserCheckable is left out on purpose: with it the view would toggle a click on the
        // box itself, and toggleCheck would then undo that.
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        item->setCheckState(e.checked ? Qt::Checked : Qt::Unchecked);
    }
    if (m_list->count() > 0)
        m_list->setCurrentRow(0);
    const int rows = std::clamp(int(m_entries.size()), 1, maxVisibleItems());
    // An empty list has no row to measure, so the font height stands in.
    const int rowHeight
        = m_list->count() > 0 ? m_list->sizeHintForRow(0) : fontMetrics().height() + 4;
    const int width = m_list->sizeHintForColumn(0) + 2 * m_list->frameWidth() + 24;
    m_dropDown->popUp(QSize(width, rows * rowHeight + 4), m_list);
}

void TpzCheckComboBox::hidePopup()
{
    if (m_dropDown && m_dropDown->isVisible())
        m_dropDown->accept();
}

bool TpzCheckComboBox::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_list && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Space) {
        toggleCheck(m_list->currentItem());
        return true;
    }
    return TpzCustomComboBox::eventFilter(watched, event);
}

void TpzCheckComboBox::popupClosed()
{
    // Rows and entries are matched by index, so a differing count means the entries changed while
    // the list was open, and its ticks are dropped.
    if (m_dropDown->wasCancelled() || m_list->count() != m_entries.size())
        return;
    for (int i = 0; i < m_list->count(); ++i)
        m_entries[i].checked = m_list->item(i)->checkState() == Qt::Checked;
    updateValue(tickedValues());
}
