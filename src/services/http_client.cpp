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
class THttpExchange final : public QObject {
public:
    THttpExchange(QNetworkReply* reply, const THttpRequestSettings& settings, THttpClient::TDone done,
                  QObject* client)
        : QObject(client), FReply(reply), FSettings(settings), FDone(std::move(done)) {
        FStallTimer.setSingleShot(true);
        FStallTimer.setInterval(FSettings.StallTimeout);
        connect(&FStallTimer, &QTimer::timeout, this, [this] {
            FStalled = true;
            FReply->abort();
        });
        connect(FReply, &QNetworkReply::metaDataChanged, this, [this] { FStallTimer.start(); });
        connect(FReply, &QNetworkReply::readyRead, this, &THttpExchange::Receive);
        connect(FReply, &QNetworkReply::finished, this, &THttpExchange::Finish);
        FStallTimer.start();
    }
    ~THttpExchange() override {
        if (FReply == nullptr) return;
        FReply->disconnect(this);
        FReply->abort();
        delete FReply;
    }
    THttpExchange(const THttpExchange&) = delete;
    THttpExchange& operator=(const THttpExchange&) = delete;

private:
    void Receive() {
        FStallTimer.start();
        if (FTooLarge) return;
        if (FReceived.size() + FReply->bytesAvailable() > FSettings.BodyLimit) {
            FTooLarge = true;
            FReceived.clear();
            FReply->abort();
            return;
        }
        FReceived += FReply->readAll();
    }

    void Finish() {
        FStallTimer.stop();
        const THttpResult result = Result();
        FReply->disconnect(this);
        FReply->deleteLater();
        FReply = nullptr;
        // From a clean stack, never from inside the reply's or the timer's
        // signal: the caller may end the client there. Not at all once the
        // client has gone.
        QTimer::singleShot(0, parent(), [done = std::move(FDone), result] { done(result); });
        deleteLater();
    }

    THttpResult Result() {
        THttpResult result;
        if (!FTooLarge && FReply->isOpen()) FReceived += FReply->readAll();
        if (FReceived.size() > FSettings.BodyLimit) FTooLarge = true;
        if (FTooLarge) {
            result.Message =
                QStringLiteral("The answer is larger than %1 KiB").arg(FSettings.BodyLimit / 1024);
            return result;
        }
        const QVariant status = FReply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        result.StatusCode = status.isValid() ? status.toInt() : 0;
        const bool successStatus = result.StatusCode >= 200 && result.StatusCode <= 299;
        // Bytes that arrived under an error status are the server's error
        // page, not ours.
        const QByteArray pageBytes = status.isValid() && !successStatus ? QByteArray() : FReceived;
        if (FStalled) {
            result.Message = StallText(FSettings.StallTimeout);
            result.Body = pageBytes;
        } else if (status.isValid() && !successStatus) {
            result.Outcome = THttpResult::TOutcome::ProtocolError;
            result.Message =
                StatusLine(result.StatusCode,
                           FReply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toByteArray());
        } else if (FReply->error() != QNetworkReply::NoError || !status.isValid()) {
            result.Message = FReply->errorString();
            result.Body = pageBytes;
        } else {
            result.Outcome = THttpResult::TOutcome::Success;
            result.Body = pageBytes;
        }
        return result;
    }

    QNetworkReply* FReply;
    const THttpRequestSettings& FSettings;  // the client's, which outlives this
    THttpClient::TDone FDone;
    QTimer FStallTimer;
    QByteArray FReceived;
    bool FStalled = false;
    bool FTooLarge = false;
};

}  // namespace

THttpClient::THttpClient(THttpRequestSettings settings, QObject* parent)
    : QObject(parent), FSettings(std::move(settings)) {
    FManager.setProxy(QNetworkProxy(QNetworkProxy::NoProxy));
    FManager.setCookieJar(new QNetworkCookieJar(&FManager));
    FManager.setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
}

THttpClient::~THttpClient() {
    // Their replies belong to FManager, which is still here.
    const QObjectList children = this->children();
    for (QObject* child : children) {
        delete dynamic_cast<THttpExchange*>(child);
    }
}

void THttpClient::Get(const QString& address, TDone done) {
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid()) {
        THttpResult result;
        result.Message = QStringLiteral("Invalid address: %1").arg(address);
        QTimer::singleShot(0, this, [done = std::move(done), result] { done(result); });
        return;
    }

    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::UserAgentHeader, FSettings.UserAgent);
    request.setRawHeader("Accept", FSettings.Accept);
    request.setHeader(QNetworkRequest::ContentTypeHeader, FSettings.ContentType);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    new THttpExchange(FManager.get(request), FSettings, std::move(done), this);
}

}  // namespace varnel
