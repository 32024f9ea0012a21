#pragma once

// The About window: product name, build and product version, copyright and
// the site's address as a link. The main window creates one, hidden, at
// start-up, owns it, and shows it modally from its About action and from the
// update check. Filled once, when created.

#include <QDialog>

#include <varnel/version_record.h>

#include "web_address.h"

class QFrame;
class QLabel;
class QPushButton;

namespace varnel {

class TClickableLabel;

class TFormAboutBox : public QDialog {
    Q_OBJECT
public:
    TFormAboutBox(QWidget* parent, const TVersionRecord& record, const QString& siteBaseAddress,
                  TUrlOpener opener);
    explicit TFormAboutBox(QWidget* parent = nullptr);

    // "Build Version: " and the four 16-bit parts of the file version.
    static QString BuildVersionText(const TVersionRecord& record);
    // "Product Version: " and the product version, " beta" for a prerelease.
    static QString ProductVersionText(const TVersionRecord& record);

    QFrame* Panel1;
    QLabel* ProductName;
    QLabel* Version;
    QLabel* ProductVersion;
    QLabel* Copyright;
    QLabel* Comments;
    TClickableLabel* lblURL;
    QPushButton* OKButton;

    void OKButtonClick();
    void lblURLClick();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FormCreate(const TVersionRecord& record, const QString& siteBaseAddress);
    void FitToTexts();

    TUrlOpener FOpener;
};

}  // namespace varnel
