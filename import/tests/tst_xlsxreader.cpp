/*
 * Checks that .xlsx bytes become sheets with the right cell kinds, texts and line numbers, and
 * that damaged or oversized workbooks are refused with a fitting message. Workbooks come from
 * libxlsxwriter, or from XML fragments that bookParts and zipOf assemble when a test needs markup
 * the writer would not produce. Most go straight to readXlsx; one runs through readImportFile, the
 * header detection and buildImportRows to show that the cells also suit the later steps. Field
 * readers such as readNumber and readDate are applied to single cells where the reading of a value
 * matters.
 */
#include "xlsxfixtures.h"

#include "import/core/fieldvalue.h"
#include "import/core/importfile.h"
#include "import/core/importmapping.h"
#include "import/core/importrows.h"
#include "import/core/xlsxreader.h"

#include <QTest>

using namespace fixtures;

class tst_XlsxReader : public QObject
{
    Q_OBJECT

private:
    // Gives the text alone; a test that cares whether a value arrived as a date, a number or text
    // checks the kind as well.
    static QString cellText(const TImportSheet &s, int row, int col)
    {
        return s.cell(row, col).text.toString();
    }

private slots:
    void writtenByLibxlsxwriter();
    void libreOfficeLayout();
    void libreOfficeWorkbookThroughThePreview();
    void dates1904();
    void errorsAndFormulas();
    void refused_data();
    void refused();
    void bombRefusedBeforeInflating();
    void sizeThatLies();
    void cancel();
};

void tst_XlsxReader::writtenByLibxlsxwriter()
{
    const QByteArray bytes = xlsxWriterBook([](lxw_workbook *wb) {
        lxw_worksheet *ws = workbook_add_worksheet(wb, "净值");
        lxw_format *date = workbook_add_format(wb);
        // A workbook stores a date as a plain serial number, and the number format is what marks
        // it as a date. Without this format the cell would read as a number.
        format_set_num_format(date, "yyyy-mm-dd");
        worksheet_write_string(ws, 0, 0, "基金代码", nullptr);
        worksheet_write_string(ws, 0, 1, "净值日期", nullptr);
        worksheet_write_string(ws, 0, 2, "单位净值", nullptr);
        worksheet_write_string(ws, 0, 3, "已确认", nullptr);
        worksheet_write_string(ws, 1, 0, "000001", nullptr);
        lxw_datetime day = {2026, 12, 31, 0, 0, 0};
        worksheet_write_datetime(ws, 1, 1, &day, date);
        worksheet_write_number(ws, 1, 2, 1.0123, nullptr);
        worksheet_write_boolean(ws, 1, 3, 1, nullptr);
        // A formula with its value as the writer caches it.
        worksheet_write_formula_num(ws, 2, 2, "=C2*2", nullptr, 2.0246);
        worksheet_write_string(ws, 2, 0, "000001", nullptr); // a shared string used twice
        // Rows and columns count from zero here, so this is A4:B5, with the value held by the
        // top-left cell.
        worksheet_merge_range(ws, 3, 0, 4, 1, "合并", nullptr);
        workbook_add_worksheet(wb, "Sheet2");
    });
    QVERIFY(!bytes.isEmpty());
    Result<std::vector<TImportSheet>> sheets = readXlsx(bytes);
    QVERIFY2(sheets.ok(), qPrintable(sheets.error()));
    QCOMPARE(sheets.value().size(), size_t(2));
    // This refers into the vector held by the result, so sheets has to outlive it.
    const TImportSheet &s = sheets.value()[0];
    QCOMPARE(s.name(), QString("净值"));
    QCOMPARE(cellText(s, 0, 1), QString("净值日期"));
    QCOMPARE(s.cell(1, 0).kind, CellKind::Text);
    // The code was written as a string, so its leading zeros survive; as a number it would be 1.
    QCOMPARE(cellText(s, 1, 0), QString("000001"));
    QCOMPARE(s.cell(1, 1).kind, CellKind::Date);
    QCOMPARE(cellText(s, 1, 1), QString("2026-12-31"));
    QCOMPARE(s.cell(1, 2).kind, CellKind::Number);
    QCOMPARE(readNumber(s.cell(1, 2)).text, QString("1.0123"));
    QCOMPARE(s.cell(1, 3).kind, CellKind::Boolean);
    QCOMPARE(readNumber(s.cell(2, 2)).text, QString("2.0246"));
    QCOMPARE(cellText(s, 2, 0), QString("000001"));
    // The merged range reads as its top-left value in every cell.
    for (int r = 3; r <= 4; ++r)
        for (int c = 0; c <= 1; ++c)
            QCOMPARE(cellText(s, r, c), QString("合并"));
    QCOMPARE(s.line(3), 4);
    QCOMPARE(sheets.value()[1].rowCount(), 0);
}

