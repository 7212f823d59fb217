#pragma once

#include <QFrame>

/**
 * The drop-down part of the platform's combo boxes: a pop-up frame placed under (or, without
 * room, over) the box that opened it. Emits `closed` whenever it hides, `cancelled` telling
 * whether Escape closed it.
 */
class PzDropDown : public QFrame
{
    Q_OBJECT
public:
    explicit PzDropDown(QWidget *anchor);

    /** Shows the frame at least as wide as the anchor, `size` permitting, and focuses `focus`. */
    void popUp(QSize size, QWidget *focus);
    /** Closes it as Enter does: the choice is taken. */
    void accept();
    /** Closes it as Escape does: the choice is dropped. */
    void cancel();
    bool wasCancelled() const { return m_cancelled; }

signals:
    void closed();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QWidget *m_anchor;
    bool m_cancelled = false;
};
