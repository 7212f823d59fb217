// The import dialog: files, layout, preview and the import itself. The rules of reading and
// judging rows are import/core's; this file keeps the dialog's state (the files read, the part
// of each sheet with its mapping) and turns it into the preview and the import commands.

#include "timportdialog.h"

#include "framework/core/recordexecutor.h"
#include "importpreviewmodel.h"
#include "platform/core/msgbox.h"

#include <QApplication>
#include <QComboBox>
#include <QCompleter>
#include <QDialogButtonBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QMimeData>
#include <QProgressDialog>
#include <QPushButton>
#include <QSpinBox>
#include <QSplitter>
#include <QTableView>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

namespace {

/** Columns of a sheet the layout lists; a wider sheet maps its first ones. */
constexpr int MaxMappedColumns = 200;

// The first entry of each field box. Its data is an empty field name, which MapColumn takes as
// leaving the column out.
const QString NotImported = QStringLiteral("（不导入）");

// The row value holding the date of a record. rebuildPreview reads it to find the span of days for
// which stored records are needed.
QString dateField(TImportKind kind)
{
    return kind == TImportKind::Tavrel ? QStringLiteral("d_hqrq") : QStringLiteral("d_qrrq");
}

/** The progress of a long read or preparation, shown from its first step on. */
class Progress
{
public:
    // Creates no window yet; step does that when it is needed. A cancelAsked function takes the
    // window's place completely: it is asked at each step and no dialog appears.
    Progress(QWidget *parent, QString text, std::function<bool(int, int)> cancelAsked)
        : m_parent(parent), m_text(std::move(text)), m_cancelAsked(std::move(cancelAsked))
    {}

    /** False when the user cancelled. A work done at its first step (a short file) shows
        nothing. */
    bool step(qint64 done, qint64 total)
    {
        // The function takes int, so larger counts, such as the bytes of a huge file, are held at
        // INT_MAX. It answers whether to cancel, step whether to go on, hence the negation.
        if (m_cancelAsked)
            return !m_cancelAsked(int(std::min<qint64>(done, INT_MAX)),
                                  int(std::min<qint64>(total, INT_MAX)));
        if (!m_dialog && done >= total)
            return true;
        if (!m_dialog) {
            m_dialog = std::make_unique<QProgressDialog>(m_text, QStringLiteral("取消"), 0, 1000,
                                                         m_parent);
            m_dialog->setObjectName(QStringLiteral("ImportProgress"));
            m_dialog->setWindowTitle(QStringLiteral("导入"));
            m_dialog->setWindowModality(Qt::WindowModal);
            // Shown at once, without Qt's usual wait. Closing and resetting by itself are off,
            // because the dialog must stay up at its maximum for waitFor to change its text.
            m_dialog->setMinimumDuration(0);
            m_dialog->setAutoClose(false);
            m_dialog->setAutoReset(false);
        }
        // Progress is scaled to 1000 steps: 500 of 2000 gives 250. A total of 0 shows 0 instead of
        // dividing by it.
        m_dialog->setValue(total > 0 ? int(done * 1000 / total) : 0);
        // The work runs in the user interface's thread, so a click on cancel is only noticed if
        // events are handled here.
        QCoreApplication::processEvents();
        return !m_dialog->wasCanceled();
    }

    /** From here on nothing can be cancelled: the text says what the user waits for. */
    void waitFor(const QString &text)
    {
        // If no window was opened there is nothing to change, and none is opened now.
        if (!m_dialog)
            return;
        m_dialog->setCancelButton(nullptr);
        m_dialog->setLabelText(text);
        QCoreApplication::processEvents();
    }

private:
    QWidget *m_parent;
    QString m_text;
    std::function<bool(int, int)> m_cancelAsked;
    // Made by the first step that finds work left, and gone with this object, so the window lasts
    // as long as the scope that owns the Progress.
    std::unique_ptr<QProgressDialog> m_dialog;
};

/** The account set and security an external fund goes to, chosen in a small dialog. */
std::optional<std::pair<qint64, qint64>> chooseResolution(QWidget *parent, const QString &fund,
                                                          const QList<TImportChoice> &sets,
                                                          const QList<TImportChoice> &securities)
{
    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("ResolveDialog"));
    dialog.setWindowTitle(QStringLiteral("指定账套和证券"));
    auto *form = new QFormLayout;
    // The fund is account, tab, code in one string; the two sections show its parts.
    form->addRow(QStringLiteral("外部基金账号："), new QLabel(fund.section(u'\t', 0, 0)));
    form->addRow(QStringLiteral("外部基金代码："), new QLabel(fund.section(u'\t', 1, 1)));
    auto *set = new QComboBox;
    set->setObjectName(QStringLiteral("cbResolveZtbh"));
    // The id travels as the item's data, the text is only for reading.
    for (const TImportChoice &c : sets)
        set->addItem(c.code + u' ' + c.name, c.id);
    auto *security = new QComboBox;
    security->setObjectName(QStringLiteral("cbResolveZqdm"));
    // Editable so that the user can type to search; this must come before completer() is used
    // below, as a box that isn't editable has none. NoInsert keeps typed text from becoming an
    // item without an id.
    security->setEditable(true);
    security->setInsertPolicy(QComboBox::NoInsert);
    for (const TImportChoice &c : securities)
        security->addItem(c.code + u' ' + c.name, c.id);
    // Matches anywhere in the text, so part of a name finds a security as well as the start of its
    // code.
    security->completer()->setFilterMode(Qt::MatchContains);
    security->completer()->setCompletionMode(QCompleter::PopupCompletion);
    form->addRow(QStringLiteral("账套："), set);
    form->addRow(QStringLiteral("证券："), security);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("确定"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("取消"));
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    auto *layout = new QVBoxLayout(&dialog);
    layout->addLayout(form);
    layout->addWidget(buttons);
    // Typed text need not move the box's current index, so the security is looked up by its text,
    // and text that is no item's gives no choice. An empty list of account sets, with index -1,
    // gives none either.
    if (dialog.exec() != QDialog::Accepted || set->currentIndex() < 0
        || security->findText(security->currentText()) < 0)
        return std::nullopt;
    return std::pair{set->currentData().toLongLong(),
                     security->itemData(security->findText(security->currentText())).toLongLong()};
}

} // namespace

// One file of the list. Its place in m_files is also its row in the list widget and the number
// parts refer to it by, so the three must change together.
struct TImportDialog::LoadedFile
{
    QString path;
    TImportFile file;
    /** Per source: the rows of it stored before (importedLineKey). */
    std::vector<QSet<QString>> imported;
    // Decided by the suffix alone when the file is added.
    bool text = false; // a .csv or .txt, read again when the encoding or separator changes
};

