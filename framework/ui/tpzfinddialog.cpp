/*
 * Builds and runs the find window of a list: a text, a scope and two buttons, placed by hand in
 * units of the window's font. The owner fills the scopes with AddScope, presets the inputs with
 * SetText and SetScope, and sets OnFind before Execute, which blocks until the window closes. The
 * find button only calls OnFind; the handler reads GetText and GetScope from the dialog it is
 * passed, and the window stays open for the next search.
 */
#include "tpzfinddialog.h"

#include "framework/core/columnspec.h"

#include "platform/ui/tpzcomboboxvalue.h"

#include <QApplication>
#include <QDialog>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>

namespace {

// Multiplies first, then divides, rounding to nearest.
int mulDiv(int value, int numerator, int denominator)
{
    // Adding half the divisor rounds halves up for values from zero: 50 * 7 / 4 is 87.5, computed
    // as (700 + 4) / 8 = 88. The 64-bit product keeps the multiplication from overflowing.
    return int((qint64(value) * numerator * 2 + denominator) / (qint64(denominator) * 2));
}

} // namespace

TpzFindDialog::TpzFindDialog(QWidget *owner) : QObject(owner)
{
    // The window's parent is the owner's window, not this object, so either may go first; m_form
    // is a QPointer for that reason.
    m_form = new QDialog(owner ? owner->window() : nullptr,
                         Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint
                             | Qt::WindowCloseButtonHint);
    m_form->setObjectName(QStringLiteral("FindForm"));
    m_form->setWindowTitle(QStringLiteral("查找"));
    m_form->setModal(true);
    // The measures below are dialog units of the font of the window the list is on.
    if (owner)
        m_form->setFont(owner->window()->font());

    m_textLabel = new QLabel(QStringLiteral("查找内容"), m_form);
    m_text = new QLineEdit(m_form);
    m_text->setObjectName(QStringLiteral("FindText"));
    m_text->setMaxLength(255);
    m_scopeLabel = new QLabel(QStringLiteral("查找范围"), m_form);
    m_scope = new TpzComboBoxValue(m_form);
    m_scope->setObjectName(QStringLiteral("FindScope"));
    m_scope->setMaxVisibleItems(24);
    m_find = new QPushButton(QStringLiteral("查找"), m_form);
    m_find->setObjectName(QStringLiteral("FindButton"));
    m_find->setDefault(true);
    m_cancel = new QPushButton(QStringLiteral("取消"), m_form);
    m_cancel->setObjectName(QStringLiteral("CancelButton"));
    // Without this the button would become the default one on getting the focus, and Enter would
    // cancel instead of searching.
    m_cancel->setAutoDefault(false);

    connect(m_find, &QPushButton::clicked, this, [this] {
        if (OnFind) {
            // The call goes through a copy, so a handler that replaces or clears OnFind does not
            // destroy the function it is running in.
            const auto find = OnFind;
            find(this);
        }
    });
    connect(m_cancel, &QPushButton::clicked, m_form, &QDialog::reject);
    layOut();
}

TpzFindDialog::~TpzFindDialog()
{
    // Null, and so harmless to delete, when the owner's window has already deleted the form.
    delete m_form;
}

void TpzFindDialog::layOut()
{
    const QFontMetrics fm(m_form->font());
    const QString letters = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    // Horizontal units are quarters of the average letter width, vertical ones eighths of the font
    // height. With an average of 7 pixels, dx(8) is 14.
    const int cw = fm.horizontalAdvance(letters) / 52;
    const int ch = fm.height();
    const auto dx = [cw](int x) { return mulDiv(x, cw, 4); };
    const auto dy = [ch](int y) { return mulDiv(y, ch, 8); };

    m_textLabel->adjustSize();
    m_textLabel->move(dx(8), dy(12));
    m_text->setGeometry(dx(48), dy(12) - 4, dx(124), m_text->sizeHint().height());
    m_scopeLabel->adjustSize();
    // QRect's bottom() is the last row inside the rectangle, so the + 1 gives the first row below
    // it before the gap is added.
    m_scopeLabel->move(dx(8), m_text->geometry().bottom() + 1 + 16);
    m_scope->setGeometry(dx(48), m_text->geometry().bottom() + 1 + 12, dx(124),
                         m_scope->sizeHint().height());
    const int buttonsTop = m_scope->geometry().bottom() + 1 + 15;
    m_find->setGeometry(dx(63), buttonsTop, dx(50), dy(14));
    m_cancel->setGeometry(dx(117), buttonsTop, dx(50), dy(14));
    m_form->setFixedSize(dx(180), m_cancel->geometry().bottom() + 1 + 13);
}

void TpzFindDialog::AddScope(const QString &value, const QString &caption)
{
    m_scope->AddItemValue(caption, value);
}

void TpzFindDialog::SetText(const QString &text)
{
    m_text->setText(text);
}

void TpzFindDialog::SetScope(const QString &value)
{
    m_scope->SetValue(value);
    // The remembered scope may no longer exist, for instance after a column went away; its text is
    // then dropped with it.
    if (m_scope->currentIndex() < 0 && m_scope->count() > 0) {
        m_scope->setCurrentIndex(0);
        m_text->clear();
    }
}

QString TpzFindDialog::GetScope() const
{
    return m_scope->Value();
}

QString TpzFindDialog::GetText() const
{
    return trimBlanks(m_text->text()).toString();
}

void TpzFindDialog::Execute()
{
    if (const QScreen *screen = m_form->screen()) {
        QRect frame = m_form->frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        m_form->move(frame.topLeft());
    }
    // Selected text lets the user type over the previous search at once.
    m_text->selectAll();
    m_text->setFocus();
    m_form->exec();
}
