/*
 * Shows and maintains reference data through the business service, keeping no copy of its own
 * beyond the cell texts of its tables. The constructor builds a page per kind and the price page
 * but requests no rows, so reload() has to follow. Parameters become XML in paramsOf(), call()
 * sends them, answerRows() splits a list's answer into rows and fill() writes these to the table.
 * Changing, removing and correcting read the current row back from its cells and reload the page
 * once the service accepts. Table columns and column lists are matched by position and must keep
 * the same order.
 */
#include "maintenancewindow.h"

#include "host/backend/referencekinds.h"
#include "platform/core/business.h"
#include "platform/core/msgbox.h"
#include "platform/core/xmlescape.h"
#include "referenceload.h"
#include "referenceworkbook.h"

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>
#include <QXmlStreamReader>

namespace {

const QString Caption = QStringLiteral("系统维护");

struct PriceColumn
{
    const char *name;
    const char *caption;
};
// The order counts: correctPrice() addresses cells by position, 0 for l_ztbh, 1 for l_zqnm, 4 for
// d_hqrq and 5 for en_spj. A column inserted among these shifts the numbers and would send wrong
// values to the service.
const PriceColumn PriceColumns[]
    = {{"l_ztbh", "账套编号"},   {"l_zqnm", "证券内码"}, {"vc_zqdm", "证券代码"},
       {"vc_zqjc", "证券简称"},  {"d_hqrq", "行情日期"}, {"en_spj", "估值价格"},
       {"l_tavrel", "来源记录"}, {"vc_user", "维护人"},  {"d_time", "维护时间"}};

using Row = QHash<QString, QString>;

/** The rows of a record-set answer, attribute texts by field name. */
QList<Row> answerRows(const QVariant &result)
{
    QList<Row> rows;
    QXmlStreamReader xml(result.toByteArray());
    // atEnd() is also true after an XML error, so an empty answer gives no rows and a broken one
    // gives those read before the break.
    while (!xml.atEnd()) {
        if (xml.readNext() == QXmlStreamReader::StartElement
            && xml.qualifiedName() == QLatin1String("z:row")) {
            Row row;
            // Lower-case keys make the lookup independent of the spelling in the answer: L_ZTBH
            // and l_ztbh both land under l_ztbh. The column names looked up must therefore be
            // lower case. An attribute left out of the answer shows as an empty cell.
            for (const QXmlStreamAttribute &a : xml.attributes())
                row.insert(a.qualifiedName().toString().toLower(), a.value().toString());
            rows.append(row);
        }
    }
    return rows;
}

/** A call of the service; false with the service's message shown when it refuses. */
bool call(const QString &method, const QString &params, QVariant &result, const QString &caption)
{
    QString message;
    // Only a negative return counts as a refusal; 0 and positive values pass. The message has been
    // shown by the time false is returned, so callers just stop.
    if (BussinessMethod(method, params, result, message) < 0) {
        pzMsgBox(message, caption, MsgBox::IconWarning);
        return false;
    }
    return true;
}

QString paramsOf(const QList<std::pair<QString, QString>> &values)
{
    QString xml = QStringLiteral("<Params>");
    // Names go in unescaped and have to be valid element names. Name and value share one arg()
    // call, so a value that itself contains %1 is not substituted again.
    for (const auto &[name, value] : values)
        xml += QStringLiteral("<%1>%2</%1>").arg(name, xmlAttributeEscaped(value));
    return xml + QStringLiteral("</Params>");
}

/** A cell as the page shows it: dates without their time. */
QString shown(const QString &field, const QString &text)
{
    // In a d_ field 2024-03-01T00:00:00 becomes 2024-03-01, while 2024-03-01T09:30:00 keeps its
    // time. The shortened text is also what the forms send back, because they read it from the
    // cell.
    if (field.startsWith(QLatin1String("d_")) && text.endsWith(QLatin1String("T00:00:00")))
        return text.left(10);
    return text;
}

QTableWidget *newTable(const QStringList &headers)
{
    auto *table = new QTableWidget(0, int(headers.size()));
    table->setHorizontalHeaderLabels(headers);
    // Typing into cells is switched off, so a change has to go through a form and the service.
    // Selecting single whole rows suits the commands, which act on currentRow() alone.
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->verticalHeader()->setVisible(false);
    table->horizontalHeader()->setStretchLastSection(true);
    table->setAlternatingRowColors(true);
    return table;
}

void fill(QTableWidget *table, const QList<Row> &rows, const QStringList &fields)
{
    // Going through 0 rows discards the old items and the current row, so no stale selection
    // survives to point at a different record.
    table->setRowCount(0);
    table->setRowCount(int(rows.size()));
    for (int r = 0; r < rows.size(); ++r) {
        for (int c = 0; c < fields.size(); ++c) {
            const QString &f = fields.at(c);
            table->setItem(r, c, new QTableWidgetItem(shown(f, rows.at(r).value(f))));
        }
    }
    table->resizeColumnsToContents();
}

QString captionOf(const refdata::Kind &kind, const char *field)
{
    for (const refdata::Column &c : kind.columns) {
        if (std::string_view(c.name) == field)
            return QString::fromUtf8(c.caption);
    }
    return QString::fromLatin1(field);
}

/** What the columns of a kind mean, under its form. */
QString hintOf(const refdata::Kind &kind)
{
    const std::string_view name = kind.name;
    if (name == "users")
        return QStringLiteral("角色 admin 为系统管理员；启用 1 可以登录，0 停用。");
    if (name == "account_sets")
        return QStringLiteral("账套类型：1 账套、2 子账套（在账套下）、3 管理账套（在顶层）；"
                              "上级账套 0 为顶层。");
    if (name == "securities")
        return QStringLiteral("市场：1 上海、2 深圳、3 银行间；证券类别：1 基金、2 债券、3 股票。");
    if (name == "grants")
        return QStringLiteral("权限为 1 修改、2 删除、4 复核、8 确认之和；0 只能查看。");
    if (name == "quote_reminders")
        return QStringLiteral("净值类型 2 为虚拟净值。");
    // Reached by every kind not named above, so a newly added kind shows this text until it gets a
    // branch of its own.
    return QStringLiteral("账套编号 0 为全系统；FHSZ_XNJZSJWHSFFH 为 1 时修改须复核。");
}

} // namespace

