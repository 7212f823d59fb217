#pragma once

#include "platform/core/variant.h"
#include "pzui_export.h"

#include <QLineEdit>

#include <functional>

/**
 * A numeric edit for amounts, prices and quantities: the number is held exactly (at most
 * DecimalPlaces decimals and 18 significant digits) and always shown in DisplayFormat, also
 * while the user types (digit groups follow the typing, the decimals the format always shows stay
 * there, the point and the separators are stepped over, not deleted; optional decimals are
 * dropped when the input is finished). Input that is not a number, has more decimals than allowed
 * or lies beyond the range is refused; an empty input is 0. A key or a paste refused so tells the
 * user in a message box (caption "提示") naming the field (FieldCaption) and, for the range, its
 * limits; the field keeps what it had. The range (MinValue..MaxValue) applies when the two differ.
 * `changed` and OnChange follow every change of the number, by the user or by code.
 */
class PZUI_EXPORT TCurrencyEdit : public QLineEdit
{
    Q_OBJECT
    Q_PROPERTY(double value READ Value WRITE SetValue NOTIFY changed)
public:
    explicit TCurrencyEdit(QWidget *parent = nullptr);
    ~TCurrencyEdit() override;

    int DecimalPlaces() const { return m_decimalPlaces; }
    /** Sets the decimals kept (0 to 15); the number is rounded to them, half away from zero. */
    void SetDecimalPlaces(int places);
    /** Returns the display format (e.g. ",0.000000000;-,0.000000000"); empty means ",0.00"
        with DecimalPlaces zeros. */
    QString DisplayFormat() const { return m_displayFormat; }
    void SetDisplayFormat(const QString &format);
    double MinValue() const { return m_minValue; }
    void SetMinValue(double value);
    double MaxValue() const { return m_maxValue; }
    void SetMaxValue(double value);

    /** Returns the name the edit's messages give the field (its label's caption); "数值" when
        none was set. A trailing "＊" (the mark of a required input) or colon is left out. */
    QString FieldCaption() const;
    void SetFieldCaption(const QString &caption) { m_fieldCaption = caption; }

    /** Returns the number as floating point. */
    double Value() const { return m_value.toDouble(); }
    /** Sets the number, rounded to DecimalPlaces and kept in the range. */
    void SetValue(double value);
    /** Returns the number exactly (trailing zero decimals dropped). */
    Decimal AsDecimal() const { return m_value; }
    /** Sets the number exactly, rounded to DecimalPlaces and kept in the range. */
    void SetDecimal(const Decimal &value);

    /** Called after every change of the number, with the edit as sender. */
    std::function<void(QObject *sender)> OnChange;

signals:
    void changed();

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    class Validator;
    friend class Validator;

    /** Why the edit refuses to show `candidate` (the text a key or a paste would leave); empty
        when it takes it or refuses it without a word (a point or minus out of place). */
    QString refusal(const QString &candidate, const QString &typed) const;
    /** Tells the user why a key or a paste was refused. */
    void tellRefused(const QString &why) const;
    QString limitsText() const;
    /** The number a text stands for, or nullopt when it is no number this edit accepts. */
    std::optional<Decimal> parse(const QString &text) const;
    Decimal bounded(const Decimal &value) const;
    Decimal minBound() const;
    Decimal maxBound() const;
    bool hasRange() const { return m_minValue < m_maxValue; }
    bool allowsNegative() const { return !hasRange() || m_minValue < 0; }
    int inputDecimals() const;
    QString effectiveFormat() const;
    QString formatted(const Decimal &value) const;
    /** The display format always shows decimals (and so the point). */
    bool formatShowsPoint() const;
    void setNumber(const Decimal &value, bool reformat);
    void onTextEdited(const QString &text);
    void onEditingFinished();

    Decimal m_value;
    int m_decimalPlaces = 2;
    QString m_displayFormat;
    QString m_fieldCaption;
    double m_minValue = 0;
    double m_maxValue = 0;
    Validator *m_validator;
};
