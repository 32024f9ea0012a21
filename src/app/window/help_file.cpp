#include "app/window/help_file.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QUrl>

namespace varnel {

THelpFile THelpFile::Locate() {
    const QDir executableDir(QCoreApplication::applicationDirPath());
    const QString beside = executableDir.filePath(QStringLiteral("Varnel.html"));
    if (QFileInfo::exists(beside)) {
        return THelpFile(beside);
    }
    // Installed, the window program sits in libexec/varnel/.
    for (const QString& relative :
         {QStringLiteral("../share/varnel/Varnel.html"), QStringLiteral("../../share/varnel/Varnel.html")}) {
        const QString installed = QDir::cleanPath(executableDir.filePath(relative));
        if (QFileInfo::exists(installed)) {
            return THelpFile(installed);
        }
    }
    return THelpFile(beside);
}

bool THelpFile::Exists() const {
    return QFileInfo(FPath).isFile();
}

bool THelpFile::Show(int context) const {
    if (!Exists()) {
        return false;
    }
    QUrl url = QUrl::fromLocalFile(FPath);
    url.setFragment(QStringLiteral("context-%1").arg(context));
    return QDesktopServices::openUrl(url);
}

}  // namespace varnel
