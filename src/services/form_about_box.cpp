#include "form_about_box.h"

#include <QFrame>
#include <QLabel>
#include <QPushButton>

#include "clickable_label.h"

namespace varnel {

namespace {

QLabel* AddLabel(QWidget* panel, int left, int top) {
    auto* label = new QLabel(panel);
    label->setTextFormat(Qt::PlainText);
    label->move(left, top);
    return label;
}

void SetText(QLabel* label, const QString& text) {
    label->setText(text);
    label->adjustSize();
}

}  // namespace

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
    connect(lblURL, &TClickableLabel::clicked, this, &TFormAboutBox::lblURLClick);

    OKButton = new QPushButton(QStringLiteral("OK"), this);
    OKButton->setGeometry(83, 182, 75, 25);
    OKButton->setDefault(true);
    connect(OKButton, &QPushButton::clicked, this, &TFormAboutBox::OKButtonClick);

    for (QLabel* label : {ProductName, Version, ProductVersion, Copyright, Comments,
                          static_cast<QLabel*>(lblURL)}) {
        label->setAttribute(Qt::WA_TranslucentBackground);
    }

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
    if (record.Prerelease) text += QStringLiteral(" beta");
    return text;
}

void TFormAboutBox::FormCreate(const TVersionRecord& record, const QString& siteBaseAddress) {
    lblURL->setText(siteBaseAddress);
    SetText(ProductName, QString::fromUtf8(record.ProductName));
    SetText(Copyright, QString::fromUtf8(record.Copyright));
    SetText(Comments, QStringLiteral("Get instructions and the latest updates at:"));
    SetText(ProductVersion, ProductVersionText(record));
    SetText(Version, BuildVersionText(record));
}

void TFormAboutBox::OKButtonClick() {
    accept();
}

void TFormAboutBox::lblURLClick() {
    OpenWebAddress(lblURL->text(), FOpener);
}

}  // namespace varnel