void tst_XlsxReader::libreOfficeLayout()
{
    // As LibreOffice Calc saves: rich-text runs and phonetic runs in shared strings, spaces kept,
    // custom date formats with escapes, inline strings, rows with spans, gaps in rows and columns.
    const std::string strings
        = "<si><t xml:space=\"preserve\"> 基金代码 </t></si>"
          "<si><r><rPr><b/></rPr><t>单位</t></r><r><t>净值</t></r><rPh><t>たん</t></rPh></si>"
          "<si><t>A_x000D_B</t></si>";
    // A cell's s attribute is an index into cellXfs, not a format id: s="1" leads to the custom
    // format 164 and s="2" to format 10, the built-in percentage.
    const std::string styles = "<numFmts count=\"1\"><numFmt numFmtId=\"164\" "
                               "formatCode=\"YYYY\\-MM\\-DD;@\"/></numFmts>"
                               "<cellXfs count=\"3\"><xf numFmtId=\"0\"/><xf numFmtId=\"164\"/>"
                               "<xf numFmtId=\"10\"/></cellXfs>";
    const std::string sheet
        = "<sheetData>"
          "<row r=\"1\" spans=\"1:3\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"C1\" "
          "t=\"s\"><v>1</v></c></row>"
          "<row r=\"3\" spans=\"1:3\"><c r=\"A3\" t=\"inlineStr\"><is><t>000002</t></is></c>"
          "<c r=\"B3\" s=\"1\"><v>46387</v></c><c r=\"C3\" s=\"2\"><v>0.0125</v></c></row>"
          "<row r=\"4\"><c t=\"s\"><v>2</v></c><c s=\"1\"/></row>"
          "</sheetData>";
    Result<std::vector<TImportSheet>> sheets
        = readXlsx(zipOf(bookParts(sheet, strings, {}, styles)));
    QVERIFY2(sheets.ok(), qPrintable(sheets.error()));
    const TImportSheet &s = sheets.value()[0];
    QCOMPARE(s.rowCount(), 3);
    QCOMPARE(cellText(s, 0, 0), QString(" 基金代码 "));
    QCOMPARE(s.cell(0, 1).kind, CellKind::Empty);
    // The two rich-text runs are joined, while the phonetic run in the same string is left out.
    QCOMPARE(cellText(s, 0, 2), QString("单位净值"));
    QCOMPARE(s.line(1), 3);
    QCOMPARE(cellText(s, 1, 0), QString("000002"));
    // Serial 46387 is 2026-12-31 in the 1900 date system.
    QCOMPARE(cellText(s, 1, 1), QString("2026-12-31"));
    QCOMPARE(s.cell(1, 2).kind, CellKind::Number); // a percentage format is no date
    // _x000D_ is the escape for a carriage return inside a string, so it has to come back as that
    // one character.
    QCOMPARE(cellText(s, 2, 0), QString("A\rB"));
    QCOMPARE(s.cell(2, 1).kind, CellKind::Empty); // styled, no value
}

