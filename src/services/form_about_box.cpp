/*
 * Builds an About dialog by hand at fixed pixel positions. It fills the labels from a version
 * record and resizes the panel, address link and OK button around the measured texts. The short
 * constructor passes the built-in record, site address and desktop opener to the full one. The
 * widgets are public members. Clicking the address calls lblURLClick, which hands its text to
 * OpenWebAddress with the stored opener, and OK accepts the dialog. showEvent centres it on its
 * screen each time it appears.
 */
#include "form_about_box.h"

#include <algorithm>

#include <QFrame>
#include <QGuiApplication>
#include <QScreen>
#include <QLabel>
#include <QPushButton>

#include "clickable_label.h"

namespace varnel {

namespace {

// An empty label at its place; SetText sizes it to its text later.
QLabel* AddLabel(QWidget* panel, int left, int top) {
    auto* label = new QLabel(panel);
    label->setTextFormat(Qt::PlainText);
    label->move(left, top);
    return label;
}

void SetText(QLabel* label, const QString& text) {
    label->setText(text);
    // The label's width becomes its text's width, which FitToTexts reads.
    label->adjustSize();
}

}  // namespace

// Delegates to the full constructor with the built-in version record, site address and desktop
// opener.
TFormAboutBox::TFormAboutBox(QWidget* parent)
    : TFormAboutBox(parent, kVersionRecord, QString::fromUtf8(SiteBaseAddress),
                    DesktopUrlOpener()) {}

TFormAboutBox::TFormAboutBox(QWidget* parent, const TVersionRecord& record,
                             const QString& siteBaseAddress, TUrlOpener opener)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint),
      FOpener(std::move(opener)) {
    setObjectName(QStringLiteral("FormAboutBox"));
    setWindowTitle(QStringLiteral("About"));
    // Starting size only; FitToTexts sets the final one.
    setFixedSize(247, 213);
    QFont formFont = font();
    formFont.setPointSize(8);
    setFont(formFont);

    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    Panel1->setGeometry(10, 8, 225, 165);

    ProductName = AddLabel(Panel1, 8, 16);
    QFont nameFont = ProductName->font();
    nameFont.setPointSize(10);
    ProductName->setFont(nameFont);
    Version = AddLabel(Panel1, 8, 44);
    ProductVersion = AddLabel(Panel1, 8, 68);
    Copyright = AddLabel(Panel1, 8, 92);
    Comments = AddLabel(Panel1, 8, 116);

    lblURL = new TClickableLabel(Panel1);
    lblURL->setGeometry(28, 140, 169, 13);
    lblURL->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    lblURL->StyleAsLink();
    // The slot reads the label's text, so it opens whatever address FormCreate set.
    connect(lblURL, &TClickableLabel::clicked, this, &TFormAboutBox::lblURLClick);

    OKButton = new QPushButton(QStringLiteral("OK"), this);
    OKButton->setGeometry(83, 182, 75, 25);
    OKButton->setDefault(true);
    connect(OKButton, &QPushButton::clicked, this, &TFormAboutBox::OKButtonClick);

    for (QLabel* label : {ProductName, Version, ProductVersion, Copyright, Comments,
                          static_cast<QLabel*>(lblURL)}) {
        label->setAttribute(Qt::WA_TranslucentBackground);
    }

    // Called last because it measures the widgets created above.
    FormCreate(record, siteBaseAddress);
}

QString TFormAboutBox::BuildVersionText(const TVersionRecord& record) {
    return QStringLiteral("Build Version: %1.%2.%3.%4")
        .arg(record.FileVersion[0])
        .arg(record.FileVersion[1])
        .arg(record.FileVersion[2])
        .arg(record.FileVersion[3]);
}

QString TFormAboutBox::ProductVersionText(const TVersionRecord& record) {
    QString text = QStringLiteral("Product Version: ") + QString::fromUtf8(record.ProductVersion);
    // A prerelease "2.0" reads "Product Version: 2.0 beta".
    if (record.Prerelease) text += QStringLiteral(" beta");
    return text;
}

void TFormAboutBox::FormCreate(const TVersionRecord& record, const QString& siteBaseAddress) {
    // The address is set even when empty, and the comments line below is always shown.
    lblURL->setText(siteBaseAddress);
    SetText(ProductName, QString::fromUtf8(record.ProductName));
    SetText(Copyright, QString::fromUtf8(record.Copyright));
    SetText(Comments, QStringLiteral("Get instructions and the latest updates at:"));
    SetText(ProductVersion, ProductVersionText(record));
    SetText(Version, BuildVersionText(record));
    // Runs after every text is set, since it measures them.
    FitToTexts();
}

// The layout was drawn for a narrow Windows font; with the fonts here the
// texts can be wider, so the panel grows to show them whole rather than cut.
void TFormAboutBox::FitToTexts() {
    // The labels' left position, 8, serves as the margin on both sides of the panel.
    const int margin = ProductName->x();
    int panelWidth = 225;
    for (QLabel* label : {ProductName, Version, ProductVersion, Copyright, Comments}) {
        panelWidth = std::max(panelWidth, label->x() + label->width() + margin);
    }
    const QSize urlText = lblURL->fontMetrics().size(Qt::TextSingleLine, lblURL->text());
    // The text width plus 4 pixels of slack, never narrower than the constructor's 169.
    const int urlWidth = std::max(169, urlText.width() + 4);
    panelWidth = std::max(panelWidth, urlWidth + 2 * margin);
    const int urlHeight = std::max(13, urlText.height());
    // Centred: a 225 panel and 169 link start it at 28, the constructor's place.
    lblURL->setGeometry((panelWidth - urlWidth) / 2, 140, urlWidth, urlHeight);
    // The link at 140, 13 high, plus a margin of 8 reaches 161, so the panel stays 165 high.
    const int panelHeight = std::max(165, lblURL->y() + urlHeight + margin);
    Panel1->resize(panelWidth, panelHeight);

    // Leaves 12 pixels right of the panel: 10 + 225 + 12 = 247.
    const int clientWidth = Panel1->x() + panelWidth + 12;
    // OK goes 9 below the panel, at 8 + 165 + 9 = 182, making the dialog 182 + 25 + 6 = 213 high.
    OKButton->move((clientWidth - OKButton->width()) / 2, Panel1->y() + panelHeight + 9);
    setFixedSize(clientWidth, OKButton->y() + OKButton->height() + 6);
}

void TFormAboutBox::showEvent(QShowEvent* event) {
    // Centred on the screen, not over the main window.
    const QScreen* screen = parentWidget() ? parentWidget()->screen() : QGuiApplication::primaryScreen();
    // With no screen the dialog keeps its position.
    if (screen) {
        const QRect area = screen->availableGeometry();
        move(area.x() + (area.width() - width()) / 2, area.y() + (area.height() - height()) / 2);
    }
    QDialog::showEvent(event);
}

void TFormAboutBox::OKButtonClick() {
    // Closes the dialog with an accepted result.
    accept();
}

void TFormAboutBox::lblURLClick() {
    OpenWebAddress(lblURL->text(), FOpener);
}

}  // namespace varnel
