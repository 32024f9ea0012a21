#pragma once

#include <QWidget>

class QTextBrowser;

namespace varnel {

// The help page in a window of Varnel's own, for a desktop where no browser
// can be started: the installed page, its links followed within it. Esc and
// Ctrl+W close it.
class HelpViewer final : public QWidget {
    Q_OBJECT
public:
    explicit HelpViewer(QWidget* parent = nullptr);

    // Shows the page at `path`, at its anchor for `context`.
    void showPage(const QString& path, int context);
    // What it shows, with the anchor; empty before the first page.
    QUrl source() const;

private:
    QTextBrowser* m_browser;
};

}  // namespace varnel