// One sheet of one source of one file, with its own layout. It holds places, not pointers, because
// m_files grows and shrinks; whoever removes a file has to renumber the parts behind it.
struct TImportDialog::Part
{
    int file = 0;
    int source = 0;
    int sheet = 0;
    // The header row in here counts from 0, while the spin box shows it from 1. The columns map a
    // sheet column to a field name.
    TColumnMapping mapping;
    QString sender; // the saved mapping it took, or the one saved for it
};

// Only builds the controls. Prepare has to succeed before files are added, since the lookups and
// saved mappings it loads are used as soon as a file gets its parts.
TImportDialog::TImportDialog(TImportKind kind, TRecordKind recordKind, QWidget *parent)
    : QDialog(parent), m_kind(kind), m_recordKind(std::move(recordKind)), m_service(kind)
{
    setObjectName(QStringLiteral("ImportDialog"));
    setWindowTitle(QStringLiteral("导入") + m_recordKind.title);
    setAcceptDrops(true);
    createControls();
    resize(1000, 680);
}

// Defined here because LoadedFile and Part are complete only in this file, and destroying the
// vectors of them needs the full types.
TImportDialog::~TImportDialog() = default;

// NOLINTNEXTLINE(readability-function-size): the dialog's controls, one after another
void TImportDialog::createControls()
{
    // Files and how their text reads.
    m_fileList = new QListWidget;
    m_fileList->setObjectName(QStringLiteral("lbFiles"));
    m_fileList->setMaximumHeight(80);
    auto *add = new QPushButton(QStringLiteral("添加文件..."));
    add->setObjectName(QStringLiteral("btnAddFiles"));
    auto *remove = new QPushButton(QStringLiteral("移除"));
    remove->setObjectName(QStringLiteral("btnRemoveFile"));
    m_encoding = new QComboBox;
    m_encoding->setObjectName(QStringLiteral("cbEncoding"));
    // The data of the items is what readFile passes on; the texts can change without touching the
    // reading.
    m_encoding->addItem(QStringLiteral("自动"), int(TextEncoding::Auto));
    m_encoding->addItem(QStringLiteral("UTF-8"), int(TextEncoding::Utf8));
    m_encoding->addItem(QStringLiteral("GB18030/GBK"), int(TextEncoding::Gb18030));
    m_separator = new QComboBox;
    m_separator->setObjectName(QStringLiteral("cbSeparator"));
    // Empty data leaves the reader's own separator setting as it is.
    m_separator->addItem(QStringLiteral("自动"), QString());
    m_separator->addItem(QStringLiteral("逗号"), QStringLiteral(","));
    m_separator->addItem(QStringLiteral("分号"), QStringLiteral(";"));
    m_separator->addItem(QStringLiteral("制表符"), QStringLiteral("\t"));
    m_detected = new QLabel;
    m_detected->setObjectName(QStringLiteral("lbDetected"));
    auto *fileButtons = new QVBoxLayout;
    fileButtons->addWidget(add);
    fileButtons->addWidget(remove);
    fileButtons->addStretch();
    auto *textRow = new QHBoxLayout;
    textRow->addWidget(new QLabel(QStringLiteral("文本编码：")));
    textRow->addWidget(m_encoding);
    textRow->addWidget(new QLabel(QStringLiteral("分隔符：")));
    textRow->addWidget(m_separator);
    textRow->addWidget(m_detected, 1);
    auto *filesBox = new QGroupBox(QStringLiteral("文件"));
    auto *filesLayout = new QGridLayout(filesBox);
    filesLayout->addWidget(m_fileList, 0, 0);
    filesLayout->addLayout(fileButtons, 0, 1);
    filesLayout->addLayout(textRow, 1, 0, 1, 2);

    // The layout of the part shown.
    m_sheet = new QComboBox;
    m_sheet->setObjectName(QStringLiteral("cbSheet"));
    m_sheet->setMinimumWidth(220);
    m_headerRow = new QSpinBox;
    m_headerRow->setObjectName(QStringLiteral("edtHeaderRow"));
    // One row until a sheet is shown; showMapping then widens the range to the sheet's rows.
    m_headerRow->setRange(1, 1);
    m_order = new QComboBox;
    m_order->setObjectName(QStringLiteral("cbDateOrder"));
    // The data is the order's value, by which showMapping finds the item again.
    m_order->addItem(QStringLiteral("年在前"), int(DayMonthOrder::Unknown));
    m_order->addItem(QStringLiteral("日/月/年"), int(DayMonthOrder::DayFirst));
    m_order->addItem(QStringLiteral("月/日/年"), int(DayMonthOrder::MonthFirst));
    m_source = new QComboBox;
    m_source->setObjectName(QStringLiteral("cbSource"));
    m_source->setEditable(true);
    // Typed names must not become items by themselves: an item's index is used as an index into
    // m_saved, so the box and that list have to keep the same entries in the same order.
    m_source->setInsertPolicy(QComboBox::NoInsert);
    m_source->setMinimumWidth(160);
    m_source->setToolTip(QStringLiteral("发件方：映射按来源保存，表头相同的文件自动套用"));
    auto *save = new QPushButton(QStringLiteral("保存映射"));
    save->setObjectName(QStringLiteral("btnSaveMapping"));
    auto *layoutRow = new QHBoxLayout;
    layoutRow->addWidget(new QLabel(QStringLiteral("工作表：")));
    layoutRow->addWidget(m_sheet);
    layoutRow->addWidget(new QLabel(QStringLiteral("表头行：")));
    layoutRow->addWidget(m_headerRow);
    layoutRow->addWidget(new QLabel(QStringLiteral("日期顺序：")));
    layoutRow->addWidget(m_order);
    layoutRow->addWidget(new QLabel(QStringLiteral("来源：")));
    layoutRow->addWidget(m_source);
    layoutRow->addWidget(save);
    layoutRow->addStretch();
    // One row per column of the sheet. The last cell holds a combo box, which is how the user
    // changes the mapping, so the cells themselves are read-only.
    m_mapping = new QTableWidget(0, 4);
    m_mapping->setObjectName(QStringLiteral("tbMapping"));
    m_mapping->setHorizontalHeaderLabels({QStringLiteral("列"), QStringLiteral("表头"),
                                          QStringLiteral("首行数据"), QStringLiteral("导入到")});
    m_mapping->verticalHeader()->hide();
    m_mapping->horizontalHeader()->setStretchLastSection(true);
    m_mapping->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_mapping->setSelectionMode(QAbstractItemView::NoSelection);
    auto *layoutBox = new QGroupBox(QStringLiteral("格式"));
    auto *layoutLayout = new QVBoxLayout(layoutBox);
    layoutLayout->addLayout(layoutRow);
    layoutLayout->addWidget(m_mapping);

    // The preview.
    m_state = new QComboBox;
    m_state->setObjectName(QStringLiteral("cbState"));
    // -1 is no state; the handler below turns it into no filter.
    m_state->addItem(QStringLiteral("全部"), -1);
    for (TImportRowState s : {TImportRowState::Ready, TImportRowState::Error,
                              TImportRowState::Duplicate, TImportRowState::AlreadyImported})
        m_state->addItem(importStateText(s), int(s));
    m_resolve = new QPushButton(QStringLiteral("指定账套和证券..."));
    m_resolve->setObjectName(QStringLiteral("btnResolve"));
    m_resolve->setToolTip(
        QStringLiteral("为当前行的外部基金账号和代码指定账套和证券，以后自动使用"));
    auto *exportButton = new QPushButton(QStringLiteral("导出预览..."));
    exportButton->setObjectName(QStringLiteral("btnExportPreview"));
    m_counts = new QLabel;
    m_counts->setObjectName(QStringLiteral("lbCounts"));
    m_model = new TImportPreviewModel(m_kind, this);
    m_preview = new QTableView;
    m_preview->setObjectName(QStringLiteral("gridPreview"));
    // The view gets its selection model here, and the connection to it further down needs it to
    // exist.
    m_preview->setModel(m_model);
    m_preview->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_preview->setSelectionMode(QAbstractItemView::SingleSelection);
    m_preview->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_preview->verticalHeader()->setDefaultSectionSize(20);
    m_preview->horizontalHeader()->setDefaultSectionSize(96);
    // Widths of the five fixed columns in front of the fields: state, reason, file, sheet and
    // line.
    for (const auto &[column, width] : {std::pair{0, 60}, {1, 240}, {2, 130}, {3, 70}, {4, 50}})
        m_preview->setColumnWidth(column, width);
    auto *previewRow = new QHBoxLayout;
    previewRow->addWidget(new QLabel(QStringLiteral("状态：")));
    previewRow->addWidget(m_state);
    previewRow->addWidget(m_resolve);
    previewRow->addWidget(exportButton);
    previewRow->addWidget(m_counts, 1);
    auto *previewBox = new QGroupBox(QStringLiteral("预览"));
    auto *previewLayout = new QVBoxLayout(previewBox);
    previewLayout->addLayout(previewRow);
    previewLayout->addWidget(m_preview);

    m_import = new QPushButton(QStringLiteral("导入"));
    m_import->setObjectName(QStringLiteral("btnImport"));
    auto *close = new QPushButton(QStringLiteral("关闭"));
    close->setObjectName(QStringLiteral("btnClose"));
    auto *bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(m_import);
    bottom->addWidget(close);

    auto *split = new QSplitter(Qt::Vertical);
    split->addWidget(layoutBox);
    split->addWidget(previewBox);
    split->setStretchFactor(0, 2);
    split->setStretchFactor(1, 3);
    auto *main = new QVBoxLayout(this);
    main->addWidget(filesBox);
    main->addWidget(split, 1);
    main->addLayout(bottom);

    // The signals are connected after the boxes are filled, since adding the first item already
    // changes a box's current index and would start a reread or a filter. A ChooseFiles function,
    // if set, takes the place of the file dialog.
    connect(add, &QPushButton::clicked, this, [this] {
        const QStringList files
            = ChooseFiles ? ChooseFiles(this)
                          : QFileDialog::getOpenFileNames(
                              this, QStringLiteral("选择要导入的文件"), QString(),
                              QStringLiteral("可导入的文件 (*.xlsx *.xls *.csv *.txt *.eml)"));
        AddFiles(files);
    });
    connect(remove, &QPushButton::clicked, this, [this] { removeCurrentFile(); });
    connect(m_encoding, &QComboBox::currentIndexChanged, this, [this] { rereadTextFiles(); });
    connect(m_separator, &QComboBox::currentIndexChanged, this, [this] { rereadTextFiles(); });
    // The index is the part's place in m_parts. ShowPart refills this box itself, and m_showing
    // keeps that from calling it again.
    connect(m_sheet, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (!m_showing)
            ShowPart(index);
    });
    connect(m_headerRow, &QSpinBox::valueChanged, this, [this](int row) {
        if (m_showing || m_current < 0)
            return;
        Part &part = m_parts[size_t(m_current)];
        // The box counts from 1: row 3 on screen is header row 2.
        part.mapping.headerRow = row - 1;
        // Cleared first, because startMapping sets a sender only when a saved mapping fits and
        // otherwise leaves the old one. The columns chosen by hand for the former header row are
        // replaced too.
        part.sender.clear();
        startMapping(part);
        showMapping();
        rebuildPreview();
    });
    connect(m_order, &QComboBox::currentIndexChanged, this, [this] {
        if (m_showing || m_current < 0)
            return;
        // Only the reading of dates changes, not the columns, so the mapping table need not be
        // built again.
        m_parts[size_t(m_current)].mapping.order = DayMonthOrder(m_order->currentData().toInt());
        rebuildPreview();
    });
    // activated comes only from the user's choice, so showMapping can set the text of the box
    // without applying a mapping. The index points into m_saved.
    connect(m_source, &QComboBox::activated, this, [this](int index) {
        if (m_current < 0 || index < 0 || index >= m_saved.size())
            return;
        Part &part = m_parts[size_t(m_current)];
        const TImportSheet &sheet
            = m_files[size_t(part.file)].file.sources[size_t(part.source)].sheets[size_t(
                part.sheet)];
        const TColumnMapping m = mappingFromJson(
            m_saved[index].json, headerTexts(sheet, std::max(0, part.mapping.headerRow)),
            std::max(0, part.mapping.headerRow));
        // No columns means the saved headers aren't those of this row. The part keeps its mapping
        // then.
        if (m.columns.isEmpty()) {
            pzMsgBox(
                QStringLiteral("来源“%1”保存的映射与本表的表头不符").arg(m_saved[index].source),
                QStringLiteral("导入"), MsgBox::IconWarning);
            return;
        }
        part.mapping = m;
        part.sender = m_saved[index].source;
        showMapping();
        rebuildPreview();
    });
    connect(save, &QPushButton::clicked, this, [this] { SaveMapping(); });
    // The filter only changes which rows are seen; Import goes through all rows of the model.
    connect(m_state, &QComboBox::currentIndexChanged, this, [this] {
        const int s = m_state->currentData().toInt();
        m_model->setStateFilter(s < 0 ? std::nullopt
                                      : std::optional<TImportRowState>(TImportRowState(s)));
        updateButtons();
    });
    connect(m_preview->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this] { updateButtons(); });
    // The view keeps its selection model while the model resets.
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] { updateButtons(); });
    connect(m_resolve, &QPushButton::clicked, this, [this] { ResolveCurrentRow(); });
    connect(exportButton, &QPushButton::clicked, this, [this] { ExportPreview(); });
    connect(m_import, &QPushButton::clicked, this, [this] { Import(); });
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    // Sets the buttons for the empty preview, so that neither importing nor resolving is offered
    // yet.
    updateButtons();
}

