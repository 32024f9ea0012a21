#include "services/http_client.h"

#include <QEventLoop>
#include <QNetworkCookieJar>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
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

}  // namespace

THttpClient::THttpClient(THttpRequestSettings settings) : FSettings(std::move(settings)) {
    FManager.setProxy(QNetworkProxy(QNetworkProxy::NoProxy));
    FManager.setCookieJar(new QNetworkCookieJar(&FManager));
    FManager.setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
}

THttpResult THttpClient::Get(const QString& address) {
    THttpResult result;
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid()) {
        result.Message = QStringLiteral("Invalid address: %1").arg(address);
        return result;
    }

    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::UserAgentHeader, FSettings.UserAgent);
    request.setRawHeader("Accept", FSettings.Accept);
    request.setHeader(QNetworkRequest::ContentTypeHeader, FSettings.ContentType);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);

    QPointer<QNetworkReply> reply = FManager.get(request);
    QByteArray received;
    bool stalled = false;

    QEventLoop loop;
    QTimer stallTimer;
    stallTimer.setSingleShot(true);
    stallTimer.setInterval(FSettings.StallTimeout);
    QObject::connect(&stallTimer, &QTimer::timeout, &loop, [&] {
        stalled = true;
        if (reply) reply->abort();
    });
    auto progress = [&] { stallTimer.start(); };
    QObject::connect(reply, &QNetworkReply::metaDataChanged, &loop, progress);
    bool tooLarge = false;
    QObject::connect(reply, &QNetworkReply::readyRead, &loop, [&] {
        stallTimer.start();
        if (tooLarge) return;
        if (received.size() + reply->bytesAvailable() > FSettings.BodyLimit) {
            tooLarge = true;
            received.clear();
            reply->abort();
            return;
        }
        received += reply->readAll();
    });
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QObject::connect(reply, &QObject::destroyed, &loop, &QEventLoop::quit);
    stallTimer.start();
    if (!reply->isFinished()) loop.exec(QEventLoop::AllEvents);

    if (!reply) {
        result.Message = QStringLiteral("The request was cancelled");
        return result;
    }
    if (!reply->isFinished()) {
        // The loop was told to end from outside (the program is quitting).
        reply->abort();
        result.Message = QStringLiteral("The request was cancelled");
        reply->deleteLater();
        return result;
    }
    stallTimer.stop();
    if (!tooLarge && reply->isOpen()) received += reply->readAll();
    if (received.size() > FSettings.BodyLimit) tooLarge = true;
    if (tooLarge) {
        result.Message = QStringLiteral("The answer is larger than %1 KiB").arg(FSettings.BodyLimit / 1024);
        reply->deleteLater();
        return result;
    }

    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    result.StatusCode = status.isValid() ? status.toInt() : 0;
    const bool successStatus = result.StatusCode >= 200 && result.StatusCode <= 299;
    // Bytes that arrived under an error status are the server's error page,
    // not ours.
    const QByteArray pageBytes = status.isValid() && !successStatus ? QByteArray() : received;
    if (stalled) {
        result.Message = StallText(FSettings.StallTimeout);
        result.Body = pageBytes;
    } else if (status.isValid() && !successStatus) {
        result.Outcome = THttpResult::TOutcome::ProtocolError;
        result.Message = StatusLine(
            result.StatusCode, reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toByteArray());
    } else if (reply->error() != QNetworkReply::NoError || !status.isValid()) {
        result.Message = reply->errorString();
        result.Body = pageBytes;
    } else {
        result.Outcome = THttpResult::TOutcome::Success;
        result.Body = pageBytes;
    }
    reply->deleteLater();
    return result;
}

}  // namespace varnel