// Unlike call(), a refusal here shows no message and simply counts as no; only the exact text 1
// means yes.
bool currentUserIsAdministrator()
{
    QVariant result;
    QString message;
    return BussinessMethod(QStringLiteral("Sys_IsAdministrator"), {}, result, message) >= 0
           && result.toString() == u"1";
}

MaintenanceWindow::MaintenanceWindow(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(Caption);
    setObjectName(QStringLiteral("MaintenanceWindow"));
    auto *layout = new QVBoxLayout(this);
    m_tabs = new QTabWidget;
    // kindPage() keeps the address of kind, so the list behind kinds() has to outlive the window.
    for (const refdata::Kind &kind : refdata::kinds())
        m_tabs->addTab(kindPage(kind), kind.captionText());
    // Must stay the last page added, because correctPrice() finds it with m_pages.last().
    m_tabs->addTab(pricePage(), QStringLiteral("估值价格"));
    layout->addWidget(m_tabs);
    auto *bottom = new QHBoxLayout;
    auto *load = new QPushButton(QStringLiteral("从文件导入..."));
    load->setToolTip(QStringLiteral("从 .xlsx 或 CSV 参考数据工作簿导入（每类一个工作表，表头与"
                                    "本窗口相同），先预览和检查，全部通过才保存"));
    connect(load, &QPushButton::clicked, this, &MaintenanceWindow::chooseWorkbook);
    bottom->addWidget(load);
    bottom->addStretch();
    auto *close = new QPushButton(QStringLiteral("关闭"));
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    bottom->addWidget(close);
    layout->addLayout(bottom);
    resize(960, 560);
}

