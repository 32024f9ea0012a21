#pragma once

#include <QString>
#include <QWidget>

class QLabel;

namespace varnel {

// The line under the controls: the latest thing worth telling the user.
// A failure stays, with an error icon, until the next failure replaces it or
// the user clicks it away; routine news (a connection opened or closed) shows
// only while no failure does. One line always, so the window keeps its
// height from event to event: a text too long for it is elided in the middle
// (both the start, which says what, and the end, which says why, stay) and
// shown whole as the line's tip. Empty hides it. Owned by the main window.
class StatusLine final : public QWidget {
    Q_OBJECT
public:
    explicit StatusLine(QWidget* parent = nullptr);

    void showRoutine(const QString& text);
    void showFailure(const QString& text);
    void clear();

    const QString& text() const { return m_text; }
    bool showsFailure() const { return m_failure; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void show(const QString& text, bool failure);
    void fit();

    QLabel* m_icon;
    QLabel* m_line;  // "statusLine": the text as shown
    QString m_text;  // whole
    bool m_failure = false;
};

}  // namespace varnel
