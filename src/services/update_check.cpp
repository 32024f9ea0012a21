#include "services/update_check.h"

#include <string>

#include "services/message_presenter.h"
#include "services/service_text.h"

namespace varnel {

TUpdateCheck::TUpdateCheck(QWidget* owner, TServicesConfig config, TMessagePresenter& presenter,
                           std::function<void()> showAboutBox)
    : FOwner(owner),
      FConfig(std::move(config)),
      FPresenter(presenter),
      FShowAboutBox(std::move(showAboutBox)),
      FHttp(THttpRequestSettings{.UserAgent = kUserAgent, .StallTimeout = FConfig.StallTimeout}) {}

void TUpdateCheck::CheckForUpdate() {
    if (FRunning) return;
    if (FConfig.Prerelease) {
        ShowStandardError(FPresenter, FOwner, QStringLiteral("beta versions don't support this feature"));
        return;
    }
    const std::string address =
        UpdateAddress(FConfig.SiteBaseAddress.toStdString(), FConfig.ProductVersion.toStdString());
    SetRunning(true);
    FHttp.Get(QString::fromStdString(address), [this](const THttpResult& answer) {
        SetRunning(false);
        ShowAnswer(answer);
    });
}

void TUpdateCheck::SetRunning(bool running) {
    FRunning = running;
    emit runningChanged(running);
}

void TUpdateCheck::ShowAnswer(const THttpResult& answer) {
    if (!answer.Succeeded()) {
        FPresenter.ShowError(FOwner, RequestFailureText(answer.Message));
        return;
    }
    const TByteView body(answer.Body.constData(), static_cast<std::size_t>(answer.Body.size()));
    if (IsLatestVersionAnswer(body)) {
        FPresenter.ShowMessage(FOwner, QStringLiteral("You have the most recent version."));
        return;
    }
    const std::string version = ReportedVersion(body);
    FPresenter.ShowMessage(FOwner, version.empty() ? QStringLiteral("There is an upgrade available!")
                                                   : QStringLiteral("There is an upgrade available!\r\n"
                                                                    "The site reports version %1.")
                                                         .arg(QString::fromLatin1(version)));
    if (FShowAboutBox) FShowAboutBox();
}

}  // namespace varnel
