#include "services/update_check.h"

#include <exception>

#include <QAction>
#include <QPointer>

#include "services/message_presenter.h"
#include "services/service_text.h"

namespace varnel {

namespace {

// Enables the item again however the check ends. The item may be gone by
// then: the local event loop lets the window go on working.
class TEnableAgain {
public:
    explicit TEnableAgain(QAction* item) : FItem(item) {
        if (FItem) FItem->setEnabled(false);
    }
    ~TEnableAgain() {
        if (FItem) FItem->setEnabled(true);
    }
    TEnableAgain(const TEnableAgain&) = delete;
    TEnableAgain& operator=(const TEnableAgain&) = delete;

private:
    QPointer<QAction> FItem;
};

}  // namespace

TUpdateCheck::TUpdateCheck(TServicesConfig config, TMessagePresenter& presenter,
                           std::function<void()> showAboutBox)
    : FConfig(std::move(config)),
      FPresenter(presenter),
      FShowAboutBox(std::move(showAboutBox)),
      FHttp(THttpRequestSettings{.UserAgent = kUserAgent, .StallTimeout = FConfig.StallTimeout}) {}

void TUpdateCheck::CheckForUpdate(QAction* item, QWidget* parent) {
    TEnableAgain enableAgain(item);
    if (FConfig.Prerelease) {
        ShowStandardError(FPresenter, parent, QStringLiteral("beta versions don't support this feature"));
        return;
    }
    try {
        const std::string address =
            UpdateAddress(FConfig.SiteBaseAddress.toStdString(), FConfig.ProductVersion.toStdString());
        const THttpResult answer = FHttp.Get(QString::fromStdString(address));
        if (!answer.Succeeded()) {
            FPresenter.ShowError(parent, RequestFailureText(answer.Message));
            return;
        }
        if (IsLatestVersionAnswer(
                TByteView(answer.Body.constData(), static_cast<std::size_t>(answer.Body.size())))) {
            FPresenter.ShowMessage(parent, QStringLiteral("You have the most recent version."));
            return;
        }
        const std::string version =
            ReportedVersion(TByteView(answer.Body.constData(), static_cast<std::size_t>(answer.Body.size())));
        FPresenter.ShowMessage(parent, version.empty() ? QStringLiteral("There is an upgrade available!")
                                                       : QStringLiteral("There is an upgrade available!\r\n"
                                                                        "The site reports version %1.")
                                                             .arg(QString::fromLatin1(version)));
        if (FShowAboutBox) FShowAboutBox();
    } catch (const std::exception& error) {
        FPresenter.ShowError(parent, RequestFailureText(QString::fromLocal8Bit(error.what())));
    }
}

}  // namespace varnel
