#pragma once

// .xls workbooks the import tests write themselves, since nothing on the machine writes BIFF8:
// a compound file (version 3, 512-byte sectors, one FAT sector, no mini stream) holding a
// "Workbook" stream of BIFF8 records: the globals (code page, date system, cell formats, the
// shared strings, the sheets) and each sheet's dimensions and cells.

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <cstring>
#include <variant>
#include <vector>

namespace fixtures {

/** A cell of an .xls sheet: a text (kept in the shared strings), a number, or a date (a
    number shown with the date format). */
struct XlsCell
{
    int row = 0;
    int column = 0;
    std::variant<QString, double> value;
    bool date = false;
};

namespace xls {

inline void put16(QByteArray &b, uint32_t v)
{
    b.append(char(v & 0xFF)).append(char((v >> 8) & 0xFF));
}

inline void put32(QByteArray &b, uint32_t v)
{
    put16(b, v & 0xFFFF);
    put16(b, v >> 16);
}

inline void putDouble(QByteArray &b, double d)
{
    uint64_t bits = 0;
    std::memcpy(&bits, &d, sizeof bits);
    put32(b, uint32_t(bits & 0xFFFFFFFFu));
    put32(b, uint32_t(bits >> 32));
}

/** A string as BIFF8 writes it: its length (16 or 8 bits), a flag byte, UTF-16LE. */
inline void putString(QByteArray &b, const QString &s, bool shortLength)
{
    if (shortLength)
        b.append(char(s.size()));
    else
        put16(b, uint32_t(s.size()));
    b.append(char(1)); // characters of two bytes
    for (QChar c : s)
        put16(b, c.unicode());
}

inline void record(QByteArray &stream, uint16_t type, const QByteArray &data)
{
    put16(stream, type);
    put16(stream, uint32_t(data.size()));
    stream.append(data);
}

inline QByteArray bof(uint16_t kind)
{
    QByteArray d;
    put16(d, 0x0600); // BIFF8
    put16(d, kind);   // 0x0005 globals, 0x0010 worksheet
    put16(d, 0x0DBB);
    put16(d, 0x07CC);
    put32(d, 0);
    put32(d, 0x0006);
    return d;
}

/** The compound file holding one stream named "Workbook" (at least 4,096 bytes, so that it
    lies in ordinary sectors). */
inline QByteArray compoundFile(QByteArray stream)
{
    constexpr uint32_t Free = 0xFFFFFFFF, End = 0xFFFFFFFE, FatSector = 0xFFFFFFFD;
    const uint32_t size = uint32_t(stream.size());
    stream.append(QByteArray((512 - stream.size() % 512) % 512, '\0'));
    const uint32_t sectors = uint32_t(stream.size() / 512);
    QByteArray header;
    header.append("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8).append(QByteArray(16, '\0'));
    put16(header, 0x003E);
    put16(header, 0x0003);
    put16(header, 0xFFFE);
    put16(header, 9); // 512-byte sectors
    put16(header, 6); // 64-byte mini sectors
    header.append(QByteArray(6, '\0'));
    put32(header, 0);    // directory sectors (none counted in version 3)
    put32(header, 1);    // FAT sectors
    put32(header, 1);    // the directory's first sector
    put32(header, 0);    // transactions
    put32(header, 4096); // streams this long or longer are in ordinary sectors
    put32(header, End);  // no mini FAT
    put32(header, 0);
    put32(header, End); // no DIFAT sectors
    put32(header, 0);
    put32(header, 0); // the FAT is sector 0
    while (header.size() < 512)
        put32(header, Free);

    QByteArray fat;
    put32(fat, FatSector);
    put32(fat, End); // the directory
    for (uint32_t s = 0; s < sectors; ++s)
        put32(fat, s + 1 < sectors ? s + 3 : End);
    while (fat.size() < 512)
        put32(fat, Free);

    const auto entry
        = [](const QString &name, uint8_t type, uint32_t child, uint32_t start, uint32_t length) {
              QByteArray e;
              for (QChar c : name)
                  put16(e, c.unicode());
              e.append(QByteArray(64 - e.size(), '\0'));
              put16(e, name.isEmpty() ? 0 : uint32_t(name.size() + 1) * 2);
              e.append(char(type)).append(char(1)); // black
              put32(e, Free);                       // left and right siblings
              put32(e, Free);
              put32(e, child);
              e.append(QByteArray(16 + 4 + 16, '\0')); // class, state, times
              put32(e, start);
              put32(e, length);
              put32(e, 0);
              return e;
          };
    QByteArray directory = entry(QStringLiteral("Root Entry"), 5, 1, End, 0)
                           + entry(QStringLiteral("Workbook"), 2, Free, 2, size);
    while (directory.size() < 512)
        directory += entry({}, 0, Free, 0, 0);
    return header + fat + directory + stream;
}

} // namespace xls

/** The bytes of an .xls workbook of one sheet of these cells (rows in order, columns in order
    within a row), the 1900 date system. */
inline QByteArray xlsBook(const QString &sheetName, const std::vector<XlsCell> &cells)
{
    using namespace xls;
    std::vector<QString> strings;
    int rows = 0, columns = 0;
    for (const XlsCell &c : cells) {
        if (const auto *s = std::get_if<QString>(&c.value))
            strings.push_back(*s);
        rows = std::max(rows, c.row + 1);
        columns = std::max(columns, c.column + 1);
    }
    QByteArray globals;
    record(globals, 0x0809, bof(0x0005));
    QByteArray d;
    put16(d, 1200); // UTF-16
    record(globals, 0x0042, d);
    d.clear();
    put16(d, 0); // dates count from 1900
    record(globals, 0x0022, d);
    // Cell formats 0-15 (the styles every workbook has), 16 general and 17 a date (format 14).
    for (int xf = 0; xf < 18; ++xf) {
        d.clear();
        put16(d, 0);
        put16(d, xf == 17 ? 14 : 0);
        put16(d, xf < 16 ? 0xFFF5 : 0x0001); // style or cell format
        d.append(QByteArray(14, '\0'));
        record(globals, 0x00E0, d);
    }
    const qsizetype sheetAt = globals.size() + 4; // where the sheet's offset is patched in
    d.clear();
    put32(d, 0);
    put16(d, 0);
    putString(d, sheetName, true);
    record(globals, 0x0085, d);
    d.clear();
    put32(d, uint32_t(strings.size()));
    put32(d, uint32_t(strings.size()));
    for (const QString &s : strings)
        putString(d, s, false);
    record(globals, 0x00FC, d);
    record(globals, 0x000A, {});

    QByteArray sheet;
    record(sheet, 0x0809, bof(0x0010));
    d.clear();
    put32(d, 0);
    put32(d, uint32_t(rows));
    put16(d, 0);
    put16(d, uint32_t(columns));
    put16(d, 0);
    record(sheet, 0x0200, d);
    uint32_t nextString = 0;
    for (const XlsCell &c : cells) {
        d.clear();
        put16(d, uint32_t(c.row));
        put16(d, uint32_t(c.column));
        put16(d, c.date ? 17 : 16);
        if (std::holds_alternative<QString>(c.value)) {
            put32(d, nextString++);
            record(sheet, 0x00FD, d);
        } else {
            putDouble(d, std::get<double>(c.value));
            record(sheet, 0x0203, d);
        }
    }
    record(sheet, 0x000A, {});

    const uint32_t offset = uint32_t(globals.size());
    for (int i = 0; i < 4; ++i)
        globals[sheetAt + i] = char((offset >> (8 * i)) & 0xFF);
    return compoundFile(globals + sheet);
}

} // namespace fixtures
