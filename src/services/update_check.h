#pragma once

// "Check for Update": asks the site whether this version is the latest and
// says so when the answer comes. The main window owns one and starts it from
// its Help menu item, which follows runningChanged: nothing here holds the
// item, and nothing waits for the answer.

#include <functional>

#include <QObject>

#include "services/http_client.h"
#include "services/services_config.h"

class QWidget;

namespace varnel {

class TMessagePresenter;

class TUpdateCheck final : public QObject {
    Q_OBJECT
public:
    // owner: the parent of the message boxes; it outlives this check.
    // showAboutBox shows the About window modally and returns when it closes.
    TUpdateCheck(QWidget* owner, TServicesConfig config, TMessagePresenter& presenter,
                 std::function<void()> showAboutBox);
    TUpdateCheck(const TUpdateCheck&) = delete;
    TUpdateCheck& operator=(const TUpdateCheck&) = delete;

    // Asks the site, unless a check runs already; the outcome is shown once
    // the answer (or the failure) is in.
    void CheckForUpdate();
    bool Running() const { return FRunning; }

    static constexpr const char* kUserAgent = "Mozilla/4.0 (compatible; Varnel)";

signals:
    // A request went out (true), or its answer came in (false), before the
    // answer is shown.
    void runningChanged(bool running);

private:
    void SetRunning(bool running);
    void ShowAnswer(const THttpResult& answer);

    QWidget* FOwner;
    TServicesConfig FConfig;
    TMessagePresenter& FPresenter;
    std::function<void()> FShowAboutBox;
    THttpClient FHttp;
    bool FRunning = false;
};

}  // namespace varnel
