/*
 * Derives the next sort from the markers now shown and keeps no state itself. Clicking "a" while
 * it is marked Up gives "a DESC"; clicking "b" after that gives "b DESC", since the direction
 * carries over.
 */
#include "titlesort.h"

TTitleSort SortByTitle(const QStringList &fieldNames, const QList<TTitleMarker> &markers,
                       const QString &field)
{
    bool descending = false;
    // The lists may differ in length; columns without a marker are not looked at.
    const qsizetype n = std::min(fieldNames.size(), markers.size());
    for (qsizetype i = 0; i < n; ++i) {
        TTitleMarker marker = markers.at(i);
        // The loop runs on after a hit, so with several marked columns the last one decides.
        if (marker == TTitleMarker::None)
            continue;
        if (fieldNames.at(i).compare(field, Qt::CaseInsensitive) == 0)
            marker = marker == TTitleMarker::Up ? TTitleMarker::Down : TTitleMarker::Up;
        descending = marker == TTitleMarker::Down;
    }
    TTitleSort sort;
    // A name holding a blank or a quote is quoted, as the record set's sort syntax wants.
    QString name = field;
    if (name.contains(u' ') || name.contains(u'"'))
        name = QStringLiteral("\"")
               + QString(name).replace(QStringLiteral("\""), QStringLiteral("\"\""))
               + QStringLiteral("\"");
    sort.sortText = name + (descending ? QStringLiteral(" DESC") : QStringLiteral(" ASC"));
    sort.markers.reserve(fieldNames.size());
    for (const QString &name : fieldNames) {
        if (name.compare(field, Qt::CaseInsensitive) != 0)
            sort.markers << TTitleMarker::None;
        else
            sort.markers << (descending ? TTitleMarker::Down : TTitleMarker::Up);
    }
    return sort;
}
