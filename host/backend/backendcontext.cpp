/*
 * Gives the business methods their common ground: lookups of rights and parameters, the writing of
 * query results as XML, and the operation log. The lookups return nothing on a database error,
 * which is different from an ordinary "no"; the caller then ends the call through dbFail, which
 * reads the error recorded in db. Between calls answerRows remembers each statement's last answer
 * size and one large buffer, to save allocations. Log entries form a chain of hashes, so each is
 * built from the one before it and must be written under the write lock.
 */
#include "backendcontext.h"

#include "platform/core/xmlrecordset.h"
#include "rowbatches.h"

#include <sqlite3.h>

const QString &busyMessage()
{
    static const QString text = QStringLiteral("数据库正忙（其他用户正在保存），请稍后重试");
    return text;
}

const QString &outOfMemoryMessage()
{
    static const QString text = QStringLiteral("内存不足，操作没有执行，数据没有改变");
    return text;
}

// A busy database is tested first, so that the user is asked to try again instead of seeing the
// raw database error. The result is the negative one of call.fail, ready to be returned by the
// method.
int Backend::dbFail(CallContext &call)
{
    if (db.lastErrorWasBusy())
        return call.fail(busyMessage());
    return call.fail(db.hasError() ? db.firstError() : QStringLiteral("数据库错误"));
}

std::optional<int> Backend::grantOf(int userId, qint64 accountSet)
{
    SqliteQuery q = db.query("SELECT l_grant FROM grants WHERE l_user = ?1 AND l_ztbh = ?2");
    q.bind(1, userId).bind(2, accountSet);
    // next() is false both when there is no row and when the query failed; only hasError() tells
    // the two apart. Taking a failure for -1 would report a database error as a missing right.
    if (q.next())
        return int(q.int64(0));
    if (db.hasError())
        return std::nullopt;
    return -1;
}

std::optional<bool> Backend::verificationRequired()
{
    SqliteQuery q = db.query("SELECT vc_value FROM sys_params "
                             "WHERE l_ztbh = 0 AND vc_csdm = 'FHSZ_XNJZSJWHSFFH'");
    // Only the exact text "1" switches verification on; any other value, or no row at all, means
    // it is not required.
    if (q.next())
        return q.utf8(0) == "1";
    if (db.hasError())
        return std::nullopt;
    return false;
}

std::optional<QString> Backend::sysParam(qint64 accountSet, const char *code)
{
    // The descending order puts the account set's own row before the system's: for account set 12
    // with rows at 12 and 0, the row of 12 is taken, and with a row at 0 only, that one.
    SqliteQuery q = db.query("SELECT vc_value FROM sys_params WHERE vc_csdm = ?2 "
                             "AND l_ztbh IN (?1, 0) ORDER BY l_ztbh DESC LIMIT 1");
    q.bind(1, accountSet).bindUtf8(2, code);
    if (q.next())
        return q.text(0);
    if (db.hasError())
        return std::nullopt;
    return QString();
}

std::optional<bool> Backend::madePendingChange(const char *kind, qint64 recordId,
                                               const QString &user)
{
    SqliteQuery q = db.query(
        "SELECT 1 FROM pending_makers WHERE vc_kind = ?1 AND l_id = ?2 AND vc_user = ?3");
    q.bindUtf8(1, kind).bind(2, recordId).bind(3, user);
    // The answer is held back until the error check, since a failed query also looks like "not
    // found".
    const bool found = q.next();
    if (db.hasError())
        return std::nullopt;
    return found;
}

QList<qint64> Backend::visibleAccountSets(int userId)
{
    QList<qint64> ids;
    SqliteQuery q = db.query("SELECT a.l_id FROM account_sets a JOIN grants g ON g.l_ztbh = a.l_id "
                             "WHERE g.l_user = ?1 ORDER BY a.vc_code");
    q.bind(1, userId);
    // A failed query ends this loop just as the last row does, so a caller that needs the full
    // list has to look at db.hasError() afterwards.
    while (q.next())
        ids.append(q.int64(0));
    return ids;
}

int Backend::answerRows(CallContext &call, SqliteQuery &query, const std::vector<FieldDef> &fields)
{
    // All fields belong to the query here, and the empty append function adds none.
    return answerRows(call, query, ComputedFields{fields, fields.size(), {}});
}

