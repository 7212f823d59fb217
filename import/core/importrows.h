#pragma once

#include "importmapping.h"
#include "importsheet.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <utility>

/** What the preview knows of the service's data, read before the rows are judged. */
struct TImportLookups
{
    QHash<QString, qint64> accountSets; // by code and by number as text
    QSet<qint64> editable;              // account sets the user may edit
    QHash<QString, qint64> securities;  // by code
    /** External fund account and code ("account\tcode") resolved to account set and security. */
    QHash<QString, std::pair<qint64, qint64>> funds;
    /** Records already stored, by duplicate key, with the values that tell them apart. */
    QHash<QString, QString> stored;
    /** The rows of this file that came in before, by importedLineKey. */
    QSet<QString> imported;
};

/** The key of a file's row in TImportLookups::imported: its sheet and line. */
QString importedLineKey(const QString &sheet, int line);

/** The state of a row in the preview. */
enum class TImportRowState { Ready, Error, Duplicate, AlreadyImported };

/** One data row of a file as the import would add it, or why it will not. */
struct TImportRow
{
    QString sheet;
    int line = 0;
    TImportRowState state = TImportRowState::Ready;
    QString reason; // for Error, Duplicate and AlreadyImported
    /** The record's values as the service takes them: field name and text. */
    QList<std::pair<QString, QString>> values;
    /** Account set, security and date (and the trade's values): what makes two rows the same. */
    QString key;
    /** The values compared when the key is the same. */
    QString compared;
    /** The external fund account and code as the row reads them ("account\tcode"), also when
        the row is an error: what a resolution to account set and security is saved for. */
    QString fund;

    QString value(const QString &field) const;
};

/** The key of stored records that an imported row with these values would duplicate. */
QString duplicateKey(TImportKind kind, qint64 accountSet, qint64 security, const QString &date,
                     const QString &tradeType = {});

/**
 * The data rows of a sheet under a mapping, each judged: values read by the field rules, the
 * account set and security found (by code, else by the external fund's resolution), the user's
 * right on the account set, required fields, a NAV above zero; rows that repeat another row of
 * the file or a stored record are duplicates, saying whether their values differ; rows of the
 * file that came in before are already imported, whatever they read now. Empty rows and the
 * header repeated inside the data are left out.
 */
QList<TImportRow> buildImportRows(const TImportSheet &sheet, const TColumnMapping &mapping,
                                  TImportKind kind, const TImportLookups &lookups);

/** The ready rows as the service's import takes them: a JSON array of objects of the values,
    the sheet and the line. */
QString importRowsJson(const QList<TImportRow> &rows);