// Loads the lookups, then the saved mappings. The first failure is shown and ends it with false,
// and RunImportDialog then doesn't open the dialog.
bool TImportDialog::Prepare()
{
    Result<TImportLookups> lookups = m_service.loadLookups();
    if (!lookups) {
        pzMsgBox(lookups.error(), QStringLiteral("导入"), MsgBox::IconWarning);
        return false;
    }
    m_lookups = std::move(lookups).value();
    Result<QList<TSavedMapping>> saved = m_service.savedMappings();
    if (!saved) {
        pzMsgBox(saved.error(), QStringLiteral("导入"), MsgBox::IconWarning);
        return false;
    }
    m_saved = std::move(saved).value();
    m_source->clear();
    for (const TSavedMapping &m : m_saved)
        m_source->addItem(m.source);
    // Adding the first item selects it; -1 takes that back, so no sender seems chosen before a
    // part is shown.
    m_source->setCurrentIndex(-1);
    return true;
}

Result<TImportFile> TImportDialog::readFile(const QString &path)
{
    // The boxes are read at each call, so a reread uses what the user has just chosen. The
    // reader's default separator stays unless one was picked.
    TReadOptions options;
    options.encoding = TextEncoding(m_encoding->currentData().toInt());
    const QString separator = m_separator->currentData().toString();
    if (!separator.isEmpty())
        options.separator = separator.at(0);
    Progress progress(this, QStringLiteral("正在读取 %1...").arg(QFileInfo(path).fileName()),
                      CancelAsked);
    // The function refers to the local progress, which is fine as long as the reader calls it only
    // before it returns. False from step tells the reader that the user cancelled.
    options.progress
        = [&progress](qint64 done, qint64 total) { return progress.step(done, total); };
    return readImportPath(path, options);
}