// A workbook as LibreOffice Calc saves it, read through the product's entry and judged by the
// preview: inline strings (one of rich runs), shared formulas with their cached values, the 1904
// date system, and a merged cell standing for the rows it covers.
void tst_XlsxReader::libreOfficeWorkbookThroughThePreview()
{
    // Opens an inline string from inside the cell's start tag, so each use must be closed with the
    // matching t, is and c end tags.
    const std::string inl = "t=\"inlineStr\"><is><t>";
    // A3 is present but has no value and gets its text from the merge A2:A3. E3 repeats the shared
    // formula of E2 by its index alone, so its cached value is the only content to read.
    const std::string sheet
        = "<sheetData><row r=\"1\"><c r=\"A1\" " + inl + "账套</t></is></c><c r=\"B1\" " + inl
          + "证券代码</t></is></c><c r=\"C1\" " + inl + "行情日期</t></is></c><c r=\"D1\" " + inl
          + "单位净值</t></is></c><c r=\"E1\" t=\"inlineStr\"><is><r><t>份额</t></r>"
          + "<r><rPr><b/></rPr><t>余额</t></r></is></c></row>" + "<row r=\"2\"><c r=\"A2\" " + inl
          + "101</t></is></c><c r=\"B2\" " + inl
          + "000001</t></is></c><c r=\"C2\" s=\"1\"><v>44924</v></c><c r=\"D2\"><v>1.0123</v>"
          + "</c><c r=\"E2\"><f t=\"shared\" ref=\"E2:E3\" si=\"0\">D2*1000000</f>"
          + "<v>1012300</v></c></row>" + "<row r=\"3\"><c r=\"A3\" s=\"0\"/><c r=\"B3\" " + inl
          + "000001</t></is></c><c r=\"C3\" s=\"1\"><v>44925</v></c><c r=\"D3\"><v>1.02</v>"
          + "</c><c r=\"E3\"><f t=\"shared\" si=\"0\"/><v>1020000</v></c></row></sheetData>"
          + "<mergeCells count=\"1\"><mergeCell ref=\"A2:A3\"/></mergeCells>";
    const std::string styles = "<numFmts count=\"1\"><numFmt numFmtId=\"164\" "
                               "formatCode=\"YYYY\\-MM\\-DD\"/></numFmts>"
                               "<cellXfs count=\"2\"><xf numFmtId=\"0\"/><xf numFmtId=\"164\"/>"
                               "</cellXfs>";
    const QByteArray bytes = zipOf(bookParts(sheet, {}, "<workbookPr date1904=\"true\"/>", styles));
    Result<TImportFile> file = readImportFile(QStringLiteral("净值.xlsx"), bytes);
    QVERIFY2(file.ok(), qPrintable(file.error()));
    QCOMPARE(file.value().sources.size(), size_t(1));
    const TImportSheet &s = file.value().sources[0].sheets[0];
    QVERIFY(s.date1904());
    QCOMPARE(cellText(s, 0, 4), QString("份额余额"));
    QCOMPARE(s.cell(1, 2).kind, CellKind::Date);
    // In the 1904 system a serial is 1462 lower than in the 1900 one: 44924 + 1462 = 46386, which
    // is 2026-12-30.
    QCOMPARE(cellText(s, 1, 2), QString("2026-12-30"));
    QCOMPARE(cellText(s, 2, 2), QString("2026-12-31"));
    QCOMPARE(cellText(s, 2, 0), QString("101")); // the merged cell's value
    QCOMPARE(s.cell(2, 4).kind, CellKind::Number);
    QCOMPARE(cellText(s, 2, 4), QString("1020000")); // the shared formula's cached value

    // The lookups hold just what the two data rows need, so a wrongly read account set or security
    // would turn a row into an error.
    TImportLookups lookups;
    lookups.accountSets.insert(QStringLiteral("101"), 101);
    lookups.editable.insert(101);
    lookups.securities.insert(QStringLiteral("000001"), 1);
    const int header = detectHeaderRow(s, TImportKind::Tavrel);
    QCOMPARE(header, 0);
    const QList<TImportRow> rows = buildImportRows(
        s, proposeMapping(s, header, TImportKind::Tavrel), TImportKind::Tavrel, lookups);
    QCOMPARE(rows.size(), 2);
    for (const TImportRow &r : rows)
        QVERIFY2(r.state == TImportRowState::Ready, qPrintable(r.reason));
    QCOMPARE(rows[1].line, 3);
    QCOMPARE(rows[1].value(QStringLiteral("l_ztbh")), QString("101"));
    QCOMPARE(rows[1].value(QStringLiteral("d_hqrq")), QString("2026-12-31"));
    QCOMPARE(rows[1].value(QStringLiteral("en_xnjz")), QString("1.02"));
    QCOMPARE(rows[1].value(QStringLiteral("en_feye")), QString("1020000"));
}

