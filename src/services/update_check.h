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

class MessagePresenter;

class UpdateCheck final : public QObject {
    Q_OBJECT
public:
    // owner: the parent of the message boxes; it outlives this check.
    // showAboutBox shows the About window modally and returns when it closes.
    UpdateCheck(QWidget* owner, TServicesConfig config, MessagePresenter& presenter,
                std::function<void()> showAboutBox);
    UpdateCheck(const UpdateCheck&) = delete;
    UpdateCheck& operator=(const UpdateCheck&) = delete;

    // Asks the site, unless a check runs already; the outcome is shown once
    // the answer (or the failure) is in.
    void checkForUpdate();
    bool running() const { return m_running; }

    static constexpr const char* kUserAgent = "Mozilla/4.0 (compatible; Varnel)";

signals:
    // A request went out (true), or its answer came in (false), before the
    // answer is shown.
    void runningChanged(bool running);

private:
    // Tests see whether a request went out.
    friend class UpdateCheckTestAccess;

    void setRunning(bool running);
    void showAnswer(const THttpResult& answer);

    QWidget* m_owner;
    TServicesConfig m_config;
    MessagePresenter& m_presenter;
    std::function<void()> m_showAboutBox;
    HttpClient m_http;
    bool m_running = false;
};

}  // namespace varnel
