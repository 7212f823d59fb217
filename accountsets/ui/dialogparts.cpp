/*
 * Supplies the shared look of the dialogs: a font, fixed-height panels and plain buttons, each
 * widget owned by the parent passed in.
 */
#include "dialogparts.h"

#include <QFrame>
#include <QPushButton>

void SetDialogFont(QWidget *dialog)
{
    QFont font(QStringLiteral("宋体"));
    // Pixels, not points, so the text height does not follow the screen's DPI.
    font.setPixelSize(12);
    dialog->setFont(font);
}

QFrame *NamedPanel(QWidget *parent, const char *name, int height)
{
    auto *frame = new QFrame(parent);
    frame->setObjectName(QString::fromLatin1(name));
    frame->setFrameShape(QFrame::NoFrame);
    frame->setFixedHeight(height);
    return frame;
}

QPushButton *NamedButton(const QString &caption, const char *name, QWidget *parent)
{
    auto *button = new QPushButton(caption, parent);
    button->setObjectName(QString::fromLatin1(name));
    // Qt switches this on for buttons in a QDialog, and Enter could then press a button nobody
    // chose as default.
    button->setAutoDefault(false);
    return button;
}
