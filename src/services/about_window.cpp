/*
 * Builds the About dialog by hand at fixed pixel positions. It fills the labels from a version
 * record, then widens and lengthens the panel, the two links and the OK button to fit the measured
 * texts. The short constructor supplies the built-in record, site address and desktop opener; the
 * long one takes them as arguments. Clicking the site or licence link hands an address to
 * OpenWebAddress with the stored opener. showEvent centres the dialog on its screen each time it
 * appears.
 */
#include "services/about_window.h"

#include <algorithm>

#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>

#include "services/clickable_label.h"

namespace varnel {

namespace {
const char* const kLicenceAddress = "https://www.gnu.org/licenses/gpl-3.0.html";
}  // namespace

namespace {

// Each label starts empty at its left and top. SetText later sizes it to its text, and fitToTexts
// then measures that size.
QLabel* AddLabel(QWidget* panel, const char* name, int left, int top) {
    auto* label = new QLabel(panel);
    // The object name lets callers and tests find each label with findChild.
    label->setObjectName(QLatin1String(name));
    label->setTextFormat(Qt::PlainText);
    label->move(left, top);
    return label;
}

void SetText(QLabel* label, const QString& text) {
    label->setText(text);
    // adjustSize makes the label exactly as wide as its text, and fitToTexts reads that width.
    label->adjustSize();
}

}  // namespace

// Delegates to the full constructor with the built-in version record, site address and desktop
// opener.
AboutWindow::AboutWindow(QWidget* parent)
    : AboutWindow(parent, kVersionRecord, QString::fromUtf8(SiteBaseAddress), DesktopUrlOpener()) {}

AboutWindow::AboutWindow(QWidget* parent, const TVersionRecord& record, const QString& siteBaseAddress,
                         TUrlOpener opener)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      m_opener(std::move(opener)) {
    setObjectName(QStringLiteral("aboutWindow"));
    setWindowTitle(QStringLiteral("About"));
    // Starting size only; fitToTexts sets the final one once the texts are in.
    setFixedSize(247, 213);
    QFont formFont = font();
    formFont.setPointSize(8);
    setFont(formFont);

    m_panel = new QFrame(this);
    m_panel->setObjectName(QStringLiteral("panel"));
    m_panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    m_panel->setGeometry(10, 8, 225, 165);

    m_productName = AddLabel(m_panel, "productName", 8, 16);
    QFont nameFont = m_productName->font();
    nameFont.setPointSize(10);
    m_productName->setFont(nameFont);
    m_buildVersion = AddLabel(m_panel, "buildVersion", 8, 44);
    m_productVersion = AddLabel(m_panel, "productVersion", 8, 68);
    m_copyright = AddLabel(m_panel, "copyright", 8, 92);
    m_comments = AddLabel(m_panel, "comments", 8, 116);

    m_siteLink = new ClickableLabel(m_panel);
    m_siteLink->setObjectName(QStringLiteral("siteLink"));
    m_siteLink->setGeometry(28, 140, 169, 13);
    m_siteLink->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_siteLink->styleAsLink();
    // The slot reads the link's own text, so it opens whatever address fillIn put there.
    connect(m_siteLink, &ClickableLabel::clicked, this, &AboutWindow::openSite);

    m_licenceLink = new ClickableLabel(m_panel);
    m_licenceLink->setObjectName(QStringLiteral("licenceLink"));
    m_licenceLink->setText(QStringLiteral("Licence: GNU GPL 3.0 or later"));
    m_licenceLink->setToolTip(QString::fromUtf8(kLicenceAddress));
    m_licenceLink->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_licenceLink->styleAsLink();
    // The licence link has a fixed text and opens the fixed address that is also its tooltip.
    connect(m_licenceLink, &ClickableLabel::clicked, this,
            [this] { OpenWebAddress(QString::fromUtf8(kLicenceAddress), m_opener); });

    m_okButton = new QPushButton(QStringLiteral("OK"), this);
    m_okButton->setObjectName(QStringLiteral("okButton"));
    m_okButton->setGeometry(83, 182, 75, 25);
    m_okButton->setDefault(true);
    connect(m_okButton, &QPushButton::clicked, this, &QDialog::accept);

    for (QLabel* label : {m_productName, m_buildVersion, m_productVersion, m_copyright, m_comments,
                          static_cast<QLabel*>(m_siteLink), static_cast<QLabel*>(m_licenceLink)}) {
        label->setAttribute(Qt::WA_TranslucentBackground);
    }

    // Called last because it measures the labels and links created above.
    fillIn(record, siteBaseAddress);
}

QString AboutWindow::buildVersionText(const TVersionRecord& record) {
    return QStringLiteral("Build Version: %1.%2.%3.%4")
        .arg(record.FileVersion[0])
        .arg(record.FileVersion[1])
        .arg(record.FileVersion[2])
        .arg(record.FileVersion[3]);
}

QString AboutWindow::productVersionText(const TVersionRecord& record) {
    QString text = QStringLiteral("Product Version: ") + QString::fromUtf8(record.ProductVersion);
    // A prerelease "2.0" reads "Product Version: 2.0 beta".
    if (record.Prerelease) text += QStringLiteral(" beta");
    return text;
}

void AboutWindow::fillIn(const TVersionRecord& record, const QString& siteBaseAddress) {
    m_siteLink->setText(siteBaseAddress);
    // A build without a site has nowhere to send the user.
    m_siteLink->setVisible(!siteBaseAddress.isEmpty());
    SetText(m_productName, QString::fromUtf8(record.ProductName));
    SetText(m_copyright, QString::fromUtf8(record.Copyright));
    // Without a site the comments line is empty as well, so nothing points to a hidden address.
    SetText(m_comments, siteBaseAddress.isEmpty()
                            ? QString()
                            : QStringLiteral("Get instructions and the latest updates at:"));
    SetText(m_productVersion, productVersionText(record));
    SetText(m_buildVersion, buildVersionText(record));
    // Runs after every text is set, since it measures them.
    fitToTexts();
}

// The layout was drawn for a narrow Windows font; with the fonts here the
// texts can be wider, so the panel grows to show them whole rather than cut.
void AboutWindow::fitToTexts() {
    // The labels' left position serves as the margin on both sides: at 8, a label ending at 230
    // needs a 238-wide panel.
    const int margin = m_productName->x();
    int panelWidth = 225;
    for (QLabel* label : {m_productName, m_buildVersion, m_productVersion, m_copyright, m_comments}) {
        panelWidth = std::max(panelWidth, label->x() + label->width() + margin);
    }
    const QSize urlText = m_siteLink->fontMetrics().size(Qt::TextSingleLine, m_siteLink->text());
    // The text width plus 4 pixels of slack, never narrower than the constructor's 169.
    const int urlWidth = std::max(169, urlText.width() + 4);
    panelWidth = std::max(panelWidth, urlWidth + 2 * margin);
    const int urlHeight = std::max(13, urlText.height());
    // Centred in the panel: a 225 panel and 169 link start it at 28, the constructor's place.
    m_siteLink->setGeometry((panelWidth - urlWidth) / 2, 140, urlWidth, urlHeight);
    const QSize licenceText = m_licenceLink->fontMetrics().size(Qt::TextSingleLine, m_licenceLink->text());
    // The licence text, with the same 4 pixels and both margins, can widen the panel further.
    panelWidth = std::max(panelWidth, licenceText.width() + 4 + 2 * margin);
    // Under the site's address, or in its place in a build without a site.
    const int licenceTop = m_siteLink->isVisibleTo(m_panel) ? 140 + urlHeight + 4 : 140;
    m_licenceLink->setGeometry((panelWidth - licenceText.width() - 4) / 2, licenceTop,
                               licenceText.width() + 4, licenceText.height());
    // Tall enough for the licence link and a margin below it, never under 165.
    const int panelHeight = std::max(165, m_licenceLink->y() + m_licenceLink->height() + margin);
    m_panel->resize(panelWidth, panelHeight);

    // Leaves 12 pixels right of the panel: 10 + 225 + 12 = 247, the constructor's width.
    const int clientWidth = m_panel->x() + panelWidth + 12;
    // OK is centred and sits 9 below the panel. With a 165-high panel at 8 that is 182, and the
    // dialog is 182 + 25 + 6 = 213 high, as first set.
    m_okButton->move((clientWidth - m_okButton->width()) / 2, m_panel->y() + panelHeight + 9);
    setFixedSize(clientWidth, m_okButton->y() + m_okButton->height() + 6);
}

void AboutWindow::showEvent(QShowEvent* event) {
    // Centred on the screen, not over the main window.
    const QScreen* screen = parentWidget() ? parentWidget()->screen() : QGuiApplication::primaryScreen();
    // With no screen the dialog keeps its position.
    if (screen) {
        const QRect area = screen->availableGeometry();
        move(area.x() + (area.width() - width()) / 2, area.y() + (area.height() - height()) / 2);
    }
    QDialog::showEvent(event);
}

void AboutWindow::openSite() {
    // Opens exactly the text the link shows.
    OpenWebAddress(m_siteLink->text(), m_opener);
}

}  // namespace varnel
