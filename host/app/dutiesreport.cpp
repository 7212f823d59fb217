/*
 * Fetches the report of verified changes from a business service and renders it as text lines or
 * as a two-sheet workbook. readSodReport sends the period and account sets as an XML parameter
 * text, reads the answered record set and copies its fields into plain rows. Both renderings work
 * from those rows alone, so they need no service and agree on which verifications were made by one
 * of the makers.
 */
#include "dutiesreport.h"

#include "platform/core/business.h"
#include "platform/core/xmlrecordset.h"

#include <QFile>

#include <xlsxwriter.h>

namespace {

// Every kind other than "tavrel" gets the second label, an empty or unknown one included.
QString kindName(const QString &kind)
{
    return kind == QLatin1String("tavrel") ? QStringLiteral("虚拟净值")
                                           : QStringLiteral("外部交易");
}

QString params(const QString &from, const QString &to, const QString &accountSets)
{
    // The ampersand goes first: "a<b" becomes "a&lt;b", while replacing it last would turn that
    // into "a&amp;lt;b".
    auto escaped = [](QString text) {
        return text.replace(u'&', QLatin1String("&amp;"))
            .replace(u'<', QLatin1String("&lt;"))
            .replace(u'>', QLatin1String("&gt;"));
    };
    // One arg call with three texts fills the places in a single pass, so a "%2" inside a value is
    // not taken for a place to fill.
    return QStringLiteral("<Params><begindate>%1</begindate><enddate>%2</enddate>"
                          "<FundID>%3</FundID></Params>")
        .arg(escaped(from), escaped(to), escaped(accountSets));
}

} // namespace

qsizetype SodReport::verifiedByMaker() const
{
    return std::count_if(rows.begin(), rows.end(),
                         [](const SodReportRow &r) { return r.verifiedByMaker; });
}

QStringList SodReport::lines() const
{
    QStringList out;
    out << QStringLiteral("复核时间\t类别\t记录编号\t账套\t复核操作\t复核人\t制单人");
    for (const SodReportRow &r : rows) {
        // The last place brings its own tab, so an ordinary row has seven columns as in the
        // heading and a flagged one has an eighth.
        out << QStringLiteral("%1\t%2\t%3\t%4\t%5\t%6\t%7%8")
                   .arg(r.verifiedAt, kindName(r.kind), QString::number(r.record), r.accountSet,
                        r.action, r.checker, r.makers,
                        r.verifiedByMaker ? QStringLiteral("\t本人复核") : QString());
    }
    out << QStringLiteral("%1 to %2: %3 verified changes, %4 verified by one of their makers")
               .arg(from, to)
               .arg(rows.size())
               .arg(verifiedByMaker());
    // The flagged rows come again after the count, now with the kind as stored and the log entry
    // number, by which the verification can be found in the log.
    for (const SodReportRow &r : rows) {
        if (r.verifiedByMaker) {
            out << QStringLiteral("verified by one of its makers: %1 record %2 (account set %3), "
                                  "made by %4, verified by %5 at %6 (log entry %7)")
                       .arg(r.kind, QString::number(r.record), r.accountSet, r.makers, r.checker,
                            r.verifiedAt, QString::number(r.logEntry));
        }
    }
    return out;
}

Result<SodReport> readSodReport(IBusinessService &service, const QString &from, const QString &to,
                                const QString &accountSets)
{
    QVariant result;
    QString message;
    // A negative return means failure, and the service's message is passed on as the error.
    if (service.Call(QStringLiteral("Sys_SodReport"), params(from, to, accountSets), result,
                     message)
        < 0)
        return Result<SodReport>::failure(message);
    TRecordsetPtr rows;
    QString error;
    if (!XmlToRecordSet(result.toString(), rows, error))
        return Result<SodReport>::failure(error);
    SodReport report;
    report.from = from;
    report.to = to;
    for (rows->moveFirst(); !rows->eof(); rows->moveNext()) {
        SodReportRow r;
        // Numbers are read through their text; one that does not parse becomes 0 instead of
        // failing the report.
        r.logEntry = rows->value(u"l_id").toString().toLongLong();
        r.kind = rows->value(u"vc_kind").toString();
        r.record = rows->value(u"l_record").toString().toLongLong();
        r.accountSet = rows->value(u"l_ztbh").toString();
        // Nineteen characters reach to the seconds: "2026-12-21T09:30:15.250" becomes "2026-12-21
        // 09:30:15".
        r.verifiedAt = rows->value(u"d_fhsj").toString().left(19).replace(u'T', u' ');
        r.action = rows->value(u"vc_action").toString();
        r.checker = rows->value(u"vc_fhr").toString();
        r.makers = rows->value(u"vc_zdr").toString();
        r.verifiedByMaker = rows->value(u"l_wg").toString() == QLatin1String("1");
        report.rows.append(r);
    }
    return report;
}

