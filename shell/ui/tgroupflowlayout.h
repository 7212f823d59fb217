#pragma once

#include <QLayout>

#include <vector>

/**
 * A layout that lays groups of widgets out left to right and starts a new line where the next
 * group would not fit: the widgets of one group stay together on their line. Its height follows
 * its width, so that a narrow window shows every control on more lines instead of cutting them.
 */
class TGroupFlowLayout : public QLayout
{
public:
    explicit TGroupFlowLayout(QWidget *parent, int groupSpacing, int lineHeight);
    ~TGroupFlowLayout() override;

    /** Adds a widget to the current group. */
    void addGroupWidget(QWidget *widget);
    /** Ends the current group: the next widget starts another. */
    void endGroup();

    void addItem(QLayoutItem *item) override;
    int count() const override;
    QLayoutItem *itemAt(int index) const override;
    QLayoutItem *takeAt(int index) override;
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize minimumSize() const override;
    QSize sizeHint() const override;
    void setGeometry(const QRect &rect) override;

private:
    /** Places the items in `rect` (only measures when `apply` is false); returns the height. */
    int arrange(const QRect &rect, bool apply) const;

    struct Entry
    {
        QLayoutItem *item;
        int group;
    };
    std::vector<Entry> m_entries;
    int m_group = 0;
    int m_groupSpacing;
    int m_lineHeight;
};
