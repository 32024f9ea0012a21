// Certificates a news server presented that failed verification: the
// dialog that shows them and the pin the user can choose to store.
#include <QPushButton>

#include "app/window/certificate_dialog.h"
#include "app/window/main_window.h"
#include "indicators/activity_log.h"
#include "relay/allowed_clients.h"
#include "service/relay_service.h"
#include "services/message_presenter.h"
#include "settings/settings_operations.h"

namespace varnel {

void MainWindow::ConnectionEvent(const TConnectionEvent& event) {
    switch (event.Kind()) {
        case TConnectionEventKind::Refused:
            showListenerNotice(QStringLiteral("refusal"),
                               RefusedPeerMessage(event.Get<TRefusedEvent>().Address));
            break;
        case TConnectionEventKind::TurnedAway:
            showListenerNotice(QStringLiteral("limit"), event.Get<TTurnedAwayEvent>().Reason);
            break;
        case TConnectionEventKind::ConnectFailed:
            // While the window goes, its service's last events still come
            // (the pointer is already null then): no dialog opens for them.
            if (m_service) showConnectFailure(event.Get<TConnectFailedEvent>().Failure);
            break;
        default:
            break;
    }
}

void MainWindow::showConnectFailure(const TConnectFailure& failure) {
    CertificateDialog* dialog = CertificateDialog::openFor(*this, failure);
    if (dialog == nullptr) return;
    connect(dialog, &QDialog::accepted, this,
            [this, dialog] { trustCertificate(dialog->place(), dialog->fingerprint()); });
    connect(dialog, &QDialog::rejected, this, [this, dialog] {
        m_activityLog->addNote(QStringLiteral("The certificate of %1 was not trusted")
                                   .arg(QString::fromStdString(dialog->place())));
    });
}

void MainWindow::trustCertificate(const std::string& place, const std::string& fingerprint) {
    // The relays see the pin at their next handshake, stored or not.
    if (m_service) m_service->TrustCertificate(place, fingerprint);
    try {
        SaveTrustedCertificate(place, fingerprint);
    } catch (const std::exception& error) {
        showError(error);
        return;
    }
    const QString text = QStringLiteral("The certificate of %1 is trusted; the next connection uses it.")
                             .arg(QString::fromStdString(place));
    m_activityLog->addNote(text + QStringLiteral(" (") + QString::fromStdString(fingerprint) +
                           QLatin1Char(')'));
    // The trust answers the failure the status line shows.
    clearStatus();
    showStatus(text);
}

}  // namespace varnel
