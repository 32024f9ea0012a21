/*
 * Runs the relay for the window or the console. The constructor wires the optional rows into the
 * event fan-out. Start turns stored settings into connection settings and hands them to the
 * listener. The setters pass later changes straight to the listener, the shared pins or the
 * transcode snapshot. The overview index and MIME verdicts are shared pointers handed over on each
 * Start, so the relays keep the same objects from one Start to the next.
 */
#include "service/relay_service.h"

#include <stdexcept>
#include <utility>

#include "relay/local_address.h"
#include "service/relay_settings.h"

namespace varnel {

TRelayService::TRelayService(TIndicatorStrip* strip, const TShowOptions& show)
    : FListener(FHandoff, &FEvents, FTranscode) {
    // The rows subscribe here, in the constructor, so they come before any sink added later
    // through Subscribe.
    if (strip != nullptr) {
        FRows = std::make_unique<TIndicatorRows>(*strip, show);
        FEvents.Subscribe(*FRows);
    }
}

TRelayService::~TRelayService() {
    Stop();
}

void TRelayService::Subscribe(TConnectionEventSink& sink) {
    FEvents.Subscribe(sink);
}

void TRelayService::Start(const TStoredSettings& settings) {
    // Checked first, so settings without a server leave the listener and the overview index
    // untouched.
    if (settings.AddressText.empty()) throw std::runtime_error("No server to connect to");
    TConnectionSettings connection = ConnectionSettingsFrom(settings, FPins);
    connection.MimeVerdicts = FMimeVerdicts;
    // The index key is address and port joined by a space, so ports 119 and 563 on one host give
    // two keys, and changing the port alone starts a fresh index.
    const std::string server =
        std::string(connection.RemoteAddress) + " " + std::to_string(connection.RemotePort);
    if (server != FOverviewServer) {
        FOverviewIndex = std::make_shared<TOverviewIndex>();
        FOverviewServer = server;
    }
    connection.OverviewIndex = FOverviewIndex;
    FListener.SetConnectionSettings(connection);
    // Kept for NewsreaderAddress, which reads it after Start.
    FRunLocally = settings.Options[TOption::RunLocally];
    FListener.StartListening(settings.LocalPort, FRunLocally);
}

void TRelayService::Stop() {
    FListener.StopListening();
}

std::string TRelayService::NewsreaderAddress() const {
    return FRunLocally ? FListener.ListeningAddress() : LookupLocalAddress();
}

void TRelayService::SetAllowedClients(TAllowedClients allowed) {
    FListener.SetAllowedClients(std::move(allowed));
}

void TRelayService::SetTrustedCertificates(const std::map<std::string, std::string>& pins) {
    FPins = std::make_shared<TCertificatePins>(pins);
}

void TRelayService::TrustCertificate(const std::string& place, const std::string& fingerprint) {
    // Adds to the pins object the relays already share. SetTrustedCertificates instead replaces
    // that object, and only a later Start hands the new one on.
    FPins->Trust(place, fingerprint);
}

void TRelayService::SetTranscodeOptions(const TTranscodeOptions& options) {
    FTranscode.Store(options);
    // Wakes the relays so live connections take the stored options at their next pass.
    FListener.WakeRelays();
}

void TRelayService::SetShowOptions(const TShowOptions& options) {
    // With no strip there are no rows, and the options go nowhere.
    if (FRows) FRows->SetOptions(options);
}

}  // namespace varnel
