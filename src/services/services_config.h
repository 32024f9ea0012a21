#pragma once

// What the online services take from the build: the site, the product
// version and the prerelease flag, plus the few things tests replace (the
// site, the flag, the stall time-out, the address opener). The main window
// builds one with FromBuild() and hands it to each service it owns.

#include <chrono>

#include <QString>

#include <varnel/version_record.h>

#include "services/web_address.h"

namespace varnel {

struct TServicesConfig {
    QString SiteBaseAddress;
    QString ProductVersion;
    bool Prerelease = false;
    std::chrono::milliseconds StallTimeout{60000};
    TUrlOpener Opener;

    static TServicesConfig fromBuild() {
        TServicesConfig config;
        config.SiteBaseAddress = QString::fromUtf8(varnel::SiteBaseAddress);
        config.ProductVersion = QString::fromUtf8(kVersionRecord.ProductVersion);
        config.Prerelease = kVersionRecord.Prerelease;
        config.Opener = DesktopUrlOpener();
        return config;
    }
};

}  // namespace varnel