QWidget *MaintenanceWindow::kindPage(const refdata::Kind &kind)
{
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    QStringList headers;
    for (const refdata::Column &c : kind.columns)
        headers << QString::fromUtf8(c.caption);
    Page p{&kind, newTable(headers)};
    p.table->setObjectName(QLatin1String(kind.name));
    // reload() walks through this list. The lambdas below copy p, since a reference to this local
    // would dangle once the method returns.
    m_pages.append(p);
    layout->addWidget(p.table);
    auto *buttons = new QHBoxLayout;
    auto addButton = [&](const QString &text, auto slot) {
        auto *b = new QPushButton(text);
        connect(b, &QPushButton::clicked, this, slot);
        buttons->addWidget(b);
    };
    addButton(QStringLiteral("新增"), [this, p] { editRow(p, true); });
    addButton(QStringLiteral("修改"), [this, p] { editRow(p, false); });
    if (kind.deletable)
        addButton(QStringLiteral("删除"), [this, p] { removeRow(p); });
    addButton(QStringLiteral("刷新"), [this, p] { reloadPage(p); });
    buttons->addStretch();
    buttons->addWidget(new QLabel(hintOf(kind)));
    layout->addLayout(buttons);
    connect(p.table, &QTableWidget::cellDoubleClicked, this, [this, p] { editRow(p, false); });
    return page;
}

QWidget *MaintenanceWindow::pricePage()
{
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    auto *filters = new QHBoxLayout;
    // reloadPage() reads both filters at each price request, so they also apply when all pages are
    // reloaded. Empty filters are sent as empty texts.
    m_priceAccountSet = new QLineEdit;
    m_priceAccountSet->setPlaceholderText(QStringLiteral("全部"));
    m_priceFrom = new QLineEdit;
    m_priceFrom->setPlaceholderText(QStringLiteral("yyyy-MM-dd"));
    filters->addWidget(new QLabel(QStringLiteral("账套编号")));
    filters->addWidget(m_priceAccountSet);
    filters->addWidget(new QLabel(QStringLiteral("行情日期自")));
    filters->addWidget(m_priceFrom);
    QStringList headers;
    for (const PriceColumn &c : PriceColumns)
        headers << QString::fromUtf8(c.caption);
    // The null kind is how reloadPage() tells this page from the others. editRow() and removeRow()
    // dereference kind and must not be connected to it.
    Page p{nullptr, newTable(headers)};
    p.table->setObjectName(QStringLiteral("valuation_prices"));
    m_pages.append(p);
    auto *refresh = new QPushButton(QStringLiteral("刷新"));
    connect(refresh, &QPushButton::clicked, this, [this, p] { reloadPage(p); });
    filters->addWidget(refresh);
    auto *correct = new QPushButton(QStringLiteral("更正..."));
    connect(correct, &QPushButton::clicked, this, &MaintenanceWindow::correctPrice);
    filters->addWidget(correct);
    filters->addStretch();
    layout->addLayout(filters);
    layout->addWidget(p.table);
    return page;
}

bool MaintenanceWindow::reload()
{
    for (const Page &p : m_pages) {
        // The first refusal ends the round: the pages before it are fresh, while it and the ones
        // after it keep their previous rows.
        if (!reloadPage(p))
            return false;
    }
    return true;
}

void MaintenanceWindow::showPage(const QString &caption)
{
    // An unknown caption leaves the current page in front. The loop runs on after a match, so
    // among equal captions the last tab wins.
    for (int i = 0; i < m_tabs->count(); ++i) {
        if (m_tabs->tabText(i) == caption)
            m_tabs->setCurrentIndex(i);
    }
}