// NOLINTNEXTLINE(readability-function-size): one loop for each of the two writing threads
int Backend::answerRows(CallContext &call, SqliteQuery &query, const ComputedFields &computed)
{
    const std::vector<FieldDef> &fields = computed.fields;
    // Only the first queryColumns fields are read from the statement. With eight fields and
    // queryColumns 6, append has to add the remaining two to every row, in the order of the
    // fields.
    const std::vector<FieldDef> queryFields(fields.begin(),
                                            fields.begin() + qsizetype(computed.queryColumns));
    // As large as the last answer of the same statement and an eighth more: a reload of the
    // same list fits, and pages it does not use are never touched.
    qsizetype &bytes = answerBytes[query.handle()];
    // A statement not seen before starts from 0 and gets 4096 bytes; one whose last answer took
    // 800000 bytes gets 800000 + 100000 + 4096 = 904096.
    const qsizetype expected = bytes + bytes / 8 + 4096;
    QByteArray buffer;
    // The kept buffer is reused only when nobody else still holds it and the answer should fill at
    // least a quarter of it: with 8 MB kept, from 2 MB up. A smaller answer leaves it for the
    // large list, unless it comes from the very statement that made the buffer; then the memory is
    // given back.
    const qsizetype kept = keptAnswer.bytes.capacity();
    if (keptAnswer.bytes.isDetached() && expected >= kept / 4)
        buffer = std::move(keptAnswer.bytes);
    else if (keptAnswer.statement == query.handle() && expected < kept / 4)
        keptAnswer = {};
    RowsetXmlWriter writer(fields, std::move(buffer));
    writer.reserve(expected);
    sqlite3_stmt *stmt = query.handle();
    // A large list is written on a second thread while the statement steps on; a small one is
    // not worth starting a thread for.
    constexpr qsizetype SecondThreadBytes = 1 << 20;
    // The choice rests on the statement's last answer, so its first run is written on this thread.
    // hardware_concurrency() may return 0 when the number is unknown, which also means one thread.
    std::optional<RowWriterThread> second;
    if (bytes >= SecondThreadBytes && std::thread::hardware_concurrency() > 1) {
        second.emplace(writer, fields);
        // If the thread could not be started, the rows are written here as for a small list.
        if (!second->started())
            second.reset();
    }
    if (second) {
        // The statement is stepped and read on this thread only; the rows reach the other one in
        // full batches. finish() has to come before the writer is used below, because until then
        // the other thread writes through it.
        while (query.next()) {
            second->batch().add(stmt, queryFields);
            if (computed.append)
                computed.append(stmt, second->batch());
            if (second->batch().full())
                second->handOver();
        }
        if (!second->finish())
            return call.fail(QStringLiteral("无法写出查询结果：内存不足"));
    } else {
        RowBatch batch;
        while (query.next()) {
            batch.add(stmt, queryFields);
            if (computed.append)
                computed.append(stmt, batch);
            if (batch.full())
                batch.writeTo(writer, fields);
        }
        // Writes the rows gathered since the last full batch, which the loop has not written.
        batch.writeTo(writer, fields);
    }
    // Both loops end alike on the last row and on an error, so without this check a list cut short
    // would be answered as complete.
    if (db.hasError())
        return dbFail(call);
    if (!writer.error().isEmpty())
        return call.fail(QStringLiteral("无法写出查询结果：%1").arg(writer.error()));
    QByteArray answer = writer.finishUtf8();
    storedDateLog.report(writer.badDates());
    // Set only on success, so a failed call does not spoil the estimate for the next one.
    bytes = answer.size();
    // The kept copy shares its bytes with the result, so nothing is duplicated; it can be reused
    // once the caller has dropped the result. A smaller answer does not displace a larger kept
    // one, but an empty place is filled by any answer.
    if (keptAnswer.bytes.isNull() || answer.capacity() >= keptAnswer.bytes.capacity())
        keptAnswer = {answer, query.handle()};
    call.result = std::move(answer);
    return 0;
}

