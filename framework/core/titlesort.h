#pragma once

#include <QList>
#include <QString>
#include <QStringList>

/** Sort marker of a column title. */
enum class TTitleMarker { None, Up, Down };

/** The outcome of a click on a column title: the sort text and every column's marker. */
struct TTitleSort
{
    QString sortText;
    QList<TTitleMarker> markers;
};

/**
 * Sorting by a column title: the clicked field's direction is the marked column's, flipped
 * when the marked column is the clicked one (ascending when no column is marked); the clicked
 * field's columns get the new marker, every other column none. `fieldNames` and `markers` are
 * the grid's columns in order; field names compare ignoring case.
 */
TTitleSort SortByTitle(const QStringList &fieldNames, const QList<TTitleMarker> &markers,
                       const QString &field);
