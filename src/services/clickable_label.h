#pragma once

// A text label that reports a left click and shows plain text only: the
// About window's address and the message-of-the-day links are built on it.
// Owned by the window it sits in.

#include <QLabel>

namespace varnel {

class ClickableLabel : public QLabel {
    Q_OBJECT
public:
    explicit ClickableLabel(QWidget* parent = nullptr);

    // Blue, underlined, hand-point cursor.
    void styleAsLink();

signals:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
};

}  // namespace varnel