// Takes each path on its own: one that can't be read or checked is reported and left out, and the
// next one is still tried. The view is refreshed once at the end.
void TImportDialog::AddFiles(const QStringList &paths)
{
    for (const QString &path : paths) {
        const bool known = std::any_of(m_files.begin(), m_files.end(), [&](const LoadedFile &f) {
            // Compared as files, not as text, so another spelling of the same path isn't added
            // twice.
            return QFileInfo(f.path) == QFileInfo(path);
        });
        if (known)
            continue;
        Result<TImportFile> read = readFile(path);
        if (!read) {
            pzMsgBox(read.error(), QStringLiteral("导入"), MsgBox::IconWarning);
            continue;
        }
        LoadedFile loaded;
        loaded.path = path;
        loaded.file = std::move(read).value();
        const QString suffix = QFileInfo(path).suffix().toLower();
        loaded.text = suffix == u"csv" || suffix == u"txt";
        bool failed = false;
        // The imported rows are asked for per source, in the order of the sources, since judgeAll
        // takes them by the same index. One failed answer leaves out the whole file.
        for (const TImportSource &source : loaded.file.sources) {
            Result<QSet<QString>> lines = m_service.importedLines(source.sha256);
            if (!lines) {
                pzMsgBox(lines.error(), QStringLiteral("导入"), MsgBox::IconWarning);
                failed = true;
                break;
            }
            loaded.imported.push_back(std::move(lines).value());
        }
        // Nothing has been added to the list or to m_files up to here, so leaving now keeps the
        // two in step.
        if (failed)
            continue;
        // Giving the list as parent appends the item, at the row that will be the file's place in
        // m_files.
        auto *item = new QListWidgetItem(QFileInfo(path).fileName(), m_fileList);
        item->setToolTip(
            QDir::toNativeSeparators(path)
            + (loaded.file.notes.isEmpty() ? QString() : u'\n' + loaded.file.notes.join(u'\n')));
        if (!loaded.file.notes.isEmpty())
            item->setText(item->text() + QStringLiteral("（") + loaded.file.notes.join(u'；')
                          + QStringLiteral("）"));
        // Must come before addParts, which reads the file from m_files by its place.
        m_files.push_back(std::move(loaded));
        addParts(int(m_files.size()) - 1);
    }
    // The first file shows its first sheet. Later ones leave the user on the part he was at, but
    // ShowPart still has to run to list the new sheets and judge the new rows.
    if (m_current < 0 && !m_parts.empty())
        ShowPart(0);
    else
        ShowPart(m_current);
}

// Appends a part for each sheet of each source, in file order. A caller that adds parts of a file
// other than the last has to sort afterwards, as rereadTextFiles does.
void TImportDialog::addParts(int file)
{
    const LoadedFile &f = m_files[size_t(file)];
    for (size_t s = 0; s < f.file.sources.size(); ++s) {
        for (size_t sh = 0; sh < f.file.sources[s].sheets.size(); ++sh) {
            Part part;
            part.file = file;
            part.source = int(s);
            part.sheet = int(sh);
            const TImportSheet &sheet = f.file.sources[s].sheets[sh];
            // A sheet without a recognised header row starts at its first row.
            part.mapping.headerRow = std::max(0, detectHeaderRow(sheet, m_kind));
            startMapping(part);
            // Headers no field is named by may still be a sender's saved layout, on a row
            // further down (below a title).
            for (int row = 0; part.sender.isEmpty() && row < std::min(20, sheet.rowCount());
                 ++row) {
                // Tried on a copy: if no saved mapping fits on this row, the part keeps the header
                // row and the proposal it has. The search covers at most the first 20 rows and
                // stops at the first sender found.
                Part tried = part;
                tried.mapping.headerRow = row;
                startMapping(tried);
                if (!tried.sender.isEmpty())
                    part = tried;
            }
            m_parts.push_back(std::move(part));
        }
    }
}

