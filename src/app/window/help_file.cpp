/*
 * Finds the HTML help page and opens it with the desktop at the anchor of a help context number.
 */
#include "app/window/help_file.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QUrl>

namespace varnel {

HelpFile HelpFile::locate() {
    const QDir executableDir(QCoreApplication::applicationDirPath());
    const QString beside = executableDir.filePath(QStringLiteral("Varnel.html"));
    if (QFileInfo::exists(beside)) {
        return HelpFile(beside);
    }
    // Installed, the window program sits in libexec/varnel/.
    for (const QString& relative :
         {QStringLiteral("../share/varnel/Varnel.html"), QStringLiteral("../../share/varnel/Varnel.html")}) {
        // cleanPath folds the ".." steps; the first candidate that exists wins, beside the
        // executable first.
        const QString installed = QDir::cleanPath(executableDir.filePath(relative));
        if (QFileInfo::exists(installed)) {
            return HelpFile(installed);
        }
    }
    // Nothing found: the path beside the executable, whose exists() is then false, so show() opens
    // nothing.
    return HelpFile(beside);
}

bool HelpFile::exists() const {
    return QFileInfo(m_path).isFile();
}

bool HelpFile::show(int context) const {
    if (!exists()) {
        return false;
    }
    QUrl url = QUrl::fromLocalFile(m_path);
    // Context 4 gives the fragment "context-4".
    url.setFragment(QStringLiteral("context-%1").arg(context));
    // openUrl's answer is passed on: false when the desktop could not open the page.
    return QDesktopServices::openUrl(url);
}

}  // namespace varnel
