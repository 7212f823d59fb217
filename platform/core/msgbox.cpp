/*
 * Routes message boxes to one shared handler, held in a function-local static so that it exists
 * even for callers during static initialisation.
 */
#include "msgbox.h"

namespace {
MsgBoxHandler &handler()
{
    static MsgBoxHandler h;
    return h;
}
} // namespace

int pzMsgBox(const QString &text, const QString &caption, int flags)
{
    const MsgBoxHandler &h = handler();
    return h ? h(text, caption, flags) : MsgBox::IdCancel;
}

MsgBoxHandler SetMsgBoxHandler(MsgBoxHandler h)
{
    MsgBoxHandler previous = std::move(handler());
    handler() = std::move(h);
    return previous;
}
