// The import's readers on any bytes. Input: one byte choosing the file's kind (.xlsx, .xls,
// .csv, .eml), then the file's bytes. A read either fails with a message or gives sheets whose
// every cell is reachable and whose rows keep growing lines; and every cell reads by the field
// rules without a crash.

#include "fuzzcheck.h"
#include "import/core/fieldvalue.h"
#include "import/core/importfile.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    static const char *const names[] = {"f.xlsx", "f.xls", "f.csv", "f.eml"};
    const QString name = QString::fromLatin1(names[data[0] % 4]);
    const QByteArray bytes(reinterpret_cast<const char *>(data) + 1, qsizetype(size - 1));
    TReadOptions options;
    options.zipLimits.floor = qint64(4) << 20; // inputs stay small; so does what they inflate to
    options.zipLimits.maxTotal = qint64(64) << 20;
    const Result<TImportFile> file = readImportFile(name, bytes, options);
    if (!file) {
        FUZZ_CHECK(!file.error().isEmpty(), QStringLiteral("a refusal without a message"));
        return 0;
    }
    for (const TImportSource &source : file.value().sources) {
        FUZZ_CHECK(source.sha256.size() == 64, source.sha256);
        for (const TImportSheet &sheet : source.sheets) {
            int lastLine = 0;
            for (int r = 0; r < sheet.rowCount(); ++r) {
                FUZZ_CHECK(sheet.line(r) > lastLine, QStringLiteral("lines out of order"));
                lastLine = sheet.line(r);
                FUZZ_CHECK(sheet.rowWidth(r) <= sheet.columnCount(),
                           QStringLiteral("row too wide"));
                for (int c = 0; c < sheet.rowWidth(r) && c < 64; ++c) {
                    const TImportCell cell = sheet.cell(r, c);
                    readNumber(cell);
                    readDate(cell, sheet.date1904(), DayMonthOrder::DayFirst);
                    readText(cell);
                }
            }
        }
    }
    return 0;
}
