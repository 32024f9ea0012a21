#pragma once

#include <QString>

namespace varnel {

// The HTML help that stands in for the old help file: "Varnel.html" beside
// the executable, or in the installed share folder. Each help context
// number is an anchor "context-<n>" in it.
class HelpFile {
public:
    // Looks for the file beside the executable, then in ../share/varnel.
    static HelpFile locate();
    explicit HelpFile(QString path) : m_path(std::move(path)) {}

    bool exists() const;
    const QString& path() const { return m_path; }

    // Opens the page in the browser; context 1 is the contents.
    bool show(int context) const;

    // Help context numbers of the window's controls and menu items.
    static constexpr int kContents = 1;
    static constexpr int kOptions = 2;
    static constexpr int kPorts = 3;
    static constexpr int kServer = 4;
    static constexpr int kLocalAddress = 6;
    static constexpr int kMOTD = 7;

private:
    QString m_path;
};

}  // namespace varnel
