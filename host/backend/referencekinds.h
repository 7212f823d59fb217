#pragma once

#include <QString>
#include <QStringView>

#include <vector>

/**
 * The reference data an administrator keeps (users, account sets, securities, rights,
 * missing-quote reminder settings, system parameters): the fields of each kind with the
 * captions the maintenance window and the reference workbook show. Both services take rows of
 * these fields through "Sys_<Kind>Save" and, all kinds at once, "Sys_ReferenceLoad".
 */
namespace refdata {

struct Column
{
    enum Type { Integer, Day, Text };
    const char *name;    // the stored column and the method's parameter
    const char *caption; // header in the window and the workbook
    Type type;
    int maxLength; // of a text
    bool required;
    const char *defaultValue; // taken when the field is empty; nullptr: none
    bool key;                 // part of the row's identity
};

struct Kind
{
    const char *name;    // the table, and the kind in the operation log
    const char *caption; // sheet name
    const char *saveMethod;
    const char *listMethod;
    bool deletable; // the save method takes l_delete 1
    std::vector<Column> columns;

    QString captionText() const { return QString::fromUtf8(caption); }
    /** The column of a header: its caption or its name, ignoring case and blanks around. */
    const Column *columnOf(QStringView header) const;
};

/** Every kind, in the order a load applies them (users and account sets before the rights
    that name them). */
const std::vector<Kind> &kinds();
/** The kind of a sheet: by its caption or name; nullptr when none. */
const Kind *kindOf(QStringView sheetName);

/** The role (users.vc_jsdm) of the administrators: the users who keep the reference data. */
constexpr char AdministratorRole[] = "admin";

} // namespace refdata