void tst_XlsxReader::dates1904()
{
    // Format 14 is a built-in date format, so no numFmts entry is needed.
    const std::string styles
        = "<cellXfs count=\"2\"><xf numFmtId=\"0\"/><xf numFmtId=\"14\"/></cellXfs>";
    // The same serial stands in a date-styled and in an unstyled cell: the first is converted
    // while the workbook is read, the second not until readDate is told the date system.
    const std::string sheet = "<sheetData><row r=\"1\"><c r=\"A1\" s=\"1\"><v>44925</v></c>"
                              "<c r=\"B1\"><v>44925</v></c></row></sheetData>";
    Result<std::vector<TImportSheet>> sheets
        = readXlsx(zipOf(bookParts(sheet, {}, "<workbookPr date1904=\"1\"/>", styles)));
    QVERIFY2(sheets.ok(), qPrintable(sheets.error()));
    const TImportSheet &s = sheets.value()[0];
    QVERIFY(s.date1904());
    // 44925 + 1462 = 46387, the serial of the same day in the 1900 system.
    QCOMPARE(cellText(s, 0, 0), QString("2026-12-31"));
    // A plain number in a date column is a serial of the workbook's own system.
    QCOMPARE(readDate(s.cell(0, 1), s.date1904(), DayMonthOrder::Unknown).text,
             QString("2026-12-31"));
}

void tst_XlsxReader::errorsAndFormulas()
{
    // Four cases side by side: an error with its formula, an error alone, a formula without a
    // cached value, and a formula whose cached result is text.
    const std::string sheet = "<sheetData><row r=\"1\">"
                              "<c r=\"A1\" t=\"e\"><f>NA()</f><v>#N/A</v></c>"
                              "<c r=\"B1\" t=\"e\"><v>#VALUE!</v></c>"
                              "<c r=\"C1\"><f>B1*2</f></c>"
                              "<c r=\"D1\" t=\"str\"><f>\"x\"&amp;\"y\"</f><v>xy</v></c>"
                              "</row></sheetData>";
    Result<std::vector<TImportSheet>> sheets = readXlsx(zipOf(bookParts(sheet)));
    QVERIFY2(sheets.ok(), qPrintable(sheets.error()));
    const TImportSheet &s = sheets.value()[0];
    QCOMPARE(s.cell(0, 0).kind, CellKind::Error);
    // An error value does not make the workbook unreadable. It stays in its cell, and the reader
    // of the field reports it with the original error text.
    QCOMPARE(readNumber(s.cell(0, 0)).reason, QString("单元格是错误值 #N/A"));
    QCOMPARE(readDate(s.cell(0, 1), false, DayMonthOrder::Unknown).reason,
             QString("单元格是错误值 #VALUE!"));
    // A formula without a result is kept apart from an empty cell, so that the user learns why the
    // value is missing.
    QCOMPARE(s.cell(0, 2).kind, CellKind::NoValue);
    QCOMPARE(readText(s.cell(0, 2)).reason, QString("公式没有保存计算结果"));
    QCOMPARE(cellText(s, 0, 3), QString("xy"));
}

