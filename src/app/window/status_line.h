#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>

#include "indicators/paint_pacer.h"

class QFont;
class QLabel;

namespace varnel {

// The most lines the status takes.
inline constexpr int kStatusLines = 3;

// text broken into lines of at most width pixels in font, at most maxLines
// of them: the last one cut in the middle when the rest does not fit.
QStringList WrappedLines(const QString& text, const QFont& font, int width, int maxLines);

// The line under the controls: the latest thing worth telling the user.
// A failure stays, with an error icon, until the next failure replaces it or
// the user clicks it away; routine news (a connection opened or closed) shows
// only while no failure does. A text too long for one line wraps, between
// words where it can, onto up to three lines, so the address, the port, the
// file name and the reason are all read; only past three lines is the rest
// cut in the middle and the whole text shown as the tip. The text is laid
// out anew at most ten times a second, and the line keeps the height of the
// longest text since it was last empty, so the window does not jump from
// text to text. Empty hides it.
// Owned by the main window.
class StatusLine final : public QWidget {
    Q_OBJECT
public:
    explicit StatusLine(QWidget* parent = nullptr);

    void showRoutine(const QString& text);
    void showFailure(const QString& text);
    void clear();

    const QString& text() const { return m_text; }
    bool showsFailure() const { return m_failure; }

signals:
    // Shown, hidden, or another number of lines: the window's height follows.
    void shapeChanged();

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void show(const QString& text, bool failure);
    void fit();

    // What the line was last laid out for.
    struct Fitted {
        QString text;
        int room = -1;
        bool failure = false;
        bool operator==(const Fitted&) const = default;
    };

    QLabel* m_icon;
    QLabel* m_line;  // "statusLine": the text as shown
    PaintPacer m_fitPacer;
    bool m_fitPending = false;  // a text came while hidden
    int m_reservedLines = 1;    // the most lines needed since it was empty
    int m_shownLines = 1;       // the height it last had, in lines
    Fitted m_fitted;
    QString m_text;  // whole
    bool m_failure = false;
};

}  // namespace varnel