bool MaintenanceWindow::reloadPage(const Page &page)
{
    // The field names are collected in the order of the table's columns. The table is touched only
    // after the service has answered, so a refusal leaves the old rows visible.
    QVariant result;
    QStringList fields;
    if (page.kind) {
        for (const refdata::Column &c : page.kind->columns)
            fields << QLatin1String(c.name);
        if (!call(QLatin1String(page.kind->listMethod), {}, result, Caption))
            return false;
    } else {
        for (const PriceColumn &c : PriceColumns)
            fields << QLatin1String(c.name);
        const QString params = paramsOf({{QStringLiteral("l_ztbh"), m_priceAccountSet->text()},
                                         {QStringLiteral("begindate"), m_priceFrom->text()}});
        if (!call(QStringLiteral("Sys_PriceList"), params, result, Caption))
            return false;
    }
    fill(page.table, answerRows(result), fields);
    return true;
}

void MaintenanceWindow::editRow(const Page &page, bool adding)
{
    const refdata::Kind &kind = *page.kind;
    const int row = page.table->currentRow();
    // currentRow() is -1 when no cell is current. Adding needs no row and ignores a selected one.
    if (!adding && row < 0) {
        pzMsgBox(QStringLiteral("请先选择要修改的行"), Caption, MsgBox::IconInformation);
        return;
    }
    QDialog form(this);
    form.setWindowTitle(QStringLiteral("%1%2").arg(
        adding ? QStringLiteral("新增") : QStringLiteral("修改"), kind.captionText()));
    auto *layout = new QFormLayout(&form);
    QList<QLineEdit *> edits;
    for (int c = 0; c < int(kind.columns.size()); ++c) {
        const refdata::Column &column = kind.columns[size_t(c)];
        auto *edit = new QLineEdit;
        edit->setObjectName(QLatin1String(column.name));
        // When changing, the cell's text is taken even if it is empty, so a stored blank is not
        // replaced by the column's default.
        if (!adding && page.table->item(row, c))
            edit->setText(page.table->item(row, c)->text());
        else if (column.defaultValue)
            edit->setText(QString::fromUtf8(column.defaultValue));
        // A row's key names it: a changed key is a new row, added with 新增.
        edit->setReadOnly(!adding && column.key);
        // The star only marks the field. An empty required field is still sent, and the service's
        // answer decides.
        layout->addRow(QString::fromUtf8(column.caption) + (column.required ? u" *"_qs : QString()),
                       edit);
        // edits[c] belongs to kind.columns[c]; the save below pairs value and field name by that
        // index.
        edits << edit;
    }
    layout->addRow(new QLabel(hintOf(kind)));
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    layout->addRow(buttons);
    connect(buttons, &QDialogButtonBox::rejected, &form, &QDialog::reject);
    // Capturing by reference works because exec() returns only after the form is closed. A refusal
    // leaves the form open with its entries, so the user can correct them and press OK again.
    connect(buttons, &QDialogButtonBox::accepted, &form, [&] {
        QList<std::pair<QString, QString>> values;
        for (int c = 0; c < edits.size(); ++c)
            values.append({QLatin1String(kind.columns[size_t(c)].name), edits[c]->text()});
        QVariant result;
        if (call(QLatin1String(kind.saveMethod), paramsOf(values), result, form.windowTitle()))
            form.accept();
    });
    // Reading the page again shows what the service stored, which need not be the text as typed.
    if (form.exec() == QDialog::Accepted)
        reloadPage(page);
}

