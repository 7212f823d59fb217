#pragma once

#include "import/core/importrows.h"
#include "platform/core/result.h"

#include <QDate>
#include <QList>
#include <QSet>
#include <QString>

#include <utility>

/** An account set or a security the user can choose for an external fund. */
struct TImportChoice
{
    qint64 id = 0;
    QString code;
    QString name;
};

/** A column mapping the user saved for a sender. */
struct TSavedMapping
{
    QString source;
    QString json;
};

/** The service's name of a kind for the import methods ("tavrel", "wbjysj"). */
QString importKindName(TImportKind kind);

/**
 * What the preview asks the business service, each a call of its own: the account sets the
 * user sees with his rights ("Book_List"), the securities ("Stock_List"), the external funds
 * resolved for every user ("Sys_FundMapList"); then, per file and per batch of rows, the rows
 * of the file imported before ("Sys_ImportedLines") and the stored records the rows may repeat
 * (the kind's list). Failures carry the service's message.
 */
class TImportService
{
public:
    explicit TImportService(TImportKind kind) : m_kind(kind) {}

    TImportKind kind() const { return m_kind; }

    /** Account sets, rights, securities and external funds. */
    Result<TImportLookups> loadLookups();
    /** The account sets the user may edit and every security, for a resolution. */
    const QList<TImportChoice> &editableAccountSets() const { return m_editable; }
    const QList<TImportChoice> &securities() const { return m_securities; }

    /** The sheet and line keys (importedLineKey) of a file's rows stored before. */
    Result<QSet<QString>> importedLines(const QString &sha256) const;
    /**
     * The stored records of the account sets between the dates, by duplicateKey, each with
     * the values a row repeating it is compared by ("en_xnjz=1.5;").
     */
    Result<QHash<QString, QString>> storedRecords(const QSet<qint64> &accountSets, QDate from,
                                                  QDate to) const;

    Result<QList<TSavedMapping>> savedMappings() const;
    Result<void> saveMapping(const QString &source, const QString &header,
                             const QString &json) const;
    /** Resolves an external fund account and code for every user. */
    Result<void> saveFundMap(const QString &account, const QString &code, qint64 accountSet,
                             qint64 security) const;

private:
    TImportKind m_kind;
    QList<TImportChoice> m_editable;
    QList<TImportChoice> m_securities;
};
