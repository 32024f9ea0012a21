#pragma once

#include <QScrollArea>

namespace varnel {

// Holds the indicator box under the controls. It asks for the height of all
// its rows, so the window grows with them, and scrolls them when the window
// can grow no further (the screen's bottom, or a window the user made
// smaller). Without rows it takes no room. Owned by the main window.
class RowScrollArea final : public QScrollArea {
    Q_OBJECT
public:
    explicit RowScrollArea(QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
};

}  // namespace varnel
