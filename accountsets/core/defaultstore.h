#pragma once

#include "platform/core/result.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

/**
 * The store of the user's default account sets and account-set categories: key/value records
 * the business service keeps per calling module. Values are comma lists; long id lists are
 * written in pieces of at most kIdsPerPiece ids. Reads may fall back to the shared settings
 * file, which the module never writes.
 */

inline constexpr int kIdsPerPiece = 550;

/** A section and key of the shared settings file that a read falls back to. */
struct IniPlace
{
    QString section;
    QString key;
};

/** The settings-file places of the stored values. */
IniPlace defaultFundPlace();
IniPlace groupOrderPlace();
IniPlace categoryPlace(const QString &categoryName);

/** Whether a failed read shows the service's message. */
enum class ReadFailure { ShowMessage, Silent };

/** Splits a comma list and sorts its items by value as signed 32-bit integers, ascending
    (equal values kept, each item's text kept). False, with `ids` as they were, for an empty
    text or when an item is no decimal 32-bit integer. */
bool SortIdList(const QString &commaList, QStringList &ids);
/** The same sort; fails naming the item that is no decimal 32-bit integer (with no reason for
    an empty text). */
Result<QStringList> sortedIdList(const QString &commaList);

/** Replaces the ids by their pieces: runs of kIdsPerPiece ids, each joined with ",". False
    (list untouched) when the list is empty. */
bool ChunkIdList(QStringList &ids);

/** A category as it is saved: its name and its members' account-set ids. */
struct CategoryMembers
{
    QString name;
    QList<qint32> memberIds;
};

/** What the store held before a save, as the settings dialog read it when it opened: the
    default selection's text and each category with its members' comma list. */
struct StoredSelection
{
    QString defaultFund;
    QList<std::pair<QString, QString>> categories; // name, members as read
};

/**
 * The stored defaults of one calling module: every request carries its module key in the
 * "module" attribute. The object that offers the picker's categories owns one.
 */
class DefaultSelectionStore
{
public:
    explicit DefaultSelectionStore(QString moduleKey);
    const QString &moduleKey() const { return m_moduleKey; }

    /** The "vc_value" of the first record stored under `key` ("UserDefaultGet"). With no record,
        the value at `fallback` in the shared settings file when one is given. A failed call gives
        empty text and no fallback; its message is shown (caption "获取默认设置账套") unless silent.
     */
    QString ReadUserDefault(const QString &key, const std::optional<IniPlace> &fallback = {},
                            ReadFailure failure = ReadFailure::ShowMessage) const;

    /** As ReadUserDefault, but joins the "vc_value" of every record with ",", in record order. */
    QString ReadUserDefaultAll(const QString &key, const std::optional<IniPlace> &fallback = {},
                               ReadFailure failure = ReadFailure::ShowMessage) const;

    /**
     * Saves the default selection and the categories in this order: the "DefaultFund" pieces
     * (none when no id is given), "UserDefaultDel", each category's pieces in display order
     * (none for a category without members), then "GroupOrder" (empty text without categories,
     * so that categories deleted by the user do not come back). The first failing call shows its
     * message (caption "设置默认选择账套" or "删除默认选择账套分类") and ends the save with false.
     * With `previous` given, what the failed save had already replaced is written back from it
     * without further messages, so the earlier defaults and categories stay readable.
     */
    bool SaveDefaultSelection(const QList<qint32> &defaultFundIds,
                              const QList<CategoryMembers> &categories,
                              const StoredSelection *previous = nullptr) const;

private:
    QString m_moduleKey;
};