Result<void> writeSodReportXlsx(const SodReport &report, const QString &file)
{
    // The file is made with owner-only rights before any content exists. The rights given to open
    // apply to a new file, so setPermissions covers one that was already there. The inner block
    // closes the file before the workbook library writes to the same path.
    constexpr QFileDevice::Permissions OwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    {
        QFile made(file);
        if (!made.open(QIODevice::WriteOnly, OwnerOnly) || !made.setPermissions(OwnerOnly))
            return Result<void>::failure(
                QStringLiteral("无法写入 %1：%2").arg(file, made.errorString()));
    }
    lxw_workbook *book = workbook_new(QFile::encodeName(file).constData());
    if (!book)
        return Result<void>::failure(QStringLiteral("无法写入 %1").arg(file));
    const QStringList titles{QStringLiteral("复核时间"), QStringLiteral("类别"),
                             QStringLiteral("记录编号"), QStringLiteral("账套"),
                             QStringLiteral("复核操作"), QStringLiteral("复核人"),
                             QStringLiteral("制单人"),   QStringLiteral("本人复核")};
    lxw_format *bold = workbook_add_format(book);
    format_set_bold(bold);
    // The first pass writes every row, the second only those verified by a maker; both sheets get
    // the same headings and columns.
    for (const bool onlyByMaker : {false, true}) {
        const QByteArray name = onlyByMaker ? QStringLiteral("本人复核").toUtf8()
                                            : QStringLiteral("复核记录").toUtf8();
        lxw_worksheet *sheet = workbook_add_worksheet(book, name.constData());
        const QByteArray period = QStringLiteral("%1 至 %2").arg(report.from, report.to).toUtf8();
        worksheet_write_string(sheet, 0, 0, period.constData(), bold);
        for (int c = 0; c < titles.size(); ++c) {
            worksheet_write_string(sheet, 1, lxw_col_t(c), titles[c].toUtf8().constData(), bold);
            worksheet_set_column(sheet, lxw_col_t(c), lxw_col_t(c), c == 0 ? 20 : 12, nullptr);
        }
        // Rows count from 0: the period is in row 0, the headings in row 1. The counter moves on
        // only for written rows, so the filtered sheet has no gaps.
        lxw_row_t row = 2;
        for (const SodReportRow &r : report.rows) {
            if (onlyByMaker && !r.verifiedByMaker)
                continue;
            // The record number's cell is left empty to keep the columns in step with the titles;
            // the loop writes it as a number, which a double holds exactly up to 2^53.
            const QStringList cells{
                r.verifiedAt, kindName(r.kind),
                QString(),    r.accountSet,
                r.action,     r.checker,
                r.makers,     r.verifiedByMaker ? QStringLiteral("是") : QString()};
            for (int c = 0; c < cells.size(); ++c) {
                if (c == 2)
                    worksheet_write_number(sheet, row, 2, double(r.record), nullptr);
                else
                    worksheet_write_string(sheet, row, lxw_col_t(c), cells[c].toUtf8().constData(),
                                           nullptr);
            }
            ++row;
        }
    }
    // The library assembles and writes the file here, so a full disk or an unwritable path shows
    // up at this call. It also frees the workbook, which must not be used afterwards.
    if (workbook_close(book) != LXW_NO_ERROR)
        return Result<void>::failure(QStringLiteral("无法写入 %1").arg(file));
    return success();
}
