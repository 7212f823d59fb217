#pragma once

#include "pzcore_export.h"

#include <QDateTime>
#include <QMetaType>
#include <QString>
#include <QVariant>

#include <initializer_list>
#include <limits>
#include <memory>
#include <optional>
#include <unordered_map>
#include <variant>
#include <vector>

namespace pz {
/** The parts of a wall-clock date and time, read without any time zone. */
struct WallClock
{
    int year = 1970;
    int month = 1;
    int day = 1;
    int hour = 0;
    int minute = 0;
    int second = 0;
    int msec = 0;
};
/** Splits wall-clock msecs since 1970-01-01T00:00 into their date and time parts: a time no
    time zone can have (inside a daylight-saving gap) is split as it stands. */
PZCORE_EXPORT WallClock wallClockParts(qint64 msecs);
inline constexpr int WallClockTextMax = 32;
/** Writes a wall-clock date's text: "yyyy-MM-dd" at midnight, "yyyy-MM-dd hh:mm:ss" otherwise
    (the text of a date value); `out` holds WallClockTextMax characters. Returns the length. */
PZCORE_EXPORT int writeWallClockText(qint64 msecs, char *out);
} // namespace pz

/**
 * An exact decimal number: units scaled by 10^-scale, as numeric columns hold them. Scale 0..28
 * and units of up to 96 bits (every value of ADO's Decimal: 28 digits and some of 29); units
 * that fit in 64 bits are the common case the record set stores in 64-bit cells.
 */
struct PZCORE_EXPORT Decimal
{
    // 128 bits on an 8-byte boundary, so that a value holding a decimal stays as small as one
    // holding a text.
    typedef __int128 Units __attribute__((aligned(8)));
    static constexpr int MaxScale = 28;
    /** Bytes writeText may write: a sign, 39 digits, a point and a leading zero. */
    static constexpr int TextMax = 48;

    Units units = 0;
    int scale = 0;

    /** Parses "-123.4500" (sign, digits, optional point and digits; nothing else); nothing for
        more than 28 decimals or units beyond 96 bits. */
    static std::optional<Decimal> parse(QStringView text);
    static std::optional<Decimal> parse(std::string_view utf8);
    /** The nearest double, as reading its text would give. */
    double toDouble() const;
    /** Returns the digits with exactly `scale` decimals, e.g. "1000000.5000". */
    QString toString() const;
    /** Writes the text of toString (or, when asked, without the zeros that end the decimals)
        into `out` of TextMax bytes; returns its length. */
    int writeText(char *out, bool dropTrailingZeros = false) const;
    /** Returns the same value at another scale (0..28), rounding half away from zero when it
        shrinks; unchanged when more decimals would not fit. */
    Decimal rescaled(int newScale) const;
    /** Whether the units fit in 64 bits. */
    bool fitsInt64() const
    {
        return units >= Units(std::numeric_limits<qint64>::min())
               && units <= Units(std::numeric_limits<qint64>::max());
    }
    int compare(const Decimal &other) const;
    /** 10^exp for exp 0..38. */
    static Units pow10(int exp);
    /** The largest units a parsed decimal has: 2^96 - 1. */
    static Units maxUnits() { return (Units(1) << 96) - 1; }
    /** The decimal digits of a magnitude, most significant first, into `out` (40 bytes);
        returns their count. */
    static int writeDigits(unsigned __int128 magnitude, char *out);
    bool operator==(const Decimal &other) const { return compare(other) == 0; }
};

/**
 * The module's value: keeps Unassigned and Null apart, holds integers, floating point, exact
 * decimals, texts, dates with time, booleans and arrays (record keys, eligibility answers).
 * Copies are cheap; arrays are shared until written.
 */
class PZCORE_EXPORT Variant
{
public:
    /** UnsignedInteger holds the whole numbers above the 64-bit signed range, up to 2^64 - 1
        (an "ui8" field's); every other whole number is an Integer. */
    enum Type {
        Unassigned,
        Null,
        Integer,
        Double,
        DecimalNumber,
        Text,
        DateTime,
        Boolean,
        Array,
        UnsignedInteger
    };

    Variant() = default;
    Variant(int v) : m_value(qint64(v)) {}
    Variant(qint64 v) : m_value(v) {}
    Variant(double v) : m_value(v) {}
    Variant(bool v) : m_value(v) {}
    Variant(const Decimal &v) : m_value(v) {}
    Variant(const QString &v) : m_value(v) {}
    Variant(const char16_t *v) : m_value(QString::fromUtf16(v)) {}
    Variant(const char *utf8) : m_value(QString::fromUtf8(utf8)) {}
    Variant(const QDateTime &v);
    Variant(const QDate &v);
    Variant(std::nullptr_t) = delete;

    static Variant null();
    /** An array indexed 0..count-1 whose elements start Unassigned. */
    static Variant array(int count);
    static Variant array(std::initializer_list<Variant> items);
    /** Msecs since 1970-01-01T00:00 of a wall-clock date and time (no time zone). */
    static Variant fromMSecs(qint64 msecs);
    /** A whole number up to 2^64 - 1: an Integer when it fits one, else an UnsignedInteger. */
    static Variant fromUnsigned(quint64 v);

