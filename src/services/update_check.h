#pragma once

// "Check for Update": asks the site whether this version is the latest and
// says so. The main window owns one, next to its Help menu item, and calls
// CheckForUpdate from the item's click.

#include <functional>

#include "services/http_client.h"
#include "services/services_config.h"

class QAction;
class QWidget;

namespace varnel {

class TMessagePresenter;

class TUpdateCheck {
public:
    // showAboutBox shows the About window modally and returns when it closes.
    TUpdateCheck(TServicesConfig config, TMessagePresenter& presenter, std::function<void()> showAboutBox);
    TUpdateCheck(const TUpdateCheck&) = delete;
    TUpdateCheck& operator=(const TUpdateCheck&) = delete;

    // item is disabled while the check runs and enabled after every outcome;
    // parent owns the message boxes.
    void CheckForUpdate(QAction* item, QWidget* parent);

    static constexpr const char* kUserAgent = "Mozilla/4.0 (compatible; Varnel)";

private:
    TServicesConfig FConfig;
    TMessagePresenter& FPresenter;
    std::function<void()> FShowAboutBox;
    THttpClient FHttp;
};

}  // namespace varnel
