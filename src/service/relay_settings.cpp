#include "service/relay_settings.h"

#include <chrono>
#include <stdexcept>
#include <utility>

namespace varnel {

TConnectionSettings ConnectionSettingsFrom(const TStoredSettings& settings,
                                           std::shared_ptr<TCertificatePins> pins) {
    TConnectionSettings connection;
    connection.RemoteAddress = settings.AddressText;
    connection.RemotePort = settings.RemotePort;
    connection.LocalPort = settings.LocalPort;
    connection.IdleTimeout = std::chrono::minutes(settings.IdleMinutes);
    connection.UseTls = settings.UseTls;
    connection.CaFile = settings.TlsCaFile;
    connection.Pins = std::move(pins);
    return connection;
}

TAllowedClientsSetting AllowedClientsFrom(const std::optional<TByteString>& stored) {
    TAllowedClientsSetting setting;
    if (!stored) return setting;
    try {
        setting.Clients = TAllowedClients::Parse(*stored);
    } catch (const std::invalid_argument& error) {
        setting.Problem =
            std::string("\"") + kAllowedClientsValue + "\": " + error.what() + "; the default ranges apply";
    }
    return setting;
}

}  // namespace varnel
