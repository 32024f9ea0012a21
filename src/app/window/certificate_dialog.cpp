/*
 * Builds a non-modal dialog that shows why a news server's certificate was refused and what the
 * certificate says of itself, so the user can choose to trust it. The constructor lays out the
 * reason in bold, then advice that depends on whether a pinned certificate changed, then the
 * certificate's fields and fingerprint, then Trust and Cancel buttons. openFor allows at most one
 * visible dialog per "host:port" among the parent's children. Accepting only closes the dialog,
 * and whoever handles its result reads place() and fingerprint() to store the pin.
 */
#include "app/window/certificate_dialog.h"

#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace varnel {

namespace {

// A certificate names itself: its subject and issuer can be as long as the
// server likes. Enough to recognise it on one line; the fingerprint is what
// identifies it.
constexpr qsizetype kShownNameLength = 120;

// Converts from UTF-8 and cuts anything longer than 120 characters to 119 plus an ellipsis, so a
// 300-character subject shows as 119 characters followed by "…".
QString ShownText(const std::string& text) {
    QString shown = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    if (shown.size() > kShownNameLength) shown = shown.left(kShownNameLength - 1) + QChar(0x2026);
    return shown;
}

// Plain text keeps names taken from the certificate from being read as rich text, and making them
// selectable lets the user copy them. Only the longer sentences ask for wrapping.
QLabel* DetailLabel(const QString& text, const char* name, QWidget* parent, bool wrap = false) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(wrap);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

}  // namespace

CertificateDialog::CertificateDialog(const TConnectFailure& failure, QWidget* parent)
    : QDialog(parent), m_place(ServerPlace(failure.Host, failure.Port)) {
    setObjectName(QStringLiteral("certificateDialog"));
    setWindowTitle(QStringLiteral("Varnel - Server Certificate"));
    // With no certificate every field shows empty and the fingerprint stays empty, which leaves
    // Trust disabled further down.
    const TCertificateDetails details = failure.Certificate.value_or(TCertificateDetails{});
    m_fingerprint = details.Fingerprint;
    // PinChanged chooses the advice: a warning that this is not the certificate trusted before, or
    // a note that nothing was sent yet.
    const bool changed = failure.PinChanged;

    auto* layout = new QVBoxLayout(this);
    // Wrapped lines get the height they need.
    layout->setSizeConstraint(QLayout::SetMinimumSize);
    const QString place = ShownText(m_place);
    QLabel* reason = DetailLabel(QStringLiteral("%1: %2.").arg(place, ShownText(failure.PlainReason)),
                                 "reasonLabel", this, true);
    QFont bold = reason->font();
    bold.setBold(true);
    reason->setFont(bold);
    layout->addWidget(reason);
    layout->addWidget(DetailLabel(
        changed ? QStringLiteral("This is not the certificate you trusted for %1. Unless your provider "
                                 "announced a new one, someone may be between you and the server.")
                      .arg(place)
                : QStringLiteral("Nothing was sent to the server. Trust this certificate only if you know "
                                 "it is your news server's own."),
        "adviceLabel", this, true));

    auto* form = new QFormLayout;
    form->setFieldGrowthPolicy(QFormLayout::ExpandingFieldsGrow);
    form->addRow(QStringLiteral("Subject:"), DetailLabel(ShownText(details.Subject), "subjectLabel", this));
    form->addRow(QStringLiteral("Issuer:"), DetailLabel(ShownText(details.Issuer), "issuerLabel", this));
    form->addRow(QStringLiteral("Valid from:"),
                 DetailLabel(ShownText(details.NotBefore), "notBeforeLabel", this));
    form->addRow(QStringLiteral("Valid until:"),
                 DetailLabel(ShownText(details.NotAfter), "notAfterLabel", this));
    QLabel* fingerprint = DetailLabel(ShownText(details.Fingerprint), "fingerprintLabel", this);
    // A fixed-width font keeps characters in columns while the user compares the fingerprint
    // character by character.
    fingerprint->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    layout->addLayout(form);
    // On a line of its own, in full, as the user compares it with what the
    // provider publishes.
    layout->addWidget(new QLabel(QStringLiteral("SHA-256 fingerprint:"), this));
    layout->addWidget(fingerprint);

    auto* buttons = new QDialogButtonBox(this);
    m_trustButton =
        buttons->addButton(QStringLiteral("&Trust This Certificate"), QDialogButtonBox::AcceptRole);
    m_trustButton->setObjectName(QStringLiteral("trustButton"));
    m_cancelButton = buttons->addButton(QDialogButtonBox::Cancel);
    m_cancelButton->setText(QStringLiteral("Cancel"));
    m_cancelButton->setObjectName(QStringLiteral("cancelButton"));
    // Enter must not trust a certificate by accident.
    m_trustButton->setAutoDefault(false);
    m_cancelButton->setDefault(true);
    // Accepting or rejecting only finishes the dialog; the trust itself is acted on by whoever
    // listens for its result.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    // Without a fingerprint there is nothing that could be pinned.
    m_trustButton->setEnabled(!m_fingerprint.empty());
    setMinimumWidth(420);
}

CertificateDialog* CertificateDialog::openFor(QWidget& parent, const TConnectFailure& failure) {
    // Without certificate details there is nothing to show or pin, so no dialog opens.
    if (!failure.Certificate) return nullptr;
    const std::string place = ServerPlace(failure.Host, failure.Port);
    // Only visible dialogs count, so a hidden one for the same place does not stop a new one from
    // opening.
    for (CertificateDialog* open : parent.findChildren<CertificateDialog*>()) {
        if (open->place() == place && open->isVisible()) {
            open->raise();
            return nullptr;
        }
    }
    auto* dialog = new CertificateDialog(failure, &parent);
    // The dialog deletes itself once closed, so the returned pointer must not be kept past that.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->show();
    dialog->raise();
    return dialog;
}

}  // namespace varnel