// Each case pairs bytes with the exact message expected; an empty message means that any non-empty
// error will do.
void tst_XlsxReader::refused_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("message");
    const QByteArray good = zipOf(bookParts("<sheetData/>"));
    QTest::newRow("not a zip") << QByteArray("基金代码,净值\n") << "文件不是 .xlsx 工作簿";
    // A zip's directory stands at its end, so the first half alone has none.
    QTest::newRow("truncated") << good.left(good.size() / 2)
                               << "工作簿已损坏或不完整（zip 结构无效）";
    // XOR with a non-zero value is certain to change both bytes. They lie beyond the fixed 30-byte
    // header of the first entry, and the case does not pin which check notices the damage.
    QByteArray flipped = good;
    flipped[40] = char(flipped[40] ^ 0x55);
    flipped[41] = char(flipped[41] ^ 0x55);
    QTest::newRow("damaged inside") << flipped << "";
    QTest::newRow("a zip without a workbook")
        << zipOf({{"readme.txt", "hello"}}) << "文件不是 .xlsx 工作簿（没有工作簿部件）";
    // The relationship goes in before the closing tag, so the part stays well formed. No part is
    // added for its target: the relationship itself must cause the refusal.
    auto external = bookParts("<sheetData/>");
    external["xl/_rels/workbook.xml.rels"].insert(
        external["xl/_rels/workbook.xml.rels"].find("</Relationships>"),
        "<Relationship Id=\"rId9\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
        "relationships/externalLink\" Target=\"externalLinks/externalLink1.xml\"/>");
    QTest::newRow("external link") << zipOf(external)
                                   << "工作簿含有指向其他文件的外部链接，其值可能已过时："
                                      "请在原文件中断开链接后另存再导入";
    QTest::newRow("sheet not well formed")
        << zipOf(bookParts("<sheetData><row>")) << "工作簿已损坏，无法读取";
    QTest::newRow("cells out of order") << zipOf(
        bookParts("<sheetData><row r=\"1\"><c r=\"B1\"><v>1</v></c><c r=\"A1\"><v>2</v></c>"
                  "</row></sheetData>")) << "工作表“净值”已损坏：第 1 行的单元格顺序错误";
    // Index 7 points into a string table for which no strings were given.
    QTest::newRow("shared string out of range") << zipOf(
        bookParts("<sheetData><row r=\"1\"><c r=\"A1\" t=\"s\"><v>7</v></c></row></sheetData>"))
                                                << "工作表“净值”已损坏：共享字符串的序号超出范围";
    // The last column of an .xlsx sheet is XFD, so a reference of four letters cannot name a
    // column.
    QTest::newRow("bad reference")
        << zipOf(bookParts("<sheetData><row r=\"1\"><c r=\"ZZZZ1\"><v>1</v></c></row></sheetData>"))
        << "工作表“净值”已损坏：单元格引用“ZZZZ1”无效";
    // A merged value is repeated in each cell it covers, and this range spans 16,384 × 1,048,576
    // cells, about 17 billion. The limit has to stop it before it is filled.
    QTest::newRow("huge merge") << zipOf(
        bookParts("<sheetData><row r=\"1\"><c r=\"A1\"><v>1</v></c></row></sheetData>"
                  "<mergeCells><mergeCell ref=\"A1:XFD1048576\"/></mergeCells>"))
                                << "文件过大：超过 50,000,000 个单元格";
}

void tst_XlsxReader::refused()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, message);
    Result<std::vector<TImportSheet>> sheets = readXlsx(bytes);
    QVERIFY(!sheets.ok());
    if (!message.isEmpty())
        QCOMPARE(sheets.error(), message);
    else
        QVERIFY(!sheets.error().isEmpty());
}