// Expects mapping.headerRow to be set and fills in the rest: the first saved mapping whose headers
// fit the row wins, with its sender; only if none fits are the columns proposed from the sheet
// itself.
void TImportDialog::startMapping(Part &part)
{
    const TImportSheet &sheet
        = m_files[size_t(part.file)].file.sources[size_t(part.source)].sheets[size_t(part.sheet)];
    const int headerRow = part.mapping.headerRow;
    const QStringList headers = headerTexts(sheet, headerRow);
    for (const TSavedMapping &saved : m_saved) {
        TColumnMapping m = mappingFromJson(saved.json, headers, headerRow);
        // An empty set of columns is how mappingFromJson says that the headers don't fit.
        if (!m.columns.isEmpty()) {
            part.mapping = m;
            part.sender = saved.source;
            return;
        }
    }
    // The proposal replaces the whole mapping, so the date order the user may have set is kept
    // aside and put back along with the header row.
    const DayMonthOrder order = part.mapping.order;
    part.mapping = proposeMapping(sheet, headerRow, m_kind);
    part.mapping.headerRow = headerRow;
    part.mapping.order = order;
}

// Runs when the encoding or the separator changes. Workbooks and mails are passed over; a text
// file gets new parts, so columns mapped by hand in it are proposed anew, as the texts may now be
// split differently.
void TImportDialog::rereadTextFiles()
{
    bool changed = false;
    for (size_t i = 0; i < m_files.size(); ++i) {
        if (!m_files[i].text)
            continue;
        Result<TImportFile> read = readFile(m_files[i].path);
        // A file that can't be read this time keeps its former contents and parts.
        if (!read) {
            pzMsgBox(read.error(), QStringLiteral("导入"), MsgBox::IconWarning);
            continue;
        }
        m_files[i].file = std::move(read).value();
        // The parts of the file start again from what it reads now; the others keep theirs.
        std::vector<Part> kept;
        for (Part &p : m_parts)
            if (p.file != int(i))
                kept.push_back(std::move(p));
        m_parts = std::move(kept);
        // These parts land at the end: with files 0, 1 and 2, reading 0 again gives the order 1,
        // 2, 0 until the sort below. That sort is stable, so the sheets within a file keep their
        // order.
        addParts(int(i));
        changed = true;
    }
    if (!changed)
        return;
    // Parts in file order again, so that the preview keeps the order of the files.
    std::stable_sort(m_parts.begin(), m_parts.end(),
                     [](const Part &a, const Part &b) { return a.file < b.file; });
    // Fewer sheets may be left: part 5 of now 4 becomes part 3. No parts at all is handled first,
    // since clamp needs a lower bound that isn't above the upper one.
    ShowPart(m_parts.empty() ? -1 : std::clamp(m_current, 0, int(m_parts.size()) - 1));
}

void TImportDialog::removeCurrentFile()
{
    const int row = m_fileList->currentRow();
    // No row is current when the list is empty or nothing was chosen.
    if (row < 0 || row >= int(m_files.size()))
        return;
    m_files.erase(m_files.begin() + row);
    // takeItem only takes the item out of the list; whoever calls it has to delete it.
    delete m_fileList->takeItem(row);
    std::vector<Part> kept;
    for (Part &p : m_parts) {
        if (p.file == row)
            continue;
        // The files behind the removed one move up by one: after removing file 1, the parts of
        // file 2 belong to file 1.
        if (p.file > row)
            --p.file;
        kept.push_back(std::move(p));
    }
    m_parts = std::move(kept);
    ShowPart(m_parts.empty() ? -1 : 0);
}

// Makes a part the current one, or none for a number out of range, and refreshes everything that
// depends on it: the sheet box, the mapping table and the preview. Called after any change to
// m_parts, since the preview's rows refer to parts by place.
void TImportDialog::ShowPart(int part)
{
    m_showing = true;
    m_current = part >= 0 && part < int(m_parts.size()) ? part : -1;
    m_sheet->clear();
    // One item per part in the order of m_parts, so the index in the box is the part's place.
    for (const Part &p : m_parts) {
        const TImportSource &source = m_files[size_t(p.file)].file.sources[size_t(p.source)];
        const QString sheet = source.sheets[size_t(p.sheet)].name();
        m_sheet->addItem(sheet.isEmpty() ? source.fileName : source.fileName + u'：' + sheet);
    }
    m_sheet->setCurrentIndex(m_current);
    // Lowered before showMapping, which raises and lowers the flag itself.
    m_showing = false;
    showMapping();
    rebuildPreview();
}

// Fills the layout controls from the current part and never writes back to it. m_showing is up
// meanwhile, so that the controls' signals aren't taken for the user's changes; each way out has
// to lower it again.
void TImportDialog::showMapping()
{
    m_showing = true;
    // The table deletes its old cell widgets later: their names go at once.
    for (int r = 0; r < m_mapping->rowCount(); ++r)
        if (QWidget *w = m_mapping->cellWidget(r, 3))
            w->setObjectName(QString());
    m_mapping->setRowCount(0);
    if (m_current < 0) {
        m_detected->clear();
        m_headerRow->setRange(1, 1);
        m_showing = false;
        return;
    }
    const Part &part = m_parts[size_t(m_current)];
    const TImportSource &source = m_files[size_t(part.file)].file.sources[size_t(part.source)];
    const TImportSheet &sheet = source.sheets[size_t(part.sheet)];
    QString detected;
    // Only a source read with an encoding has this line. A separator other than tab and semicolon
    // is shown as a comma.
    if (!source.encoding.isEmpty()) {
        const QChar sep = source.separator;
        detected = QStringLiteral("编码 %1，分隔符 %2")
                       .arg(source.encoding, sep == u'\t'  ? QStringLiteral("制表符")
                                             : sep == u';' ? QStringLiteral("分号")
                                                           : QStringLiteral("逗号"));
    }
    if (!source.mailId.isEmpty())
        detected += (detected.isEmpty() ? QString() : QStringLiteral("；"))
                    + QStringLiteral("邮件 %1").arg(source.mailId);
    m_detected->setText(detected);
    // The range comes first, as the box would cut a value beyond its old range.
    m_headerRow->setRange(1, std::max(1, sheet.rowCount()));
    m_headerRow->setValue(part.mapping.headerRow + 1);
    m_order->setCurrentIndex(m_order->findData(int(part.mapping.order)));
    m_source->setCurrentText(part.sender);

    const QStringList headers = headerTexts(sheet, part.mapping.headerRow);
    const int columns = std::min<int>(MaxMappedColumns, int(headers.size()));
    m_mapping->setRowCount(columns);
    // The row right after the header serves as the sample; a header on the last row leaves the
    // sample empty.
    const int sampleRow = part.mapping.headerRow + 1;
    for (int c = 0; c < columns; ++c) {
        QString letters;
        // Column letters as in a spreadsheet, where no letter stands for zero, hence n - 1 at each
        // digit. Column 25 has n = 26 and gives Z; column 26 has n = 27, gives A, goes on with n =
        // 1 and gives another A: AA.
        for (int n = c + 1; n > 0; n = (n - 1) / 26)
            letters.prepend(QChar(u'A' + (n - 1) % 26));
        m_mapping->setItem(c, 0, new QTableWidgetItem(letters));
        m_mapping->setItem(c, 1, new QTableWidgetItem(headers[c]));
        m_mapping->setItem(
            c, 2,
            new QTableWidgetItem(sampleRow < sheet.rowCount()
                                     ? sheet.cell(sampleRow, c).text.toString().trimmed()
                                     : QString()));
        auto *field = new QComboBox;
        field->setObjectName(QStringLiteral("cbField%1").arg(c));
        field->addItem(NotImported, QString());
        for (const TImportField &f : importFields(m_kind))
            field->addItem(f.required ? f.title + QStringLiteral("*") : f.title, f.name);
        // A column without a field, or with a name the kind doesn't have, falls back to the first
        // entry.
        field->setCurrentIndex(std::max(0, field->findData(part.mapping.columns.value(c))));
        // activated isn't sent by setCurrentIndex above, only by the user. The field's name is
        // read before MapColumn runs, because that builds the table anew and this box goes with
        // it.
        connect(field, &QComboBox::activated, this,
                [this, c, field] { MapColumn(c, field->currentData().toString()); });
        m_mapping->setCellWidget(c, 3, field);
    }
    m_mapping->resizeColumnsToContents();
    m_showing = false;
}