void MaintenanceWindow::removeRow(const Page &page)
{
    const refdata::Kind &kind = *page.kind;
    const int row = page.table->currentRow();
    if (row < 0) {
        pzMsgBox(QStringLiteral("请先选择要删除的行"), Caption, MsgBox::IconInformation);
        return;
    }
    // One loop collects both the key values for the request and their captions for the question,
    // so the user confirms the same key that is sent. A caption 账套编号 with the cell 2 reads as 账套编号
    // 2.
    QList<std::pair<QString, QString>> values;
    QStringList key;
    for (int c = 0; c < int(kind.columns.size()); ++c) {
        const refdata::Column &column = kind.columns[size_t(c)];
        if (!column.key)
            continue;
        const QString text
            = page.table->item(row, c) ? page.table->item(row, c)->text() : QString();
        values.append({QLatin1String(column.name), text});
        key << QStringLiteral("%1 %2").arg(QString::fromUtf8(column.caption), text);
    }
    if (pzMsgBox(QStringLiteral("删除%1（%2）？").arg(kind.captionText(), key.join(u'，')), Caption,
                 MsgBox::AskOkCancel)
        != MsgBox::IdOk)
        return;
    // Removal uses the same service method as saving; l_delete with 1 is what sets it apart.
    // Columns outside the key are not sent.
    values.append({QStringLiteral("l_delete"), QStringLiteral("1")});
    QVariant result;
    if (call(QLatin1String(kind.saveMethod), paramsOf(values), result, Caption))
        reloadPage(page);
}

void MaintenanceWindow::correctPrice()
{
    // The reference stays valid while the form is open, because m_pages grows only during
    // construction.
    const Page &page = m_pages.last();
    const int row = page.table->currentRow();
    if (row < 0) {
        pzMsgBox(QStringLiteral("请先选择要更正的估值价格"), Caption, MsgBox::IconInformation);
        return;
    }
    auto cell = [&](int c) {
        return page.table->item(row, c) ? page.table->item(row, c)->text() : QString();
    };
    QDialog form(this);
    form.setWindowTitle(QStringLiteral("更正估值价格"));
    auto *layout = new QFormLayout(&form);
    // The user sees the security's code and short name from cells 2 and 3, whereas the request
    // identifies it by cell 1.
    layout->addRow(
        QStringLiteral("账套、证券、日期"),
        new QLabel(QStringLiteral("%1，%2 %3，%4").arg(cell(0), cell(2), cell(3), cell(4))));
    layout->addRow(QStringLiteral("现价"), new QLabel(cell(5)));
    // The text goes to the service as typed; it is neither parsed nor compared with the old price
    // here.
    auto *price = new QLineEdit(cell(5));
    price->setObjectName(QStringLiteral("en_spj"));
    layout->addRow(QStringLiteral("更正为 *"), price);
    auto *reason = new QLineEdit;
    reason->setObjectName(QStringLiteral("vc_reason"));
    layout->addRow(QStringLiteral("原因 *"), reason);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    layout->addRow(buttons);
    connect(buttons, &QDialogButtonBox::rejected, &form, &QDialog::reject);
    // Account set, security and date from the row identify the price to correct. The form closes
    // only when the service accepts, so a refusal keeps the typed price and reason.
    connect(buttons, &QDialogButtonBox::accepted, &form, [&] {
        QVariant result;
        if (call(QStringLiteral("Sys_PriceCorrect"),
                 paramsOf({{QStringLiteral("l_ztbh"), cell(0)},
                           {QStringLiteral("l_zqnm"), cell(1)},
                           {QStringLiteral("d_hqrq"), cell(4)},
                           {QStringLiteral("en_spj"), price->text()},
                           {QStringLiteral("vc_reason"), reason->text()}}),
                 result, form.windowTitle()))
            form.accept();
    });
    if (form.exec() == QDialog::Accepted)
        reloadPage(page);
}

void MaintenanceWindow::chooseWorkbook()
{
    const QString path = QFileDialog::getOpenFileName(
        this, QStringLiteral("参考数据工作簿"), {},
        QStringLiteral("参考数据 (*.xlsx *.csv *.txt);;所有文件 (*)"));
    if (!path.isEmpty())
        loadWorkbook(path);
}