bool Backend::log(const char *kind, qint64 recordId, const char *action, const QString &user,
                  const QString &note, const QString &reason, const QString &values)
{
    // The entry follows the last one (the call holds the write lock): its number and the hash
    // it continues the chain from, and the time it keeps, are known before it is written.
    qint64 lastId = 0;
    LogChain::Digest previous{};
    {
        // The block reads the end of the chain. No row with ok still true is an empty log, where
        // the new entry gets number 1; a failed read stops here, as the entry would otherwise get
        // a wrong number and predecessor.
        SqliteQuery last
            = db.query("SELECT l_id, vc_hash FROM oper_log ORDER BY l_id DESC LIMIT 1");
        bool ok = true;
        if (last.single(&ok)) {
            lastId = last.int64(0);
            // An entry without a hash of its own (written by hand) breaks the chain there,
            // which the walk reports; the new entry goes on from nothing.
            if (!LogChain::fromHex(last.utf8(1), previous))
                previous = {};
        }
        if (!ok)
            return false;
    }
    // The time is fetched beforehand instead of inside the INSERT because the hash covers it: the
    // text stored must be exactly the text hashed. It is copied, since the view into the
    // statement's row does not outlast the row.
    QByteArray now;
    {
        SqliteQuery clock = db.query("SELECT " SQL_NOW);
        if (!clock.single())
            return false;
        now = QByteArray(clock.utf8(0).data(), qsizetype(clock.utf8(0).size()));
    }
    // These byte arrays are named locals because the fields below only point into them; they must
    // live until the insert is done.
    const QByteArray id = QByteArray::number(lastId + 1);
    const QByteArray record = QByteArray::number(recordId);
    const QByteArray who = user.toUtf8();
    const QByteArray noteText = note.toUtf8();
    const QByteArray reasonText = reason.toUtf8();
    const QByteArray valuesText = values.toUtf8();
    auto view = [](const QByteArray &bytes) {
        return std::string_view(bytes.constData(), std::size_t(bytes.size()));
    };
    // An empty text becomes a field without a value, so it is hashed as absent and stored as NULL,
    // and the two agree.
    auto optional = [&](const QByteArray &bytes) {
        return bytes.isEmpty() ? LogChain::Field() : LogChain::Field(view(bytes));
    };
    // The order has to match LogChain::Columns and parameters 1 to 9 of the INSERT below;
    // otherwise the stored row would no longer yield the hash saved with it.
    const std::array<LogChain::Field, LogChain::Columns.size()> fields{view(id),
                                                                       std::string_view(kind),
                                                                       view(record),
                                                                       std::string_view(action),
                                                                       view(who),
                                                                       view(now),
                                                                       optional(noteText),
                                                                       optional(reasonText),
                                                                       optional(valuesText)};
    std::string canonical;
    LogChain::appendCanonical(canonical, fields);
    // The digest takes in the previous entry's hash and this entry's canonical text. If hashing
    // fails, nothing is inserted.
    LogChain::Digest hash;
    if (!logHasher.hash(previous, canonical, hash))
        return false;
    const std::string hex = LogChain::toHex(hash);
    SqliteQuery insert = db.query(
        "INSERT INTO oper_log (l_id, vc_kind, l_record, vc_action, vc_user, d_time, vc_note, "
        "vc_reason, vc_values, vc_hash) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)");
    insert.bind(1, lastId + 1).bindUtf8(2, kind).bind(3, recordId).bindUtf8(4, action);
    insert.bindUtf8(5, view(who)).bindUtf8(6, view(now));
    // Parameters count from 1 and the array from 0: column 7 is fields[6], the note, followed by
    // the reason and the values.
    for (int column = 7; column <= 9; ++column) {
        const LogChain::Field &field = fields[std::size_t(column - 1)];
        if (field)
            insert.bindUtf8(column, *field);
        else
            insert.bindNull(column);
    }
    return insert.bindUtf8(10, hex).exec();
}

FieldDef intField(const char *name, bool nullable)
{
    FieldDef f;
    f.name = QString::fromLatin1(name);
    f.type = FieldType::Integer;
    f.precision = 10;
    f.nullable = nullable;
    return f;
}

FieldDef textField(const char *name, int maxLength)
{
    FieldDef f;
    f.name = QString::fromLatin1(name);
    f.type = FieldType::String;
    f.maxLength = maxLength;
    return f;
}

// With 19 digits in all, a scale of 9 leaves ten digits before the decimal point.
FieldDef decimalField(const char *name, int scale)
{
    FieldDef f;
    f.name = QString::fromLatin1(name);
    f.type = FieldType::Decimal;
    f.precision = 19;
    f.scale = scale;
    return f;
}

FieldDef dateTimeField(const char *name)
{
    FieldDef f;
    f.name = QString::fromLatin1(name);
    f.type = FieldType::DateTime;
    return f;
}