    Type type() const { return Type(m_value.index()); }
    bool isUnassigned() const { return type() == Unassigned; }
    bool isNull() const { return type() == Null; }
    /** Unassigned or Null. */
    bool isEmpty() const { return type() <= Null; }
    bool isArray() const { return type() == Array; }
    /** Integer, unsigned, floating point, decimal, date or boolean: compared as numbers. */
    bool isNumeric() const;

    /** Integer value; floating point and decimals are truncated, texts parsed (ok false if not,
        and for a number beyond 64 bits, which gives the nearest limit). */
    qint64 toInt(bool *ok = nullptr) const;
    /** Floating-point value; dates give days since 1899-12-30 plus the day fraction. */
    double toDouble(bool *ok = nullptr) const;
    Decimal toDecimal(bool *ok = nullptr) const;
    bool toBool() const;
    /** Text form: empty for Unassigned and Null, shortest round-trip text for doubles,
        "yyyy-MM-dd" for dates at midnight, "yyyy-MM-dd hh:mm:ss" otherwise, "True"/"False". */
    QString toString() const;
    QDateTime toDateTime() const;
    QDate toDate() const;
    /** Wall-clock msecs since 1970-01-01T00:00 for dates; 0 otherwise. */
    qint64 toMSecs() const;

    /** The integer held, or nullptr when the value is no integer (for hot loops). */
    const qint64 *integerValue() const { return std::get_if<qint64>(&m_value); }

    /** Number of elements of an array, 0 for anything else. */
    int count() const;
    /** Element i of an array; an Unassigned value when out of range or not an array. */
    const Variant &at(int i) const;
    /** Sets element i of an array (detaching a shared copy); ignored when out of range. */
    void setAt(int i, const Variant &v);
    /** Upper bound of an array (count - 1); -1 for anything else. */
    int highBound() const { return count() - 1; }

    /** Same kind and value; numbers of any kind compare by value; arrays element by element. */
    bool operator==(const Variant &other) const;
    bool operator!=(const Variant &other) const { return !(*this == other); }

    QVariant toQVariant() const;
    static Variant fromQVariant(const QVariant &v);

private:
    struct NullTag
    {
        bool operator==(const NullTag &) const = default;
    };
    struct DateTag
    {
        qint64 msecs;
        bool operator==(const DateTag &) const = default;
    };
    using ArrayPtr = std::shared_ptr<std::vector<Variant>>;
    struct UnsignedTag
    {
        quint64 value;
        bool operator==(const UnsignedTag &) const = default;
    };
    std::variant<std::monostate, NullTag, qint64, double, Decimal, QString, DateTag, bool, ArrayPtr,
                 UnsignedTag>
        m_value;
};

Q_DECLARE_METATYPE(Variant)

/** Returns a when the condition holds, else b. */
PZCORE_EXPORT Variant IIF(bool condition, const Variant &a, const Variant &b);

/** Orders two numeric values (see Variant::isNumeric): integers, unsigned integers, booleans,
    decimals and floating-point numbers exactly against each other; dates through floating
    point. -1, 0 or +1 (0 when either is NaN). */
PZCORE_EXPORT int CompareNumbers(const Variant &a, const Variant &b);

/** Zero when the two values are equal (Null equals Null), else the sign of their order. */
PZCORE_EXPORT int VarCompareValue(const Variant &a, const Variant &b);

/** Compares two texts by the user's locale, case-sensitively: -1, 0 or +1. */
PZCORE_EXPORT int compareLocaleText(const QString &a, const QString &b);

/** Splits a text at every delimiter (empty parts kept), as paths split at "|". */
PZCORE_EXPORT QStringList StrToArray(const QString &text, const QString &delimiter);

/** A hash consistent with Variant's equality (numbers of any kind hash by value). */
struct PZCORE_EXPORT VariantHash
{
    size_t operator()(const Variant &v) const;
};

/**
 * A list of values: Add, IndexOf (negative when absent), Get, Delete and Count. IndexOf is a
 * hash look-up, so membership tests of thousands of ticked keys stay cheap.
 */
class PZCORE_EXPORT TVariantList
{
public:
    TVariantList();
    int Add(const Variant &v);
    int IndexOf(const Variant &v) const;
    /** The item at index; an Unassigned value when out of range. */
    const Variant &Get(int index) const;
    void Delete(int index);
    void Clear();
    int Count() const { return int(m_items.size()); }
    const std::vector<Variant> &items() const { return m_items; }
    /** Increases with every change; lets callers cache work done on the list. No two lists
        and no two states of one list share a version, so a list and its version tell a state
        apart even after another list took the place of a freed one. */
    quint64 version() const { return m_version; }

private:
    std::vector<Variant> m_items;
    mutable std::unordered_map<Variant, int, VariantHash> m_index;
    mutable bool m_indexDirty = false;
    quint64 m_version;
};

/** Sorts a list of pointers with a compare function returning <0, 0, >0; stable. */
PZCORE_EXPORT void doListSort(QList<void *> &list, int (*compare)(void *a, void *b));
