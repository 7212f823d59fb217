/*
 * Builds .xlsx files in memory for tests in two ways. One lets a callback fill a libxlsxwriter
 * workbook, which goes through a temporary file and comes back as bytes. The other starts from a
 * map of part names to XML, which a caller can alter or extend before it is packed into a zip held
 * in a memory buffer. The second way does not check the XML, so a test can pack parts that a
 * normal writer would not produce.
 */
#pragma once

// Workbooks the import tests write themselves: by libxlsxwriter as a program writes them, and
// part by part with libzip where a case needs what libxlsxwriter never writes.

#include <xlsxwriter.h>
#include <zip.h>

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

#include <functional>
#include <map>
#include <string>

namespace fixtures {

/** The bytes of a workbook written by libxlsxwriter with fill. */
inline QByteArray xlsxWriterBook(const std::function<void(lxw_workbook *)> &fill)
{
    // The directory and the book in it are deleted when this goes out of scope, so the bytes must
    // be read before returning. The QFile is declared later and is therefore closed first.
    QTemporaryDir dir;
    const QByteArray path = (dir.path() + "/book.xlsx").toUtf8();
    lxw_workbook *wb = workbook_new(path.constData());
    fill(wb);
    // Closing is what writes the file and frees wb, so fill must neither close the workbook nor
    // keep its pointer.
    if (workbook_close(wb) != LXW_NO_ERROR)
        return {};
    QFile f(QString::fromUtf8(path));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

/** A zip of the given parts, each deflated. */
inline QByteArray zipOf(const std::map<std::string, std::string> &parts)
{
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t *target = zip_source_buffer_create(nullptr, 0, 0, &error);
    // The archive takes over one reference to the target and drops it on closing. This extra one
    // keeps the buffer alive to be read afterwards, and is released by the zip_source_free below.
    zip_source_keep(target);
    zip_t *z = zip_open_from_source(target, ZIP_TRUNCATE, &error);
    for (const auto &[name, text] : parts) {
        // The final 0 leaves the text owned by the map. libzip reads it only in zip_close, so
        // parts must stay unchanged until then.
        zip_source_t *s = zip_source_buffer(z, text.data(), text.size(), 0);
        zip_file_add(z, name.c_str(), s, ZIP_FL_OVERWRITE);
    }
    zip_close(z);
    QByteArray out;
    zip_stat_t st;
    // The buffer holds the finished archive only after zip_close. If it cannot be queried or
    // opened, the result is an empty array.
    if (zip_source_stat(target, &st) == 0 && zip_source_open(target) == 0) {
        out.resize(qsizetype(st.size));
        zip_source_read(target, out.data(), st.size);
        zip_source_close(target);
    }
    zip_source_free(target);
    zip_error_fini(&error);
    return out;
}

/** The parts of a workbook of one sheet with the given sheet data, shared strings and styles. */
inline std::map<std::string, std::string> bookParts(const std::string &sheetXml,
                                                    const std::string &sharedStrings = {},
                                                    const std::string &workbookPr = {},
                                                    const std::string &styles = {})
{
    const std::string ns = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
    // The arguments are pasted in unescaped as the inner XML of their root elements, so sheetXml
    // must bring its own sheetData element.
    std::map<std::string, std::string> parts = {
        {"[Content_Types].xml",
         "<?xml version=\"1.0\"?><Types "
         "xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"/>"},
        {"_rels/.rels", "<?xml version=\"1.0\"?><Relationships "
                        "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                        "<Relationship Id=\"rId1\" Type=\""
                            + ns
                            + "/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>"},
        {"xl/workbook.xml",
         "<?xml version=\"1.0\"?><workbook "
         "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" xmlns:r=\""
             + ns + "\">" + workbookPr
             + "<sheets><sheet name=\"净值\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"},
        {"xl/_rels/workbook.xml.rels",
         "<?xml version=\"1.0\"?><Relationships "
         "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
         "<Relationship Id=\"rId1\" Type=\""
             + ns + "/worksheet\" Target=\"worksheets/sheet1.xml\"/>"
             + "<Relationship Id=\"rId2\" Type=\"" + ns
             + "/sharedStrings\" Target=\"sharedStrings.xml\"/>"
             + "<Relationship Id=\"rId3\" Type=\"" + ns
             + "/styles\" Target=\"styles.xml\"/></Relationships>"},
        {"xl/worksheets/sheet1.xml",
         "<?xml version=\"1.0\"?><worksheet "
         "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
             + sheetXml + "</worksheet>"},
    };
    // An empty argument leaves its part out of the map, though the workbook's relationships still
    // name it.
    if (!sharedStrings.empty())
        parts["xl/sharedStrings.xml"]
            = "<?xml version=\"1.0\"?><sst "
              "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
              + sharedStrings + "</sst>";
    if (!styles.empty())
        parts["xl/styles.xml"]
            = "<?xml version=\"1.0\"?><styleSheet "
              "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
              + styles + "</styleSheet>";
    return parts;
}

} // namespace fixtures
