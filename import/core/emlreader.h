#pragma once

#include "platform/core/result.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <vector>

/** An attachment of a message, decoded. */
struct TMailAttachment
{
    QString fileName;
    QByteArray bytes;
};

/** What a message brings: its id, its attachments and the names of the parts it skipped. */
struct TMailMessage
{
    QString mailId; // the Message-ID, or the subject and date when it has none
    std::vector<TMailAttachment> attachments;
    QStringList skipped; // attachments of other kinds, by file name
};

/** True for the file names whose kind can be imported (.xlsx, .xls, .csv, .txt). */
bool isImportableName(const QString &fileName);

/**
 * The attachments of an e-mail message (.eml) by GMime: MIME parts decoded from base64 and
 * quoted-printable, file names by RFC 2047 and 2231, attachments of attached messages too.
 * Attachments of kinds that cannot be imported are listed in skipped. Fails on bytes that are
 * not a message.
 */
Result<TMailMessage> readEml(const QByteArray &bytes);
