/*
 * Turns stored settings into what the listener takes. That is the connection settings for a Start,
 * with only the enabled fill servers. It is also the allowed clients, with a message in place of a
 * parse failure.
 */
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
    // Whole minutes from the settings become a duration: 5 gives five minutes.
    connection.IdleTimeout = std::chrono::minutes(settings.IdleMinutes);
    connection.UseTls = settings.UseTls;
    connection.CaFile = settings.TlsCaFile;
    connection.Pins = std::move(pins);
    std::vector<TFillServerSettings> fills;
    for (const TFillServer& stored : settings.FillServers) {
        // Disabled fill servers are left out. The enabled ones keep their stored order.
        if (!stored.Enabled) continue;
        fills.push_back({.Host = stored.Address,
                         .Port = stored.Port,
                         .UseTls = stored.UseTls,
                         .CaFile = stored.TlsCaFile,
                         .User = stored.User,
                         .Password = stored.Password,
                         .Connections = stored.Connections});
    }
    // With no enabled fill server, FillServers keeps its default rather than pointing at an empty
    // list.
    if (!fills.empty()) connection.FillServers = std::make_shared<TFillServers>(std::move(fills));
    return connection;
}

TAllowedClientsSetting AllowedClientsFrom(const std::optional<TByteString>& stored) {
    TAllowedClientsSetting setting;
    // Nothing stored: default Clients and an empty Problem.
    if (!stored) return setting;
    try {
        setting.Clients = TAllowedClients::Parse(*stored);
    } catch (const std::invalid_argument& error) {
        // On a parse error, Clients keeps its default-constructed value. Problem quotes the
        // value's name, adds the parser's message and says the defaults apply.
        setting.Problem =
            std::string("\"") + kAllowedClientsValue + "\": " + error.what() + "; the default ranges apply";
    }
    return setting;
}

}  // namespace varnel
