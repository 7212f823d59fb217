#pragma once

#include <QString>

#include <optional>
#include <utility>

/**
 * A value or the text of why there is none, for routines whose failure the caller must look
 * at. The error text may be empty where the failure was already told (a service's own message
 * that was empty, for instance); ok() alone says whether there is a value.
 *
 *     Result<TBookList> list = TBookList::Load(type, entry);
 *     if (!list)
 *         return show(list.error());
 *     use(list.value());
 */
template <class T>
class [[nodiscard]] Result
{
public:
    Result(T value) : m_value(std::move(value)) {}
    static Result failure(QString error)
    {
        Result r;
        r.m_error = std::move(error);
        return r;
    }

    bool ok() const { return m_value.has_value(); }
    explicit operator bool() const { return ok(); }
    /** The value; only when ok(). */
    const T &value() const & { return *m_value; }
    T &value() & { return *m_value; }
    T &&value() && { return std::move(*m_value); }
    /** Why there is no value; empty when ok(). */
    const QString &error() const { return m_error; }

private:
    Result() = default;
    std::optional<T> m_value;
    QString m_error;
};

/** Success, or the text of why the work was not done. */
template <>
class [[nodiscard]] Result<void>
{
public:
    Result() = default;
    static Result failure(QString error)
    {
        Result r;
        r.m_failed = true;
        r.m_error = std::move(error);
        return r;
    }
    /** A failure that carries another result's reason. */
    template <class U>
    static Result failedAs(const Result<U> &other)
    {
        return failure(other.error());
    }

    bool ok() const { return !m_failed; }
    explicit operator bool() const { return ok(); }
    /** Why the work was not done; empty when ok(). */
    const QString &error() const { return m_error; }

private:
    bool m_failed = false;
    QString m_error;
};

/** The success every Result<void> function returns. */
inline Result<void> success()
{
    return {};
}
