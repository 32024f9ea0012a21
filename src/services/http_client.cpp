#include "services/http_client.h"

#include <QNetworkCookieJar>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>

namespace varnel {

namespace {

QString StatusLine(int status, const QByteArray& reason) {
    // Qt does not tell the server's protocol version; HTTP/2 is switched off,
    // so the exchange is HTTP/1.1.
    QString line = QStringLiteral("HTTP/1.1 %1").arg(status);
    if (!reason.isEmpty()) line += QLatin1Char(' ') + QString::fromLatin1(reason);
    return line;
}

QString StallText(std::chrono::milliseconds timeout) {
    return QStringLiteral("The server sent no data for %1 seconds")
        .arg(static_cast<double>(timeout.count()) / 1000.0);
}

// One request in flight: gathers the body within its bound, aborts a reply
// that stalls, and makes the result when the reply ends. A child of its
// client, which deletes it (and so its reply, unreported) when it goes first.
class HttpExchange final : public QObject {
public:
    HttpExchange(QNetworkReply* reply, const THttpRequestSettings& settings, HttpClient::TDone done,
                 QObject* client)
        : QObject(client), m_reply(reply), m_settings(settings), m_done(std::move(done)) {
        m_stallTimer.setSingleShot(true);
        m_stallTimer.setInterval(m_settings.StallTimeout);
        connect(&m_stallTimer, &QTimer::timeout, this, [this] {
            m_stalled = true;
            m_reply->abort();
        });
        connect(m_reply, &QNetworkReply::metaDataChanged, this, [this] { m_stallTimer.start(); });
        connect(m_reply, &QNetworkReply::readyRead, this, &HttpExchange::receive);
        connect(m_reply, &QNetworkReply::finished, this, &HttpExchange::finish);
        m_stallTimer.start();
    }
    ~HttpExchange() override {
        if (m_reply == nullptr) return;
        m_reply->disconnect(this);
        m_reply->abort();
        delete m_reply;
    }
    HttpExchange(const HttpExchange&) = delete;
    HttpExchange& operator=(const HttpExchange&) = delete;

private:
    void receive() {
        m_stallTimer.start();
        if (m_tooLarge) return;
        if (m_received.size() + m_reply->bytesAvailable() > m_settings.BodyLimit) {
            m_tooLarge = true;
            m_received.clear();
            m_reply->abort();
            return;
        }
        m_received += m_reply->readAll();
    }

    void finish() {
        m_stallTimer.stop();
        const THttpResult result = takeResult();
        m_reply->disconnect(this);
        m_reply->deleteLater();
        m_reply = nullptr;
        // From a clean stack, never from inside the reply's or the timer's
        // signal: the caller may end the client there. Not at all once the
        // client has gone.
        QTimer::singleShot(0, parent(), [done = std::move(m_done), result] { done(result); });
        deleteLater();
    }

    THttpResult takeResult() {
        THttpResult result;
        if (!m_tooLarge && m_reply->isOpen()) m_received += m_reply->readAll();
        if (m_received.size() > m_settings.BodyLimit) m_tooLarge = true;
        if (m_tooLarge) {
            result.Message =
                QStringLiteral("The answer is larger than %1 KiB").arg(m_settings.BodyLimit / 1024);
            return result;
        }
        const QVariant status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        result.StatusCode = status.isValid() ? status.toInt() : 0;
        const bool successStatus = result.StatusCode >= 200 && result.StatusCode <= 299;
        // Bytes that arrived under an error status are the server's error
        // page, not ours.
        const QByteArray pageBytes = status.isValid() && !successStatus ? QByteArray() : m_received;
        if (m_stalled) {
            result.Message = StallText(m_settings.StallTimeout);
            result.Body = pageBytes;
        } else if (status.isValid() && !successStatus) {
            result.Outcome = THttpResult::TOutcome::ProtocolError;
            result.Message =
                StatusLine(result.StatusCode,
                           m_reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toByteArray());
        } else if (m_reply->error() != QNetworkReply::NoError || !status.isValid()) {
            result.Message = m_reply->errorString();
            result.Body = pageBytes;
        } else {
            result.Outcome = THttpResult::TOutcome::Success;
            result.Body = pageBytes;
        }
        return result;
    }

    QNetworkReply* m_reply;
    const THttpRequestSettings& m_settings;  // the client's, which outlives this
    HttpClient::TDone m_done;
    QTimer m_stallTimer;
    QByteArray m_received;
    bool m_stalled = false;
    bool m_tooLarge = false;
};

}  // namespace

HttpClient::HttpClient(THttpRequestSettings settings, QObject* parent)
    : QObject(parent), m_settings(std::move(settings)) {
    m_manager.setProxy(QNetworkProxy(QNetworkProxy::NoProxy));
    m_manager.setCookieJar(new QNetworkCookieJar(&m_manager));
    m_manager.setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
}

HttpClient::~HttpClient() {
    // Their replies belong to FManager, which is still here.
    const QObjectList children = this->children();
    for (QObject* child : children) {
        delete dynamic_cast<HttpExchange*>(child);
    }
}

void HttpClient::get(const QString& address, TDone userDone) {
    ++m_running;
    TDone done = [this, userDone = std::move(userDone)](const THttpResult& result) {
        --m_running;
        userDone(result);
    };
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid()) {
        THttpResult result;
        result.Message = QStringLiteral("Invalid address: %1").arg(address);
        QTimer::singleShot(0, this, [done = std::move(done), result] { done(result); });
        return;
    }

    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::UserAgentHeader, m_settings.UserAgent);
    request.setRawHeader("Accept", m_settings.Accept);
    request.setHeader(QNetworkRequest::ContentTypeHeader, m_settings.ContentType);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    new HttpExchange(m_manager.get(request), m_settings, std::move(done), this);
}

}  // namespace varnel
