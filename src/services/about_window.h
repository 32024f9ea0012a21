#pragma once

// The About window: product name, build and product version, copyright and
// the site's address as a link. The main window creates one, hidden, at
// start-up, owns it, and shows it modally from its About action and from the
// update check. Filled once, when created.

#include <QDialog>

#include <varnel/version_record.h>

#include "services/web_address.h"

class QFrame;
class QLabel;
class QPushButton;

namespace varnel {

class ClickableLabel;

class AboutWindow : public QDialog {
    Q_OBJECT
public:
    AboutWindow(QWidget* parent, const TVersionRecord& record, const QString& siteBaseAddress,
                TUrlOpener opener);
    explicit AboutWindow(QWidget* parent = nullptr);

    // "Build Version: " and the four 16-bit parts of the file version.
    static QString buildVersionText(const TVersionRecord& record);
    // "Product Version: " and the product version, " beta" for a prerelease.
    static QString productVersionText(const TVersionRecord& record);

protected:
    void showEvent(QShowEvent* event) override;

private slots:
    void openSite();

private:
    void fillIn(const TVersionRecord& record, const QString& siteBaseAddress);
    void fitToTexts();

    // Object names as tests find them: "productName", "buildVersion",
    // "productVersion", "copyright", "comments", "siteLink", "okButton".
    QFrame* m_panel;
    QLabel* m_productName;
    QLabel* m_buildVersion;
    QLabel* m_productVersion;
    QLabel* m_copyright;
    QLabel* m_comments;
    ClickableLabel* m_siteLink;
    ClickableLabel* m_licenceLink;  // the licence's name, leading to its text
    QPushButton* m_okButton;
    TUrlOpener m_opener;
};

}  // namespace varnel
