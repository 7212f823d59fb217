#pragma once

#include <QEvent>

#include <cstdint>

/**
 * Window message 0x63A between the host and a module window: a first parameter of 9999 asks the
 * window to select the account set whose number is the second parameter. Posted or sent with
 * QCoreApplication; the receiving window decides what the parameters mean.
 */
class SelectBookEvent : public QEvent
{
public:
    static constexpr QEvent::Type kType = QEvent::Type(0x63A);
    /** The first parameter that selects one account set. */
    static constexpr intptr_t kSelectBook = 9999;

    SelectBookEvent(intptr_t wParam, intptr_t lParam)
        : QEvent(kType), m_wParam(wParam), m_lParam(lParam)
    {}

    intptr_t wParam() const { return m_wParam; }
    intptr_t lParam() const { return m_lParam; }

private:
    intptr_t m_wParam;
    intptr_t m_lParam;
};
