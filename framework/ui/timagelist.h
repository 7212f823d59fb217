#pragma once

#include <QIcon>
#include <QList>
#include <QObject>

/** A list of equally sized icons addressed by index, as actions and menu items use them. */
class TImageList : public QObject
{
    Q_OBJECT
public:
    explicit TImageList(QObject *parent = nullptr, int size = 16);

    int Count() const { return int(m_icons.size()); }
    int Size() const { return m_size; }
    /** The icon at `index`; a null icon when out of range. */
    QIcon Icon(int index) const;
    void Add(const QIcon &icon) { m_icons << icon; }

    /** Fills the list with the standard tool icons (print 0 ... unverify 29). */
    void AddStandardIcons();

private:
    QList<QIcon> m_icons;
    int m_size;
};
