#pragma once

#include <QFrame>
#include <QString>

namespace varnel {

// The name panel of an indicator row: a raised button-face panel with the
// file name centred. Long names are elided in the middle, so a name never
// widens the window and both its start and its part number stay readable.
// A damaged part's name carries a red mark, with the reason as tool tip.
class TIndicatorNamePanel final : public QFrame {
    Q_OBJECT
public:
    explicit TIndicatorNamePanel(QWidget* parent = nullptr);

    void SetText(const QString& text);
    const QString& Text() const { return FText; }
    // The connection's state, shown in grey while no file name is.
    void SetStateText(const QString& text);
    const QString& StateText() const { return FStateText; }
    // What the panel shows: the file name, else the state.
    const QString& ShownText() const { return FText.isEmpty() ? FStateText : FText; }
    // Empty: no mark.
    void SetMark(const QString& reason);
    const QString& MarkReason() const { return FMarkReason; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString FText;
    QString FStateText;
    QString FMarkReason;
};

}  // namespace varnel
