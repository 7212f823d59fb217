#include "databasefile.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

std::optional<FileIdentity> FileIdentity::of(const QString &path)
{
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return std::nullopt;
    return FileIdentity{quint64(st.st_dev), quint64(st.st_ino)};
}

namespace DatabaseJournal {

namespace {

QByteArray recordText(const FileIdentity &id)
{
    return QByteArray::number(id.device) + ' ' + QByteArray::number(id.inode) + '\n';
}

// The identity the record names; nothing when there is no record or it cannot be read.
std::optional<FileIdentity> recorded(const QString &databasePath)
{
    QFile f(ownerFile(databasePath));
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QList<QByteArray> parts = f.read(64).trimmed().split(' ');
    if (parts.size() != 2)
        return std::nullopt;
    bool deviceOk = false, inodeOk = false;
    const FileIdentity id{parts[0].toULongLong(&deviceOk), parts[1].toULongLong(&inodeOk)};
    if (!deviceOk || !inodeOk)
        return std::nullopt;
    return id;
}

// Whether a process holds the wal-index open: every SQLite connection on a file in WAL mode
// keeps a shared lock on the "dead man switch" byte of the -shm file while it is open. A file
// that cannot be looked at counts as held.
bool heldOpen(const QString &shm)
{
    const int fd = ::open(QFile::encodeName(shm).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return errno != ENOENT;
    constexpr off_t DeadManSwitch = 128; // the unix VFS's lock byte after its eight locks
    struct flock probe = {};
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    probe.l_start = DeadManSwitch;
    probe.l_len = 1;
    const bool held = ::fcntl(fd, F_GETLK, &probe) != 0 || probe.l_type != F_UNLCK;
    ::close(fd);
    return held;
}

} // namespace

QString ownerFile(const QString &databasePath)
{
    return databasePath + QStringLiteral("-wal-owner");
}

Result<QString> settle(const QString &databasePath)
{
    const QString wal = databasePath + QStringLiteral("-wal");
    const QString shm = databasePath + QStringLiteral("-shm");
    if (!QFileInfo::exists(wal) && !QFileInfo::exists(shm))
        return QString();
    const std::optional<FileIdentity> file = FileIdentity::of(databasePath);
    const std::optional<FileIdentity> owner = recorded(databasePath);
    if (!file || !owner || *file == *owner)
        return QString();
    if (heldOpen(shm)) {
        return Result<QString>::failure(
            QStringLiteral("数据库文件 %1 已被替换，而被替换的旧文件仍被其他程序打开着，"
                           "它旁边的日志文件 %2 属于旧文件，不能用于新文件。"
                           "请先关闭所有仍在使用旧文件的程序，再打开本程序。")
                .arg(databasePath, wal));
    }
    const QString aside = QStringLiteral(".replaced-%1").arg(owner->inode);
    for (const QString &journal : {wal, shm}) {
        // Another desktop starting at the same moment may have moved it already.
        if (::rename(QFile::encodeName(journal).constData(),
                     QFile::encodeName(journal + aside).constData())
                != 0
            && errno != ENOENT) {
            return Result<QString>::failure(
                QStringLiteral("数据库文件 %1 已被替换，它旁边的日志文件 %2 属于旧文件，"
                               "但无法把它移开：%3")
                    .arg(databasePath, journal, QString::fromLocal8Bit(std::strerror(errno))));
        }
    }
    return QStringLiteral("数据库文件 %1 已被替换：旧文件留下的日志文件不属于它，"
                          "已移到 %2 和 %3，没有用于新文件。")
        .arg(databasePath, wal + aside, shm + aside);
}

bool claim(const QString &databasePath)
{
    const std::optional<FileIdentity> file = FileIdentity::of(databasePath);
    if (!file)
        return false;
    if (recorded(databasePath) == file)
        return true;
    // Written whole under another name and then renamed: a desktop starting at the same
    // moment reads the old record or the new one, never half of one.
    QSaveFile out(ownerFile(databasePath));
    if (!out.open(QIODevice::WriteOnly))
        return false;
    out.write(recordText(*file));
    return out.commit()
           && QFile::setPermissions(ownerFile(databasePath),
                                    QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

} // namespace DatabaseJournal
