#pragma once

#include "framework/core/recordkind.h"
#include "import/core/importfile.h"
#include "import/core/importrows.h"
#include "importpreviewmodel.h"
#include "importservice.h"

#include <QDialog>
#include <QStringList>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

class QComboBox;
class QLabel;
class QListWidget;
class QPushButton;
class QSpinBox;
class QTableView;
class QTableWidget;

/** Files of more than this many rows show their progress, in reading and in importing. */
inline constexpr int ImportProgressThreshold = 2000;

/**
 * The import of records from the files outside parties send, in one dialog: the files (several
 * at once, also dropped onto it; an e-mail's attachments), their text encoding and separator
 * (told from the file unless the user says), the layout of the sheet chosen (its header row,
 * found and changeable, and which column fills which field, proposed from the headers or taken
 * from the mapping saved for a sender whose headers match), then the preview of every row with
 * its state, filtered by state and exported as .xlsx. An unknown external fund is resolved once
 * by choosing its account set and security, which the service keeps for everyone. Import sends
 * the ready rows of each file in one call through the kind's import command and sums up what
 * was added, skipped and refused.
 */
class TImportDialog : public QDialog
{
    Q_OBJECT

public:
    TImportDialog(TImportKind kind, TRecordKind recordKind, QWidget *parent = nullptr);
    ~TImportDialog() override;

    /** Reads what the preview needs from the service; false (and shown) when it refuses. */
    bool Prepare();
    /** Reads the files and adds what they bring; a file that does not read is shown and left
        out. */
    void AddFiles(const QStringList &paths);

    TImportPreviewModel *PreviewModel() const { return m_model; }
    /** Rows the last import added. */
    int AddedRows() const { return m_added; }

    /** Asks for files to add; defaults to an open dialog. */
    std::function<QStringList(QWidget *parent)> ChooseFiles;
    /** Asks for the file the preview is exported to; defaults to a save dialog. */
    std::function<QString(QWidget *parent, const QString &suggested)> ChooseExportFile;
    /** Asks for the account set and security of an external fund ("account\tcode"); defaults
        to a dialog offering the account sets the user may edit and every security. */
    std::function<std::optional<std::pair<qint64, qint64>>(QWidget *parent, const QString &fund)>
        ChooseResolution;
    /** Asked now and then while a long file is read or an import is prepared; true cancels.
        Defaults to the progress dialog's Cancel. */
    std::function<bool(int done, int total)> CancelAsked;

    // Steps the buttons take, for the window and for tests.
    void ExportPreview();
    void ResolveCurrentRow();
    void SaveMapping();
    void Import();
    /** Chooses the part (file and sheet) the layout shows. */
    void ShowPart(int part);
    /** Maps a column of the part shown to a field (empty: not imported). */
    void MapColumn(int column, const QString &field);

protected:
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    struct LoadedFile;
    struct Part;
    void createControls();
    Result<TImportFile> readFile(const QString &path);
    void addParts(int file);
    void rereadTextFiles();
    void removeCurrentFile();
    /** The mapping a part starts with: a saved one whose headers match, else the proposal. */
    void startMapping(Part &part);
    void showMapping();
    void rebuildPreview();
    void updateButtons();
    std::vector<TPreviewRow> judgeAll(const TImportLookups &lookups) const;

    TImportKind m_kind;
    TRecordKind m_recordKind;
    TImportService m_service;
    TImportLookups m_lookups;
    QList<TSavedMapping> m_saved;
    std::vector<LoadedFile> m_files;
    std::vector<Part> m_parts;
    int m_current = -1;
    bool m_showing = false;
    int m_added = 0;
    QString m_storedRange;

    QListWidget *m_fileList = nullptr;
    QComboBox *m_encoding = nullptr;
    QComboBox *m_separator = nullptr;
    QLabel *m_detected = nullptr;
    QComboBox *m_sheet = nullptr;
    QSpinBox *m_headerRow = nullptr;
    QComboBox *m_order = nullptr;
    QComboBox *m_source = nullptr;
    QTableWidget *m_mapping = nullptr;
    QComboBox *m_state = nullptr;
    QTableView *m_preview = nullptr;
    QLabel *m_counts = nullptr;
    QPushButton *m_resolve = nullptr;
    QPushButton *m_import = nullptr;
    TImportPreviewModel *m_model = nullptr;
};

/** Opens the import dialog over the files (none: the user adds them); true when records were
    added, so that the list reloads. */
bool RunImportDialog(QWidget *parent, TImportKind kind, const TRecordKind &recordKind,
                     const QStringList &files);
