#pragma once

#include "framework/core/recordchecks.h"

#include <QDate>
#include <QLabel>

#include <optional>

class TRecordset;

/**
 * The line under a record dialog's value: the previous value with its date, the change against
 * it and the rules that fired, red beyond the warning band. It shows the record as the answer
 * checked it; while the maker types, the change follows the typed value against the bands in
 * force (SetBands), worked out here without asking the service.
 */
class TRecordCheckLine : public QLabel
{
    Q_OBJECT
public:
    /** `valueFormat` shows the previous value as the value's input shows its own. */
    TRecordCheckLine(const QString &valueFormat, QWidget *parent = nullptr);

    /** Takes the checks of the current record of an item or check answer; false (nothing
        changed) when the answer carries no check fields. */
    bool ShowRecord(const TRecordset &answer);
    /** The bands in force (per cent) of a check answer, and its previous value. */
    void SetBands(double warningBand, double excessBand);
    /** The value the maker typed: the change, level and colour follow it. */
    void FollowValue(double value);

    TCheckLevel Level() const { return m_level; }
    /** Whether the line is drawn red (beyond the warning band). */
    bool IsRed() const { return m_level != TCheckLevel::Clean; }

private:
    void updateText();

    QString m_valueFormat;
    std::optional<double> m_previous;
    QDate m_previousDate;
    std::optional<double> m_change;
    QString m_rules;
    TCheckLevel m_level = TCheckLevel::Clean;
    std::optional<double> m_warningBand;
    std::optional<double> m_excessBand;
};
