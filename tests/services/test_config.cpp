#include "motd_rig.h"

using namespace std::chrono_literals;

namespace varnel::test {

TServicesConfig TestConfig(const QString& base, bool prerelease) {
    TServicesConfig config;
    config.SiteBaseAddress = base;
    config.ProductVersion = QStringLiteral("1.2.3.4");
    config.Prerelease = prerelease;
    config.StallTimeout = 300ms;
    config.Opener = [](const QUrl&) { return true; };
    return config;
}

}  // namespace varnel::test