// Gives a column of the current part a field, or none for an empty name. Moving a field from
// column 3 to column 5 removes the entry of 3 and whatever 5 had, then adds 5.
void TImportDialog::MapColumn(int column, const QString &field)
{
    if (m_current < 0)
        return;
    Part &part = m_parts[size_t(m_current)];
    // A field is filled by one column: the column that had it gives it up.
    for (auto it = part.mapping.columns.begin(); it != part.mapping.columns.end();) {
        if (it.key() == column || (!field.isEmpty() && it.value() == field))
            it = part.mapping.columns.erase(it);
        else
            ++it;
    }
    if (!field.isEmpty())
        part.mapping.columns.insert(column, field);
    // The whole table is drawn again, since the box of another column may have lost its field.
    showMapping();
    rebuildPreview();
}

// Judges the rows of all parts in their order with the given lookups. buildImportRows judges
// within a sheet; what is added here are the file's cells for the grid and the comparison across
// sheets and files. It changes no member, so rebuildPreview can run it twice.
std::vector<TPreviewRow> TImportDialog::judgeAll(const TImportLookups &lookups) const
{
    std::vector<TPreviewRow> all;
    // A row repeating a row of an earlier file or sheet is a duplicate of it.
    QHash<QString, std::pair<QString, int>> earlier; // key -> file name and place in `all`
    for (size_t partIndex = 0; partIndex < m_parts.size(); ++partIndex) {
        const Part &part = m_parts[partIndex];
        const LoadedFile &file = m_files[size_t(part.file)];
        const TImportSource &source = file.file.sources[size_t(part.source)];
        const TImportSheet &sheet = source.sheets[size_t(part.sheet)];
        // A copy for each part, because the rows imported before differ from source to source.
        TImportLookups l = lookups;
        l.imported = file.imported[size_t(part.source)];
        QList<TImportRow> rows = buildImportRows(sheet, part.mapping, m_kind, l);
        // The mapping turned round, from field to sheet column, so that the cells come out in the
        // order of the fields, whatever the order in the file.
        QHash<int, int> fieldColumn;
        const QList<TImportField> &fields = importFields(m_kind);
        for (auto it = part.mapping.columns.cbegin(); it != part.mapping.columns.cend(); ++it)
            for (int f = 0; f < fields.size(); ++f)
                if (fields[f].name == it.value())
                    fieldColumn.insert(f, it.key());
        // Moves only forward, through the sheet's rows, to the one whose line number is the judged
        // row's. That relies on the rows coming in ascending line order; rows of the sheet without
        // a judged one are stepped over.
        int sheetRow = part.mapping.headerRow;
        QHash<QString, std::pair<QString, int>> here;
        for (TImportRow &row : rows) {
            while (sheetRow < sheet.rowCount() && sheet.line(sheetRow) < row.line)
                ++sheetRow;
            TPreviewRow p;
            p.part = int(partIndex);
            p.fileName = source.fileName;
            for (int f = 0; f < fields.size(); ++f) {
                const auto col = fieldColumn.constFind(f);
                // A field no column is mapped to still gets an empty cell, so that each row has
                // one cell per field and the grid's columns line up.
                p.cells.append(col == fieldColumn.cend() || sheetRow >= sheet.rowCount()
                                   ? QString()
                                   : sheet.cell(sheetRow, *col).text.toString().trimmed());
            }
            // Only a row that could be imported is compared. One with an error, or already found
            // repeated, keeps its state and reason and isn't remembered as a first occurrence.
            if (row.state == TImportRowState::Ready) {
                const auto first = earlier.constFind(row.key);
                if (first != earlier.cend()) {
                    row.state = TImportRowState::Duplicate;
                    // The reason names the file and line of the first occurrence and says whether
                    // the compared values agree, so the user can tell a plain repeat from a
                    // correction.
                    row.reason = QStringLiteral("与文件“%1”第 %2 行重复（%3）")
                                     .arg(first->first)
                                     .arg(all[size_t(first->second)].row.line)
                                     .arg(all[size_t(first->second)].row.compared == row.compared
                                              ? QStringLiteral("数值相同")
                                              : QStringLiteral("数值不同"));
                } else {
                    // The place the row is about to take in the result, so this has to come before
                    // the push_back below.
                    here.insert(row.key, {source.fileName, int(all.size())});
                }
            }
            p.row = std::move(row);
            all.push_back(std::move(p));
        }
        // Merged only once the sheet is done, so a match found above always lies in an earlier
        // part.
        earlier.insert(here);
    }
    return all;
}

