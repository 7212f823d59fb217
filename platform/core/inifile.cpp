#include "inifile.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <optional>
#include <vector>

namespace {

// The file is handled as bytes: names are compared on their UTF-8 bytes with ASCII letters
// folded, so a file with bytes that are no valid UTF-8 still reads and every line the writer
// does not touch goes back unchanged.

constexpr QByteArrayView kUtf8Bom("\xEF\xBB\xBF");

struct Line
{
    qsizetype begin = 0; // first byte of the line
    qsizetype end = 0;   // one past its last byte, without the line break
    qsizetype next = 0;  // first byte of the following line
};

std::vector<Line> splitLines(QByteArrayView data)
{
    std::vector<Line> lines;
    qsizetype pos = data.startsWith(kUtf8Bom) ? kUtf8Bom.size() : 0;
    while (pos < data.size()) {
        const qsizetype lf = data.indexOf('\n', pos);
        Line line;
        line.begin = pos;
        line.next = lf < 0 ? data.size() : lf + 1;
        line.end = lf < 0 ? data.size() : lf;
        if (line.end > line.begin && data[line.end - 1] == '\r')
            --line.end;
        lines.push_back(line);
        pos = line.next;
    }
    return lines;
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

QByteArrayView trimmedBlanks(QByteArrayView s)
{
    while (!s.isEmpty() && isBlank(s.front()))
        s = s.sliced(1);
    while (!s.isEmpty() && isBlank(s.back()))
        s.chop(1);
    return s;
}

char foldAscii(char c)
{
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

bool equalsIgnoringAsciiCase(QByteArrayView a, QByteArrayView b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (foldAscii(a[i]) != foldAscii(b[i]))
            return false;
    }
    return true;
}

/** The name of a "[section]" line, or nothing when the line is no section header. */
std::optional<QByteArrayView> sectionName(QByteArrayView text)
{
    const QByteArrayView t = trimmedBlanks(text);
    if (!t.startsWith('['))
        return std::nullopt;
    const qsizetype close = t.indexOf(']');
    if (close < 0)
        return std::nullopt;
    return trimmedBlanks(t.sliced(1, close - 1));
}

/** Position of the "=" of a "key=value" line, or -1 for blank, comment and other lines. */
qsizetype keySeparator(QByteArrayView text, QByteArrayView *key)
{
    const QByteArrayView t = trimmedBlanks(text);
    if (t.isEmpty() || t.front() == ';' || t.front() == '#')
        return -1;
    const qsizetype eq = text.indexOf('=');
    if (eq < 0)
        return -1;
    *key = trimmedBlanks(text.first(eq));
    return key->isEmpty() ? -1 : eq;
}

struct Location
{
    std::optional<size_t> keyLine;     // the line that holds the key
    qsizetype valueBegin = 0;          // first byte of its value
    std::optional<size_t> sectionLine; // the first header of the section
    size_t sectionLastLine = 0;        // last non-blank line of that section
};

/** Finds the first occurrence of the key in a section of that name, in file order. */
Location locate(QByteArrayView data, const std::vector<Line> &lines, QByteArrayView section,
                QByteArrayView key)
{
    Location loc;
    bool inSection = false;
    bool inFirstSection = false;
    for (size_t i = 0; i < lines.size(); ++i) {
        const QByteArrayView text = data.sliced(lines[i].begin, lines[i].end - lines[i].begin);
        if (const auto name = sectionName(text)) {
            inSection = equalsIgnoringAsciiCase(*name, section);
            inFirstSection = inSection && !loc.sectionLine;
            if (inFirstSection) {
                loc.sectionLine = i;
                loc.sectionLastLine = i;
            }
            continue;
        }
        if (!inSection)
            continue;
        if (inFirstSection && !trimmedBlanks(text).isEmpty())
            loc.sectionLastLine = i;
        QByteArrayView lineKey;
        const qsizetype eq = keySeparator(text, &lineKey);
        if (eq >= 0 && equalsIgnoringAsciiCase(lineKey, key)) {
            loc.keyLine = i;
            loc.valueBegin = lines[i].begin + eq + 1;
            return loc;
        }
    }
    return loc;
}

std::optional<QByteArray> readAll(const QString &file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    return f.readAll();
}

bool hasLineBreakOrNul(QByteArrayView s)
{
    return s.contains('\n') || s.contains('\r') || s.contains('\0');
}

/** A name the reader finds again exactly as written. */
bool isWritableName(QByteArrayView name)
{
    return !name.isEmpty() && !hasLineBreakOrNul(name) && trimmedBlanks(name).size() == name.size();
}

/** Ends the text's last line with a line break, so that a line can follow it. A last line may
    end without one, or in a bare CR that the reader does not take as a break but drops from the
    line's end: that CR becomes part of the break, so the line keeps the value it read as. */
void breakLastLine(QByteArray &text, const QByteArray &eol)
{
    if (text.endsWith('\n'))
        return;
    text.append(text.endsWith('\r') ? QByteArray("\n") : eol);
}

} // namespace

bool ReadIniValue(const QString &file, const QString &section, const QString &key, QString &value)
{
    if (file.isEmpty())
        return false;
    const std::optional<QByteArray> data = readAll(file);
    if (!data)
        return false;
    const std::vector<Line> lines = splitLines(*data);
    const Location loc = locate(*data, lines, section.toUtf8(), key.toUtf8());
    if (!loc.keyLine)
        return false;
    const Line &line = lines[*loc.keyLine];
    value = QString::fromUtf8(
        QByteArrayView(*data).sliced(loc.valueBegin, line.end - loc.valueBegin));
    return true;
}

bool ReadIniValue(const QString &file, const QString &section, const QString &key, int &value)
{
    QString text;
    if (!ReadIniValue(file, section, key, text))
        return false;
    bool ok = false;
    const int number = text.trimmed().toInt(&ok, 10);
    if (ok)
        value = number;
    return ok;
}

bool ReadIniValue(const QString &file, const QString &section, const QString &key, bool &value)
{
    QString text;
    if (!ReadIniValue(file, section, key, text))
        return false;
    text = text.trimmed();
    if (text == u"1" || text.compare(u"true", Qt::CaseInsensitive) == 0) {
        value = true;
        return true;
    }
    if (text == u"0" || text.compare(u"false", Qt::CaseInsensitive) == 0) {
        value = false;
        return true;
    }
    return false;
}

bool WriteIniValue(const QString &file, const QString &section, const QString &key,
                   const QString &value)
{
    const QByteArray sectionBytes = section.toUtf8();
    const QByteArray keyBytes = key.toUtf8();
    const QByteArray valueBytes = value.toUtf8();
    // A line break in any part would put lines of its own into the file; a name the reader
    // would not find again (blanks around it, "]" in a section, "=" or a comment mark in a key)
    // would leave the value unreachable.
    if (file.isEmpty() || !isWritableName(sectionBytes) || sectionBytes.contains(']')
        || !isWritableName(keyBytes) || keyBytes.contains('=') || keyBytes.startsWith('[')
        || keyBytes.startsWith(';') || keyBytes.startsWith('#') || hasLineBreakOrNul(valueBytes))
        return false;

    QByteArray data;
    if (QFileInfo::exists(file)) {
        std::optional<QByteArray> existing = readAll(file);
        if (!existing)
            return false; // never replace a file that could not be read
        data = std::move(*existing);
    }
    const QByteArray eol = data.contains("\r\n") ? QByteArray("\r\n") : QByteArray("\n");
    const std::vector<Line> lines = splitLines(data);
    const Location loc = locate(data, lines, sectionBytes, keyBytes);

    QByteArray out;
    out.reserve(data.size() + keyBytes.size() + valueBytes.size() + sectionBytes.size() + 8);
    if (loc.keyLine) {
        const Line &line = lines[*loc.keyLine];
        out.append(QByteArrayView(data).first(loc.valueBegin));
        out.append(valueBytes);
        out.append(QByteArrayView(data).sliced(line.end));
    } else if (loc.sectionLine) {
        const Line &last = lines[loc.sectionLastLine];
        out.append(QByteArrayView(data).first(last.next));
        breakLastLine(out, eol);
        out.append(keyBytes).append('=').append(valueBytes).append(eol);
        out.append(QByteArrayView(data).sliced(last.next));
    } else {
        out = data;
        if (!lines.empty())
            breakLastLine(out, eol);
        out.append('[').append(sectionBytes).append(']').append(eol);
        out.append(keyBytes).append('=').append(valueBytes).append(eol);
    }

    QSaveFile save(file);
    if (!save.open(QIODevice::WriteOnly))
        return false;
    if (save.write(out) != out.size()) {
        save.cancelWriting();
        return false;
    }
    return save.commit();
}

bool WriteIniValue(const QString &file, const QString &section, const QString &key, int value)
{
    return WriteIniValue(file, section, key, QString::number(value));
}

bool WriteIniValue(const QString &file, const QString &section, const QString &key, bool value)
{
    return WriteIniValue(file, section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}