// NOLINTNEXTLINE(readability-function-size): the preview's widgets, then the load on OK
void MaintenanceWindow::loadWorkbook(const QString &path)
{
    const Result<ReferenceWorkbook> book = readReferenceWorkbook(path);
    if (!book) {
        pzMsgBox(book.error(), Caption, MsgBox::IconWarning);
        return;
    }
    // The pointer is dereferenced without a test, so a service has to be registered before a
    // workbook is loaded.
    IBusinessService *service = BusinessService();
    // With true as the last argument the rows are only checked; the same rows are passed again
    // with false once the user agrees. A failed check does not return early, since the preview is
    // where its reasons appear.
    const Result<QString> check = loadReference(*service, book.value().rows, true);

    // The preview: every sheet's rows as read, and what the service's check says of them.
    QDialog preview(this);
    preview.setObjectName(QStringLiteral("ReferencePreview"));
    preview.setWindowTitle(QStringLiteral("导入参考数据：%1").arg(QFileInfo(path).fileName()));
    auto *layout = new QVBoxLayout(&preview);
    auto *sheets = new QTabWidget;
    for (const refdata::Kind &kind : refdata::kinds()) {
        // A kind the workbook has no rows for yields an empty array and gets no tab.
        const QJsonArray rows = book.value().rows.value(QLatin1String(kind.name)).toArray();
        if (rows.isEmpty())
            continue;
        // The preview has one column more than the kind's own page: l_line, which comes from the
        // workbook's rows and not from kind.columns.
        QStringList headers{QStringLiteral("行")}, fields{QStringLiteral("l_line")};
        for (const refdata::Column &c : kind.columns) {
            headers << QString::fromUtf8(c.caption);
            fields << QLatin1String(c.name);
        }
        QList<Row> shownRows;
        for (const QJsonValue &v : rows) {
            Row r;
            const QJsonObject o = v.toObject();
            // toString() returns an empty text for a JSON number, so numbers are converted
            // separately: a line number 12 becomes the text 12.
            for (const QString &f : fields)
                r.insert(f, o.value(f).isDouble() ? QString::number(o.value(f).toInt())
                                                  : o.value(f).toString());
            shownRows << r;
        }
        QTableWidget *table = newTable(headers);
        fill(table, shownRows, fields);
        sheets->addTab(table, QStringLiteral("%1（%2）").arg(kind.captionText()).arg(rows.size()));
    }
    layout->addWidget(sheets, 3);
    auto *verdict = new QPlainTextEdit;
    verdict->setObjectName(QStringLiteral("verdict"));
    verdict->setReadOnly(true);
    QString text = check ? QStringLiteral("检查通过，导入后：\n") + check.value()
                         : QStringLiteral("检查未通过，不能导入：\n") + check.error();
    // Notes from reading the file are appended whether or not the check passed.
    if (!book.value().notes.isEmpty())
        text += QStringLiteral("\n\n") + book.value().notes.join(u'\n');
    verdict->setPlainText(text);
    layout->addWidget(verdict, 1);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Cancel);
    QPushButton *load = buttons->addButton(QStringLiteral("导入"), QDialogButtonBox::AcceptRole);
    // After a failed check the button stays disabled, so the dialog can only be cancelled and the
    // load below is not reached.
    load->setEnabled(bool(check));
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::rejected, &preview, &QDialog::reject);
    connect(buttons, &QDialogButtonBox::accepted, &preview, &QDialog::accept);
    preview.resize(900, 520);
    if (preview.exec() != QDialog::Accepted)
        return;
    // The load is a separate call made after the user has spent time in the preview, so it can
    // still fail although the check passed; its result is tested again.
    const Result<QString> loaded = loadReference(*service, book.value().rows, false);
    if (!loaded) {
        pzMsgBox(loaded.error(), Caption, MsgBox::IconWarning);
        return;
    }
    pzMsgBox(QStringLiteral("参考数据已导入：\n") + loaded.value(), Caption,
             MsgBox::IconInformation);
    // A workbook can hold rows of several kinds, so all pages are read again and not just the one
    // in front.
    reload();
}
