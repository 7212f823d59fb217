#pragma once

// Drives the modal dialogs of the account-set facility in tests: a step runs on the dialog
// once it is open, then the dialog is cancelled when the step left it open.

#include <QApplication>
#include <QDialog>
#include <QTimer>

#include <functional>

template <typename Dialog>
void whenOpen(std::function<void(Dialog *)> step, bool *opened = nullptr)
{
    QTimer::singleShot(0, qApp, [step = std::move(step), opened] {
        auto *dialog = qobject_cast<Dialog *>(QApplication::activeModalWidget());
        if (opened)
            *opened = dialog != nullptr;
        if (!dialog)
            return;
        step(dialog);
        if (dialog->isVisible())
            dialog->reject();
    });
}
