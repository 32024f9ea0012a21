#pragma once

// The HTTP GET that the update check and the message of the day use: one
// client per service, owned by its service object. A request runs in the
// background of the event loop and reports once, through its callback, when
// it ends; nothing waits for it. Redirects are never followed, no proxy is
// used, and cookies are kept for the client's lifetime.

#include <chrono>
#include <functional>

#include <QByteArray>
#include <QNetworkAccessManager>
#include <QObject>
#include <QString>

namespace varnel {

struct THttpRequestSettings {
    QByteArray UserAgent;
    QByteArray Accept = "text/html, */*";
    QByteArray ContentType = "text/html";
    // A request that receives nothing for this long fails; a hung server must
    // not leave a menu item disabled for ever.
    std::chrono::milliseconds StallTimeout{60000};
    // The update answer and the daily page are small; a larger body fails
    // the request instead of filling memory.
    qsizetype BodyLimit = 1024 * 1024;
};

struct THttpResult {
    enum class TOutcome {
        Success,        // a 2xx answer, read completely
        ProtocolError,  // any other status, redirects included
        Failure,        // no answer: lookup, connection, reading, stall, cancel
    };

    TOutcome Outcome = TOutcome::Failure;
    int StatusCode = 0;  // 0 when no status line came
    // The page on success; after a failure, whatever of a 2xx body had arrived.
    // The body of an error status is never the page, so it is not kept.
    QByteArray Body;
    // The status line ("HTTP/1.1 404 Not Found") for a protocol error; the
    // failure's text otherwise; empty on success.
    QString Message;

    bool succeeded() const { return Outcome == TOutcome::Success; }
};

class HttpClient final : public QObject {
    Q_OBJECT
public:
    using TDone = std::function<void(const THttpResult&)>;

    explicit HttpClient(THttpRequestSettings settings, QObject* parent = nullptr);
    // Requests still running end here, their callbacks never called: what
    // they would report to is going away with the client's owner.
    ~HttpClient() override;
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    // Starts a GET of address. done is called once, from the event loop and
    // never before Get returns, with the outcome; any number may run at once.
    void get(const QString& address, TDone done);

    const THttpRequestSettings& settings() const { return m_settings; }
    // Requests started whose callback has not been called yet.
    int requestsRunning() const { return m_running; }

private:
    THttpRequestSettings m_settings;
    int m_running = 0;
    QNetworkAccessManager m_manager;
};

}  // namespace varnel
