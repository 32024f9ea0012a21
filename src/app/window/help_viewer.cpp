/*
 * Shows the help page in a top-level window of its own, whose text browser follows the page's
 * links and goes to the context's anchor.
 */
#include "app/window/help_viewer.h"

#include <QKeySequence>
#include <QShortcut>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

#include "app/window/screen_fit.h"

namespace varnel {

// Qt::Window makes it a separate window while still a child, so it is deleted with its parent.
HelpViewer::HelpViewer(QWidget* parent) : QWidget(parent, Qt::Window), m_browser(new QTextBrowser(this)) {
    setObjectName(QStringLiteral("helpViewer"));
    setWindowTitle(QStringLiteral("Varnel Help"));
    m_browser->setObjectName(QStringLiteral("helpBrowser"));
    // Addresses on the web go to a browser, when there is one after all.
    m_browser->setOpenExternalLinks(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_browser);
    // As any other window of the desktop's.
    for (const QKeySequence& key : {QKeySequence(Qt::Key_Escape), QKeySequence(QKeySequence::Close)}) {
        // Each shortcut is the viewer's child and goes with it; close only hides the viewer, as
        // delete-on-close is not set.
        new QShortcut(key, this, this, &QWidget::close);
    }
    resize(720, 560);
    // After the resize, so the fit works on the window's final size.
    FitWindowIntoScreens(*this);
}

void HelpViewer::showPage(const QString& path, int context) {
    QUrl url = QUrl::fromLocalFile(path);
    url.setFragment(QStringLiteral("context-%1").arg(context));
    m_browser->setSource(url);
    // raise and activateWindow bring an already open viewer in front when a later page is asked
    // for.
    show();
    raise();
    activateWindow();
}

QUrl HelpViewer::source() const {
    return m_browser->source();
}

}  // namespace varnel