void tst_XlsxReader::bombRefusedBeforeInflating()
{
    // 64 MiB of one letter deflate to a few kilobytes.
    auto parts = bookParts("<sheetData/>");
    // The padding is 67,108,864 bytes, four times the limit named in the message. The sheet itself
    // is empty, so its own size cannot be the cause.
    parts["xl/media/padding.bin"] = std::string(size_t(64) << 20, 'A');
    const QByteArray bomb = zipOf(parts);
    // The shift binds tighter than the comparison: the archive must stay under 1 MiB, which shows
    // that the padding really was compressed.
    QVERIFY(bomb.size() < 1 << 20);
    Result<std::vector<TImportSheet>> sheets = readXlsx(bomb);
    QVERIFY(!sheets.ok());
    QVERIFY2(sheets.error().startsWith("工作簿解压后超过 16,777,216 字节"),
             qPrintable(sheets.error()));
    QVERIFY(sheets.error().endsWith("疑为压缩炸弹，已拒绝"));
    // The total limit holds for a large file too.
    TZipLimits tight;
    // The total allowed is now 1,048,576 bytes, far below the padding. Only the refusal is
    // checked, not its message.
    tight.maxTotal = 1 << 20;
    tight.floor = 0;
    QVERIFY(!readXlsx(bomb, tight).ok());
}

void tst_XlsxReader::sizeThatLies()
{
    // The directory says the sheet is a few bytes; the data inflates to far more. Reading stops
    // at the size declared.
    const std::string rows(200000, ' ');
    QByteArray bytes = zipOf(bookParts("<sheetData>" + rows + "</sheetData>"));
    const QByteArray name = "xl/worksheets/sheet1.xml";
    int patched = 0;
    // A zip holds an entry's name twice, in the local header before the data and in the central
    // directory. Each find is checked by the signature in front of it, and a name found elsewhere
    // is skipped.
    for (qsizetype at = bytes.indexOf(name); at >= 0; at = bytes.indexOf(name, at + 1)) {
        // The local header holds the uncompressed size 8 bytes before the name's length fields
        // end (offset 22 of 30); the central header at offset 24 of 46.
        const bool central = at >= 46 && bytes.mid(at - 46, 4) == "PK\x01\x02";
        const qsizetype field = central ? at - 46 + 24 : at - 30 + 22;
        if (!central && bytes.mid(at - 30, 4) != "PK\x03\x04")
            continue;
        // The size is four bytes, lowest first, so 100, 0, 0, 0 declares 100 bytes for more than
        // 200,000. Overwriting in place leaves the offsets in the archive valid.
        bytes[field] = 100;
        bytes[field + 1] = bytes[field + 2] = bytes[field + 3] = 0;
        ++patched;
    }
    // Both headers must carry the false size; with one changed, a mere disagreement between them
    // could explain the refusal.
    QCOMPARE(patched, 2);
    Result<std::vector<TImportSheet>> sheets = readXlsx(bytes);
    QVERIFY(!sheets.ok());
    QCOMPARE(sheets.error(), QString("工作簿已损坏，无法读取"));
}

void tst_XlsxReader::cancel()
{
    // The sheet needs enough rows for progress to be reported at least twice, as the callback
    // agrees once and then cancels.
    std::string rows;
    for (int r = 1; r <= 9000; ++r)
        rows += "<row r=\"" + std::to_string(r) + "\"><c r=\"A" + std::to_string(r)
                + "\"><v>1</v></c></row>";
    int calls = 0;
    Result<std::vector<TImportSheet>> sheets
        = readXlsx(zipOf(bookParts("<sheetData>" + rows + "</sheetData>")), {},
                   [&](qint64 done, qint64 total) {
                       // A failing QCOMPARE returns without a value, which a callback returning
                       // bool cannot do; the inner lambda gives it a void function to leave.
                       [&] { QCOMPARE(total, qint64(9000)); }();
                       // The first call gives 1 < 2 and lets reading go on, provided some rows are
                       // done; the second gives 2 < 2 and cancels. The final count of 2 shows that
                       // reading stops asking after a refusal.
                       return ++calls < 2 && done > 0;
                   });
    QVERIFY(!sheets.ok());
    QCOMPARE(sheets.error(), QString("已取消"));
    QCOMPARE(calls, 2);
}

// Runs the tests with a QCoreApplication, so no display or platform plugin is needed.
QTEST_GUILESS_MAIN(tst_XlsxReader)
#include "tst_xlsxreader.moc"