// Called after each change that can alter a row's judgement. A first pass finds the account sets
// and dates the rows name, then the stored records are read if that range is new.
void TImportDialog::rebuildPreview()
{
    // The stored records the rows may repeat: those of the account sets and dates the rows
    // name, read once for that range.
    std::vector<TPreviewRow> rows = judgeAll(m_lookups);
    QSet<qint64> sets;
    QDate from, to;
    for (const TPreviewRow &r : rows) {
        // Duplicates count as well: the first pass still judges by the records read last time, and
        // leaving out the rows these match would narrow the range. Rows with errors or imported
        // before don't widen it.
        if (r.row.state != TImportRowState::Ready && r.row.state != TImportRowState::Duplicate)
            continue;
        sets.insert(r.row.value(QStringLiteral("l_ztbh")).toLongLong());
        const QDate d = QDate::fromString(r.row.value(dateField(m_kind)), Qt::ISODate);
        // A date that can't be read leaves the span as it is; the first valid one sets both ends.
        if (d.isValid()) {
            from = from.isValid() ? std::min(from, d) : d;
            to = to.isValid() ? std::max(to, d) : d;
        }
    }
    QStringList ids;
    for (qint64 id : sets)
        ids.append(QString::number(id));
    // A set has no fixed order. Sorted, the same account sets give the same text, and the
    // comparison below sees no false change.
    ids.sort();
    // For sets 3 and 7 in January it reads like "3,7|2024-01-02|2024-01-31". While it stays the
    // same, as when a column without influence on sets or dates is mapped, the service isn't asked
    // again.
    const QString range
        = ids.join(u',') + u'|' + from.toString(Qt::ISODate) + u'|' + to.toString(Qt::ISODate);
    if (range != m_storedRange) {
        Result<QHash<QString, QString>> stored = m_service.storedRecords(sets, from, to);
        const bool read = stored.ok();
        if (!read)
            pzMsgBox(stored.error(), QStringLiteral("导入"), MsgBox::IconWarning);
        m_lookups.stored = read ? std::move(stored).value() : QHash<QString, QString>();
        // A range that could not be read is asked for again at the next change.
        m_storedRange = read ? range : QString();
    }
    if (!m_lookups.stored.isEmpty())
        rows = judgeAll(m_lookups);
    m_model->setRows(std::move(rows));
    // The numbers cover all rows, whatever the filter shows.
    m_counts->setText(QStringLiteral("共 %1 行：可导入 %2，错误 %3，重复 %4，已导入 %5")
                          .arg(m_model->rows().size())
                          .arg(m_model->count(TImportRowState::Ready))
                          .arg(m_model->count(TImportRowState::Error))
                          .arg(m_model->count(TImportRowState::Duplicate))
                          .arg(m_model->count(TImportRowState::AlreadyImported)));
    updateButtons();
}

// Importing needs at least one ready row. Resolving needs a current row whose error can come from
// its fund: the fund is named and not yet among the known ones.
void TImportDialog::updateButtons()
{
    m_import->setEnabled(m_model->count(TImportRowState::Ready) > 0);
    const QModelIndex current = m_preview->currentIndex();
    bool unresolved = false;
    // The view's current row is checked against the rows shown before it is used, because shownRow
    // doesn't check the place it is given.
    if (current.isValid() && current.row() < m_model->shownCount()) {
        const TImportRow &row = m_model->shownRow(current.row()).row;
        // A lone tab is an empty account and an empty code, so there is nothing to resolve. A fund
        // already known means that the row failed for another reason.
        unresolved = row.state == TImportRowState::Error && row.fund != u"\t"
                     && !m_lookups.funds.contains(row.fund);
    }
    m_resolve->setEnabled(unresolved);
}

void TImportDialog::ResolveCurrentRow()
{
    const QModelIndex current = m_preview->currentIndex();
    if (!current.isValid() || current.row() >= m_model->shownCount())
        return;
    // A copy, since the dialog and the rebuild below run before its last use is over and the
    // model's rows are replaced in between.
    const QString fund = m_model->shownRow(current.row()).row.fund;
    if (fund == u"\t")
        return;
    // A ChooseResolution function, if set, answers instead of the dialog. No answer leaves
    // everything as it was.
    const std::optional<std::pair<qint64, qint64>> chosen
        = ChooseResolution ? ChooseResolution(this, fund)
                           : chooseResolution(this, fund, m_service.editableAccountSets(),
                                              m_service.securities());
    if (!chosen)
        return;
    const Result<void> saved = m_service.saveFundMap(
        fund.section(u'\t', 0, 0), fund.section(u'\t', 1, 1), chosen->first, chosen->second);
    if (!saved) {
        pzMsgBox(saved.error(), QStringLiteral("导入"), MsgBox::IconWarning);
        return;
    }
    // Added only after the service has stored it. The rebuild then judges all rows again, so other
    // rows of the same fund are resolved too.
    m_lookups.funds.insert(fund, *chosen);
    rebuildPreview();
}

void TImportDialog::SaveMapping()
{
    if (m_current < 0)
        return;
    // Trimmed, so that a stray blank doesn't make a second sender of the same name.
    const QString source = m_source->currentText().trimmed();
    if (source.isEmpty()) {
        pzMsgBox(QStringLiteral("请填写来源（发件方）的名称，映射按来源保存"),
                 QStringLiteral("导入"), MsgBox::IconWarning);
        return;
    }
    Part &part = m_parts[size_t(m_current)];
    const TImportSheet &sheet
        = m_files[size_t(part.file)].file.sources[size_t(part.source)].sheets[size_t(part.sheet)];
    const QStringList headers = headerTexts(sheet, part.mapping.headerRow);
    // The mapping is written together with the header texts, which is what lets startMapping
    // recognise the same layout in another file.
    const QString json = mappingToJson(headers, part.mapping);
    const Result<void> saved = m_service.saveMapping(source, headers.join(u'\t'), json);
    if (!saved) {
        pzMsgBox(saved.error(), QStringLiteral("导入"), MsgBox::IconWarning);
        return;
    }
    part.sender = source;
    bool replaced = false;
    // The local list follows the service, so files added from now on use the new mapping without
    // another load. Parts already there keep theirs.
    for (TSavedMapping &m : m_saved) {
        if (m.source == source) {
            m.json = json;
            replaced = true;
        }
    }
    if (!replaced) {
        // Both get the new sender at their end; the index of the box must stay the index in
        // m_saved.
        m_saved.append({source, json});
        m_source->addItem(source);
    }
    m_source->setCurrentText(source);
}

