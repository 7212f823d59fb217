/*
 * Gives UI tests typed pointers to the named components of a window. Building a FormParts from a
 * window looks up each listed component once, through formPart, and a missing one ends the test
 * program. A test can therefore use the pointers without checking them. They belong to the window
 * and are valid only while it lives.
 */
#pragma once

// The main window's designer-named components, found by their names as the host finds them.

#include "framework/ui/timagelist.h"
#include "platform/ui/tpzcalendar.h"
#include "platform/ui/tpzcombobook.h"
#include "platform/ui/tpzcombobox.h"
#include "platform/ui/tpzcomboboxvalue.h"
#include "platform/ui/trepactions.h"

#include <QAction>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>

#include <cstdio>
#include <cstdlib>

/** The one component of `form` named `name`; the test stops when there is none. */
template <class T>
T *formPart(const QObject &form, const char *name)
{
    // The search goes through the whole tree of children and matches type and name together, so a
    // component of the right name but another class counts as missing. If several match, one of
    // them is returned without notice.
    T *found = form.findChild<T *>(QLatin1String(name));
    if (!found) {
        std::fprintf(stderr, "the window has no %s\n", name);
        // A Qt Test check could only leave this function, and the caller would go on with a null
        // pointer. Stopping the program right after naming the component keeps the cause visible.
        std::abort();
    }
    return found;
}

/** The components of one window by their designer names. */
struct FormParts
{
    // The body is empty because the work lies in the member initialisers below, which run in the
    // order of declaration.
    explicit FormParts(const QObject &form) : form(form) {}

    // Must stay the first member: the initialisers that follow read it, and members are
    // initialised in the order they are declared.
    const QObject &form;
    QToolBar *ToolBar1 = formPart<QToolBar>(form, "ToolBar1");
    QToolButton *BtnOpen = formPart<QToolButton>(form, "BtnOpen");
    QToolButton *btnVerify = formPart<QToolButton>(form, "btnVerify");
    QToolButton *btnAdd = formPart<QToolButton>(form, "btnAdd");
    QToolButton *btnEdit = formPart<QToolButton>(form, "btnEdit");
    QToolButton *btnDel = formPart<QToolButton>(form, "btnDel");
    QToolButton *btnUndo = formPart<QToolButton>(form, "btnUndo");
    QToolButton *btnRefresh = formPart<QToolButton>(form, "btnRefresh");
    QToolButton *btnFind = formPart<QToolButton>(form, "btnFind");
    QToolButton *btnSelectOption = formPart<QToolButton>(form, "btnSelectOption");
    QToolButton *btnExcel = formPart<QToolButton>(form, "btnExcel");
    QToolButton *btnImport = formPart<QToolButton>(form, "btnImport");
    QToolButton *btnPrint = formPart<QToolButton>(form, "btnPrint");
    QToolButton *btnClose = formPart<QToolButton>(form, "btnClose");

    QFrame *Panel1 = formPart<QFrame>(form, "Panel1");
    QLabel *Label1 = formPart<QLabel>(form, "Label1");
    QTreeWidget *tvYwlb = formPart<QTreeWidget>(form, "tvYwlb");

    TpzComboBook *cb_ztbh = formPart<TpzComboBook>(form, "cb_ztbh");
    QToolButton *btnSelect = formPart<QToolButton>(form, "btnSelect");
    QLabel *Label3 = formPart<QLabel>(form, "Label3");
    TpzfDateTimePicker *begindate = formPart<TpzfDateTimePicker>(form, "begindate");
    TpzfDateTimePicker *enddate = formPart<TpzfDateTimePicker>(form, "enddate");
    TpzComboBoxValue *cbbQrzt = formPart<TpzComboBoxValue>(form, "cbbQrzt");
    TpzComboBoxValue *cbbwb = formPart<TpzComboBoxValue>(form, "cbbwb");
    QLineEdit *edtwb = formPart<QLineEdit>(form, "edtwb");
    TpzComboBoxValue *cbbzq = formPart<TpzComboBoxValue>(form, "cbbzq");
    QLineEdit *edtzq = formPart<QLineEdit>(form, "edtzq");
    TpzCheckComboBox *chk_XGR = formPart<TpzCheckComboBox>(form, "chk_XGR");

    // Image lists, menus and actions are looked up like the widgets, so they too must be children
    // of the window, directly or further down.
    TImageList *ImageList = formPart<TImageList>(form, "ImageList");
    TImageList *ilTreeView = formPart<TImageList>(form, "ilTreeView");
    QMenu *PopupMenu1 = formPart<QMenu>(form, "PopupMenu1");
    QAction *N_SingleSelect = formPart<QAction>(form, "N_SingleSelect");
    QAction *N_MultiSelect = formPart<QAction>(form, "N_MultiSelect");
    QMenu *pm1 = formPart<QMenu>(form, "pm1");

    TRepPrintAction *actReportPrint = formPart<TRepPrintAction>(form, "actReportPrint");
    TRepExportExcel *actExportExcel = formPart<TRepExportExcel>(form, "actExportExcel");
};
