#pragma once

#include <QObject>
#include <QPointer>

#include <type_traits>
#include <utility>

/**
 * The lifetime a receiver lends the handlers it hands out to the events of other objects
 * (std::function members such as OnUpdate, OnRefresh or a grid's OnGetCellParams) and the
 * context of its signal connections. A handler made by `bind` calls into the receiver only
 * while the lifetime lasts; afterwards it does nothing (and answers a default value), so an
 * event that outlives its receiver never calls into it and no event is cleared by hand.
 *
 * Declare it as the receiver's last member: it ends first, before the receiver's other members
 * and, for a widget, before its children go.
 */
class TLifetime
{
public:
    TLifetime() : m_token(new QObject) {}
    ~TLifetime() { delete m_token; }
    TLifetime(const TLifetime &) = delete;
    TLifetime &operator=(const TLifetime &) = delete;

    /** The context object of connections that end with the lifetime. */
    QObject *context() const { return m_token; }
    /** `f` as a handler that calls it only while the lifetime lasts. */
    template <class F>
    auto bind(F f) const
    {
        return [guard = QPointer<QObject>(m_token), f = std::move(f)](auto &&...args) {
            using R = std::invoke_result_t<F &, decltype(args)...>;
            if (!guard) {
                if constexpr (std::is_void_v<R>)
                    return;
                else
                    return R{};
            }
            return f(std::forward<decltype(args)>(args)...);
        };
    }
    /** A pointer that becomes null when the lifetime ends, for hooks that keep their own. */
    QPointer<QObject> guard() const { return m_token; }

private:
    QObject *m_token;
};
