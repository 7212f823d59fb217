#pragma once

#include <QString>

class QFrame;
class QPushButton;
class QWidget;

/** The parts both account-set dialogs are laid out with. */

/** The dialogs' font: 宋体, 12 pixels high. */
void SetDialogFont(QWidget *dialog);
/** A panel without bevel of a fixed height. */
QFrame *NamedPanel(QWidget *parent, const char *name, int height);
/** A button that is no default button unless made one. */
QPushButton *NamedButton(const QString &caption, const char *name, QWidget *parent);
