#pragma once

#include "fieldvalue.h"
#include "importsheet.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

/** The record kinds an import adds to. */
enum class TImportKind { Tavrel, Wbjysj };

/** How a field's cells are read. */
enum class TImportFieldType { Text, Number, Date, AccountSet, Security, TradeType };

/** A field of a record that a column of a file can fill. */
struct TImportField
{
    QString name;  // the record's field, as the service takes it ("en_xnjz")
    QString title; // the column title of the list ("虚拟净值")
    TImportFieldType type = TImportFieldType::Text;
    bool required = false;
    QStringList aliases; // other headers senders write for it ("单位净值", "净值")
};

/** The fields of a kind's records an import fills, in the order the preview shows them. */
const QList<TImportField> &importFields(TImportKind kind);
/** The field of that name, or null. */
const TImportField *importField(TImportKind kind, const QString &name);

/** Which column of a sheet goes into which field, and how its dates read. */
struct TColumnMapping
{
    int headerRow = -1;          // the sheet's row (zero-based) of the headers
    QHash<int, QString> columns; // sheet column -> field name
    DayMonthOrder order = DayMonthOrder::Unknown;

    bool operator==(const TColumnMapping &other) const = default;
};

/** The header texts of a row, trimmed, one per column up to the row's last. */
QStringList headerTexts(const TImportSheet &sheet, int row);

/** The row among the first ones whose texts name the most fields (at least two); -1 when no
    row does. */
int detectHeaderRow(const TImportSheet &sheet, TImportKind kind);

/** The mapping the headers of a row suggest: each column whose header is a field's title or
    one of its other names, each field at most once. */
TColumnMapping proposeMapping(const TImportSheet &sheet, int headerRow, TImportKind kind);

/** The mapping as saved for a sender: the header texts of the mapped columns with their
    fields, and the order of day and month, as JSON text. */
QString mappingToJson(const QStringList &headers, const TColumnMapping &mapping);
/**
 * A saved mapping applied to a sheet's header row: each saved header found among the row's
 * texts maps its column. Empty (no columns) when the text is not a saved mapping or a header it
 * names is missing from the row, so that it is only taken for a file of the same layout.
 */
TColumnMapping mappingFromJson(const QString &json, const QStringList &headers, int headerRow);
