#include "pzmsgboxui.h"

#include "platform/core/msgbox.h"

#include <QApplication>
#include <QGuiApplication>
#include <QList>
#include <QMessageBox>
#include <QThread>

namespace {

struct ButtonResult
{
    QMessageBox::StandardButton button;
    int result;
};

// The buttons of each button code, in the order the default-button digit counts them.
QList<ButtonResult> buttonsOf(int flags)
{
    using B = QMessageBox;
    switch (flags & MsgBox::ButtonMask) {
    case MsgBox::OkCancel:
        return {{B::Ok, MsgBox::IdOk}, {B::Cancel, MsgBox::IdCancel}};
    case 0x2: // abort, retry, ignore
        return {{B::Abort, MsgBox::IdAbort},
                {B::Retry, MsgBox::IdRetry},
                {B::Ignore, MsgBox::IdIgnore}};
    case MsgBox::YesNoCancel:
        return {{B::Yes, MsgBox::IdYes}, {B::No, MsgBox::IdNo}, {B::Cancel, MsgBox::IdCancel}};
    case MsgBox::YesNo:
        return {{B::Yes, MsgBox::IdYes}, {B::No, MsgBox::IdNo}};
    case 0x5: // retry, cancel
        return {{B::Retry, MsgBox::IdRetry}, {B::Cancel, MsgBox::IdCancel}};
    default:
        return {{B::Ok, MsgBox::IdOk}};
    }
}

QMessageBox::Icon iconOf(int flags)
{
    switch (flags & MsgBox::IconMask) {
    case MsgBox::IconError:
        return QMessageBox::Critical;
    case MsgBox::IconQuestion:
        return QMessageBox::Question;
    case MsgBox::IconWarning:
        return QMessageBox::Warning;
    case MsgBox::IconInformation:
        return QMessageBox::Information;
    default:
        return QMessageBox::NoIcon;
    }
}

/** The platforms tests run on: nobody is there to press a button. */
bool onTestPlatform()
{
    QString platform;
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        platform = QGuiApplication::platformName();
    else
        platform = qEnvironmentVariable("QT_QPA_PLATFORM");
    platform = platform.section(u':', 0, 0);
    return platform == u"offscreen" || platform == u"minimal" || platform == u"none";
}

// A box nobody answers would wait until the test is killed: on the test platforms a box that
// no script answers ends the test at once and tells what it would have asked.
int showOrFailOnTestPlatform(const QString &text, const QString &caption, int flags)
{
    if (onTestPlatform()) {
        qFatal("message box without a script (caption \"%s\", flags %d): %s",
               qUtf8Printable(caption), flags, qUtf8Printable(text));
    }
    return ShowDefaultMsgBox(text, caption, flags);
}

// Installed when the library is loaded: a host that set its own handler first keeps it.
[[maybe_unused]] const bool g_installedAtLoad = InstallDefaultMsgBoxHandlerIfNone();

} // namespace

int ShowDefaultMsgBox(const QString &text, const QString &caption, int flags)
{
    auto *app = qobject_cast<QApplication *>(QCoreApplication::instance());
    if (!app || QThread::currentThread() != app->thread())
        return MsgBox::IdCancel;

    QWidget *parent = QApplication::activeModalWidget();
    if (!parent)
        parent = QApplication::activeWindow();
    QMessageBox box(iconOf(flags), caption, text, QMessageBox::NoButton, parent);
    const QList<ButtonResult> buttons = buttonsOf(flags);
    for (const ButtonResult &b : buttons)
        box.addButton(b.button);
    qsizetype defaultIndex = (flags & MsgBox::DefButtonMask) >> 8;
    if (defaultIndex >= buttons.size())
        defaultIndex = 0;
    box.setDefaultButton(buttons.at(defaultIndex).button);
    if (buttons.size() == 1)
        box.setEscapeButton(box.button(buttons.first().button));
    box.exec();

    const QMessageBox::StandardButton pressed = box.standardButton(box.clickedButton());
    for (const ButtonResult &b : buttons) {
        if (b.button == pressed)
            return b.result;
    }
    return MsgBox::IdCancel;
}

void InstallDefaultMsgBoxHandler()
{
    SetMsgBoxHandler(&ShowDefaultMsgBox);
}

bool InstallDefaultMsgBoxHandlerIfNone()
{
    MsgBoxHandler current = SetMsgBoxHandler({});
    if (current) {
        SetMsgBoxHandler(std::move(current));
        return false;
    }
    SetMsgBoxHandler(&showOrFailOnTestPlatform);
    return true;
}
