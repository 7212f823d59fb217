#pragma once

#include <QDialog>
#include <QList>
#include <QString>

class QTableWidget;
class QTabWidget;
class QLineEdit;
class QPushButton;
namespace refdata {
struct Kind;
}

/**
 * "系统维护": the reference data an administrator keeps, through the business service's
 * maintenance methods only: a page per kind (users, account sets, securities, rights,
 * missing-quote reminder settings, system parameters) listing every row with its captions,
 * adding, changing and (where the kind allows) removing one; the valuation prices, viewed and
 * corrected with a reason; and a reference workbook read, previewed, checked by the service
 * and loaded all or nothing. The service refuses every call of a user who is no
 * administrator, whatever this window sends.
 */
class MaintenanceWindow : public QDialog
{
    Q_OBJECT

public:
    explicit MaintenanceWindow(QWidget *parent = nullptr);

    /** Reads every page again from the service; false (told) when a list was refused. */
    bool reload();
    /** The page of this caption is shown. */
    void showPage(const QString &caption);
    /** Reads, previews and, when the user agrees, loads a reference workbook. */
    void loadWorkbook(const QString &path);

    struct Page
    {
        const refdata::Kind *kind = nullptr; // nullptr: the valuation prices
        QTableWidget *table = nullptr;
    };

private:
    QWidget *kindPage(const refdata::Kind &kind);
    QWidget *pricePage();
    bool reloadPage(const Page &page);
    void editRow(const Page &page, bool adding);
    void removeRow(const Page &page);
    void correctPrice();
    void chooseWorkbook();

    QTabWidget *m_tabs = nullptr;
    QList<Page> m_pages;
    QLineEdit *m_priceAccountSet = nullptr;
    QLineEdit *m_priceFrom = nullptr;
};

/** Whether the logged-in user is an administrator, as the service says. */
bool currentUserIsAdministrator();
