#pragma once

#include <QFrame>
#include <QStaticText>
#include <QString>

#include "indicators/paint_pacer.h"

namespace varnel {

// The name panel of an indicator row: a raised button-face panel with the
// file name centred. Long names are elided in the middle, so a name never
// widens the window and both its start and its part number stay readable.
// A damaged part's name carries a red mark, with the reason as tool tip
// (else the name).
// Its changes show at most ten times a second, and only those that change
// what it shows: a name cleared and shown again between two showings costs
// no paint. The text is laid out only when it or the room changes.
class IndicatorNamePanel final : public QFrame {
    Q_OBJECT
public:
    explicit IndicatorNamePanel(QWidget* parent = nullptr);

    void setText(const QString& text);
    const QString& text() const { return m_text; }
    // The connection's state, shown while no file name is: a rate (moving)
    // in the text's own colour, as data is flowing; "idle" and "connecting
    // to HOST…" in grey.
    void setStateText(const QString& text, bool moving);
    const QString& stateText() const { return m_stateText; }
    bool stateMoving() const { return m_stateMoving; }
    // What the panel shows: the file name, else the state.
    const QString& shownText() const { return m_text.isEmpty() ? m_stateText : m_text; }
    // Empty: no mark.
    void setMark(const QString& reason);
    const QString& markReason() const { return m_markReason; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // What a paint shows.
    struct Look {
        QString text;
        bool grey = false;
        bool marked = false;
        bool operator==(const Look&) const = default;
    };
    Look look() const;
    void showChange();

    QString m_text;
    QString m_stateText;
    bool m_stateMoving = false;
    QString m_markReason;
    Look m_painted;  // by the last paint
    // The shown text as last laid out, cut to the room it had.
    QString m_laidOutText;
    int m_laidOutWidth = -1;
    QStaticText m_laidOut;
    PaintPacer m_pacer{*this, [this] { showChange(); }};
};

}  // namespace varnel
