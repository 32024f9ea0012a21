#pragma once

#include <QDialog>
#include <string>

#include "relay/connect_failure.h"

class QPushButton;

namespace varnel {

// Shown when a news server's certificate failed verification: why, in plain
// words, and what the certificate says of itself, so the user can decide to
// trust it for this server. Trust accepts the dialog; the window stores the
// pin. Never modal: relays and the rest of the window carry on while it is
// open.
class CertificateDialog final : public QDialog {
    Q_OBJECT
public:
    // failure must carry the certificate's details.
    explicit CertificateDialog(const TConnectFailure& failure, QWidget* parent = nullptr);

    // The dialog for failure's server, shown, deleted when closed: one per
    // server at a time, as a newsreader opens several connections at once
    // and each is refused alike. Null when that server's is open already
    // (it is raised instead), or when failure has no certificate to trust.
    static CertificateDialog* openFor(QWidget& parent, const TConnectFailure& failure);

    // "host:port", the name the pin is stored under.
    const std::string& place() const { return m_place; }
    const std::string& fingerprint() const { return m_fingerprint; }

    QPushButton* trustButton() const { return m_trustButton; }
    QPushButton* cancelButton() const { return m_cancelButton; }

private:
    std::string m_place;
    std::string m_fingerprint;
    QPushButton* m_trustButton = nullptr;
    QPushButton* m_cancelButton = nullptr;
};

}  // namespace varnel
