// The settings file: read, write, read again. Input: section NUL key NUL value NUL file bytes.
// A write that is accepted reads back as written and leaves every other key's value as it was;
// a write that is refused leaves the file byte for byte.

#include "fuzzcheck.h"
#include "platform/core/inifile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <cstdint>
#include <optional>
#include <unistd.h>

namespace {

QString path()
{
    static const QString p
        = QDir::tempPath()
          + QStringLiteral("/tavrel-fuzz-ini-%1.ini").arg(QCoreApplication::applicationPid());
    return p;
}

QByteArray fileBytes()
{
    QFile f(path());
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

struct Key
{
    QString section, key;
};

/** Names that look like sections and keys in the bytes, for reading before and after. */
QList<Key> candidates(const QByteArray &bytes)
{
    QList<Key> keys;
    QString section;
    for (const QByteArray &raw : bytes.split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.startsWith(u'[') && line.contains(u']')) {
            section = line.mid(1, line.indexOf(u']') - 1).trimmed();
        } else if (line.contains(u'=')) {
            keys.append({section, line.left(line.indexOf(u'=')).trimmed()});
        }
        if (keys.size() > 16)
            break;
    }
    return keys;
}

std::optional<QString> read(const Key &k)
{
    QString value;
    if (!ReadIniValue(path(), k.section, k.key, value))
        return std::nullopt;
    return value;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
    QList<QByteArray> parts;
    for (int i = 0; i < 3; ++i) {
        const qsizetype nul = input.indexOf('\0');
        if (nul < 0)
            return 0;
        parts.append(input.left(nul));
        input.remove(0, nul + 1);
    }
    const Key target{QString::fromUtf8(parts[0]), QString::fromUtf8(parts[1])};
    const QString value = QString::fromUtf8(parts[2]);
    {
        QFile f(path());
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(input) != input.size())
            return 0;
    }
    const QList<Key> others = candidates(input);
    QList<std::optional<QString>> before;
    for (const Key &k : others)
        before.append(read(k));

    if (!WriteIniValue(path(), target.section, target.key, value)) {
        FUZZ_CHECK(fileBytes() == input, QStringLiteral("a refused write changed the file"));
        return 0;
    }
    const std::optional<QString> back = read(target);
    FUZZ_CHECK(back && *back == value,
               QStringLiteral("[%1] %2 does not read back").arg(target.section, target.key));
    for (qsizetype i = 0; i < others.size(); ++i) {
        const Key &k = others[i];
        // The written key (its name compared as the file compares names) is the one change.
        if (k.section.toUtf8().toLower() == target.section.toUtf8().toLower()
            && k.key.toUtf8().toLower() == target.key.toUtf8().toLower())
            continue;
        FUZZ_CHECK(read(k) == before[i], QStringLiteral("[%1] %2 changed").arg(k.section, k.key));
    }
    return 0;
}
