/*
 * Runs one update request at a time. checkForUpdate refuses prereleases, builds the address from
 * the configured site and version, and raises runningChanged. It then sends a GET whose callback
 * lowers the flag again before showAnswer turns the result into a message box.
 */
#include "services/update_check.h"

#include <string>

#include "services/message_presenter.h"
#include "services/service_text.h"

namespace varnel {

UpdateCheck::UpdateCheck(QWidget* owner, TServicesConfig config, MessagePresenter& presenter,
                         std::function<void()> showAboutBox)
    : m_owner(owner),
      m_config(std::move(config)),
      m_presenter(presenter),
      m_showAboutBox(std::move(showAboutBox)),
      m_http(THttpRequestSettings{.UserAgent = kUserAgent, .StallTimeout = m_config.StallTimeout}) {}

void UpdateCheck::checkForUpdate() {
    if (m_running) return;
    if (m_config.Prerelease) {
        ShowStandardError(m_presenter, m_owner, QStringLiteral("beta versions don't support this feature"));
        return;
    }
    const std::string address =
        UpdateAddress(m_config.SiteBaseAddress.toStdString(), m_config.ProductVersion.toStdString());
    setRunning(true);
    m_http.get(QString::fromStdString(address), [this](const THttpResult& answer) {
        setRunning(false);
        showAnswer(answer);
    });
}

void UpdateCheck::setRunning(bool running) {
    m_running = running;
    emit runningChanged(running);
}

void UpdateCheck::showAnswer(const THttpResult& answer) {
    if (!answer.succeeded()) {
        m_presenter.showError(m_owner, RequestFailureText(answer.Message));
        return;
    }
    const TByteView body(answer.Body.constData(), static_cast<std::size_t>(answer.Body.size()));
    if (IsLatestVersionAnswer(body)) {
        m_presenter.showMessage(m_owner, QStringLiteral("You have the most recent version."));
        return;
    }
    const std::string version = ReportedVersion(body);
    // Any body other than "0" is an upgrade; the version line is added only when ReportedVersion
    // accepts the body, so an HTML error page still reads as a plain upgrade notice.
    m_presenter.showMessage(m_owner, version.empty() ? QStringLiteral("There is an upgrade available!")
                                                     : QStringLiteral("There is an upgrade available!\r\n"
                                                                      "The site reports version %1.")
                                                           .arg(QString::fromLatin1(version)));
    // The About window follows only the upgrade message, never the latest-version or failure
    // answers.
    if (m_showAboutBox) m_showAboutBox();
}

}  // namespace varnel