void TImportDialog::ExportPreview()
{
    const QString suggested = QDir::home().filePath(QStringLiteral("导入预览.xlsx"));
    QString fileName
        = ChooseExportFile
              ? ChooseExportFile(this, suggested)
              : QFileDialog::getSaveFileName(this, QStringLiteral("导出预览"), suggested,
                                             QStringLiteral("Excel 文件 (*.xlsx)"));
    // An empty name is the user's cancel.
    if (fileName.isEmpty())
        return;
    // The ending is added, not exchanged: "a.xls" becomes "a.xls.xlsx", while "a.XLSX" stays as it
    // is.
    if (QFileInfo(fileName).suffix().compare(u"xlsx", Qt::CaseInsensitive) != 0)
        fileName += QStringLiteral(".xlsx");
    if (const Result<void> written = m_model->exportXlsx(fileName); !written)
        pzMsgBox(written.error(), QStringLiteral("导出"), MsgBox::IconWarning);
}

// NOLINTNEXTLINE(readability-function-size): prepare every file's command, run them, sum up
void TImportDialog::Import()
{
    const QString caption = m_recordKind.importCaption;
    const int ready = m_model->count(TImportRowState::Ready);
    if (ready == 0) {
        pzMsgBox(QStringLiteral("没有可导入的行"), caption, MsgBox::IconWarning);
        return;
    }
    // One command per file (its source travels with it): each is one call, all or nothing.
    // Everything is prepared before the first call, so that a cancel leaves nothing imported.
    Progress progress(this, QStringLiteral("正在准备导入 %1 行...").arg(ready), CancelAsked);
    // At or below the threshold step is never called, so no window opens and no cancel is offered.
    const bool long_ = ready > ImportProgressThreshold;
    std::vector<TRecordCommand> commands;
    int done = 0;
    for (size_t f = 0; f < m_files.size(); ++f) {
        for (size_t s = 0; s < m_files[f].file.sources.size(); ++s) {
            const TImportSource &source = m_files[f].file.sources[s];
            TRecordCommand command;
            command.kind = m_recordKind;
            command.operation = TRecordOperation::Import;
            command.scope = TCommandScope::Batch;
            // The user has already pressed the import button, so the command is run without a
            // question of its own.
            command.askQuestion = false;
            command.values = {{QStringLiteral("vc_wjmc"), Variant(source.fileName)},
                              {QStringLiteral("vc_glyjbh"), Variant(source.mailId)},
                              {QStringLiteral("vc_sha256"), Variant(source.sha256)}};
            // Goes through all rows, not just the shown ones: a filter doesn't limit what is
            // imported.
            for (const TPreviewRow &p : m_model->rows()) {
                const Part &part = m_parts[size_t(p.part)];
                if (p.row.state != TImportRowState::Ready || part.file != int(f)
                    || part.source != int(s))
                    continue;
                TRecordValues values;
                for (const auto &[name, text] : p.row.values)
                    values.append({name, Variant(text)});
                // Sheet and line go along with each row and the hash with the command, the same
                // three that importedLines works with.
                values.append({QStringLiteral("vc_sheet"), Variant(p.row.sheet)});
                values.append({QStringLiteral("l_line"), Variant(p.row.line)});
                command.rows.append(std::move(values));
                // Asked at every 500th row and at the last: 1200 rows give steps at 500, 1000 and
                // 1200. The count runs on across files, so the bar doesn't start again with each.
                // Leaving here is harmless, as no command has run.
                if (long_ && (++done % 500 == 0 || done == ready) && !progress.step(done, ready)) {
                    pzMsgBox(QStringLiteral("导入已取消，没有导入任何记录"), caption,
                             MsgBox::IconInformation);
                    return;
                }
            }
            // A source without ready rows makes no call.
            if (!command.rows.isEmpty())
                commands.push_back(std::move(command));
        }
    }
    // Once the calls begin, a cancel between two of them would leave some files imported and
    // others not, so the button goes away.
    if (long_)
        progress.waitFor(QStringLiteral("正在导入 %1 行，请稍候...").arg(ready));

    int added = 0, skipped = 0, refused = m_model->count(TImportRowState::Error);
    TRecordExecutor executor;
    for (const TRecordCommand &command : commands) {
        const TCommandResult result = executor.Run(command);
        added += result.addedRows;
        skipped += result.skippedRows;
        // Neither added nor skipped rows means the call as a whole was refused, so all of its rows
        // count: a command of 30 rows adds 30.
        if (result.addedRows + result.skippedRows == 0)
            refused += int(command.rows.size());
    }
    m_added += added;
    // Rows the service skipped count as imported before. With 10 ready rows, 8 added and 2
    // skipped, and a preview of 3 imported, 1 duplicate and 4 errors, the message says 8 added, 6
    // skipped (5 and 1) and 4 refused.
    const int already = m_model->count(TImportRowState::AlreadyImported) + skipped;
    const int duplicates = m_model->count(TImportRowState::Duplicate);
    pzMsgBox(QStringLiteral("新增 %1 条\n跳过 %2 条（已导入 %3 条，重复 %4 条）\n拒绝 %5 条")
                 .arg(added)
                 .arg(already + duplicates)
                 .arg(already)
                 .arg(duplicates)
                 .arg(refused),
             caption, MsgBox::IconInformation);
    // Closes once the service has taken or recognised any row. If all were refused the dialog
    // stays, with its files and mappings, so the user can change something and try again.
    if (added > 0 || skipped > 0)
        accept();
}

void TImportDialog::dragEnterEvent(QDragEnterEvent *event)
{
    // Any drag with addresses is welcome here; dropEvent then picks out the local files.
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void TImportDialog::dropEvent(QDropEvent *event)
{
    QStringList files;
    for (const QUrl &url : event->mimeData()->urls())
        if (url.isLocalFile())
            files.append(url.toLocalFile());
    // A drop of web addresses only is left unaccepted.
    if (files.isEmpty())
        return;
    event->acceptProposedAction();
    AddFiles(files);
}

// Runs the dialog to its end and tells whether rows were added, also when the user closed it by
// cancelling. The dialog lives on the stack, and the timer has it as its context, so the reading
// can't start after it is gone.
bool RunImportDialog(QWidget *parent, TImportKind kind, const TRecordKind &recordKind,
                     const QStringList &files)
{
    TImportDialog dialog(kind, recordKind, parent);
    if (!dialog.Prepare())
        return false;
    // The files are read once the dialog is on screen, so that a long one shows its progress
    // over it.
    QTimer::singleShot(0, &dialog, [&dialog, files] { dialog.AddFiles(files); });
    dialog.exec();
    return dialog.AddedRows() > 0;
}
