#pragma once

// The relay tests' TLS settings: the test server's CA as the extra CA file
// and a pin store of their own.

#include <memory>
#include <string>

#include "relay/connection_context.h"
#include "relay/tls_client.h"
#include "tls_peer.h"

namespace varnel::test {

// TLS to the test server with the test CA as the extra CA file.
class TTlsSetup {
public:
    TConnectionSettings Settings(int port, const std::string& host = "127.0.0.1", bool withCa = true) const {
        TConnectionSettings settings{host, port, 0};
        settings.UseTls = true;
        if (withCa) settings.CaFile = FCaFile;
        settings.Pins = FPins;
        return settings;
    }
    TCertificatePins& Pins() { return *FPins; }

private:
    TTempFolder FFolder;
    std::string FCaFile = FFolder.Write("ca.pem", TTestCertificates::Get().CaPem);
    std::shared_ptr<TCertificatePins> FPins = std::make_shared<TCertificatePins>();
};

}  // namespace varnel::test
