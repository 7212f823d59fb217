#include "servicelog.h"

namespace {

// A stored text as one short line of the log: control characters cannot start lines of their
// own, and a huge text is cut.
QString logLine(const QString &text)
{
    constexpr qsizetype MaxChars = 64;
    QString line = text.left(MaxChars);
    for (QChar &c : line) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            c = u'?';
    }
    return text.size() > MaxChars ? line + QStringLiteral("…") : line;
}

} // namespace

Q_LOGGING_CATEGORY(serviceLog, "tavrel.service")

void StoredDateLog::report(const RowsetXmlWriter::BadDates &bad)
{
    if (bad.count == 0)
        return;
    const QString key = bad.field + u'\n' + bad.text;
    if (m_reported.contains(key))
        return;
    m_reported.insert(key);
    qCWarning(serviceLog).noquote().nospace()
        << "a list answer carried " << bad.count << " stored date text(s) as Null that name no "
        << "date, the first in field " << bad.field << ": \"" << logLine(bad.text) << "\"";
}
