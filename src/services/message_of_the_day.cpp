#include "services/message_of_the_day.h"

#include <exception>

#include "services/last_motd_store.h"
#include "services/message_presenter.h"
#include "services/message_window.h"
#include "services/motd_page_scanner.h"
#include "services/service_text.h"

namespace varnel {

TMessageOfTheDay::TMessageOfTheDay(QWidget* owner, TLastMOTDStore& store, TMessagePresenter& presenter,
                                   TServicesConfig config)
    : FOwner(owner),
      FStore(store),
      FPresenter(presenter),
      FConfig(std::move(config)),
      FHttp(THttpRequestSettings{.UserAgent = kUserAgent, .StallTimeout = FConfig.StallTimeout}) {
    FTimer.setObjectName(QStringLiteral("TimerMOTD"));
    connect(&FTimer, &QTimer::timeout, this, &TMessageOfTheDay::CheckTimerFired);
}

template <typename TWork>
void TMessageOfTheDay::Handle(TWork&& work) {
    try {
        work();
    } catch (const std::exception& error) {
        ShowStandardError(FPresenter, FOwner, QString::fromLocal8Bit(error.what()));
    }
}

void TMessageOfTheDay::Arm() {
    FTimer.setInterval(kFirstCheckMs);
    FTimer.start();
}

void TMessageOfTheDay::Disarm() {
    FTimer.stop();
}

void TMessageOfTheDay::ShowMessageOfTheDay() {
    Handle([this] { ShowMOTD(false); });
}

void TMessageOfTheDay::CheckTimerFired() {
    // A new interval restarts the count, so the next check is 12 hours on.
    FTimer.start(kCheckIntervalMs);
    Handle([this] { CheckMOTD(); });
}

void TMessageOfTheDay::CheckMOTD() {
    if (FStore.NeedsFetch(TodayDateText())) ShowMOTD(true);
}

void TMessageOfTheDay::ShowMOTD(bool silent) {
    // Each fetch keeps its own date: a timer check may run while the menu's
    // fetch is out, or its message box open.
    const TByteString date = TodayDateText();
    const std::string address = MOTDAddress(FConfig.SiteBaseAddress.toStdString(), date);
    FHttp.Get(QString::fromStdString(address), [this, date, silent](const THttpResult& answer) {
        Handle([&] { ShowAnswer(answer, date, silent); });
        emit fetchEnded();
    });
}

void TMessageOfTheDay::ShowAnswer(const THttpResult& answer, const TByteString& date, bool silent) {
    if (!answer.Succeeded() && !silent) {
        if (answer.Outcome == THttpResult::TOutcome::ProtocolError && answer.StatusCode == 404) {
            FPresenter.ShowMessage(FOwner, QStringLiteral("No message."));
        } else {
            FPresenter.ShowError(FOwner, RequestFailureText(answer.Message));
        }
    }
    const TByteString page(answer.Body.constData(), static_cast<std::size_t>(answer.Body.size()));
    BuildMOTDWindow(page, date);
}

void TMessageOfTheDay::BuildMOTDWindow(const TByteString& page, const TByteString& date) {
    for (const TMOTDWindowSpec& spec : ScanMOTDPage(page)) {
        CreateMessageWindow(spec, FOwner, FConfig.Opener)->finishAndShow();
        SaveLastMOTD(date);
    }
}

void TMessageOfTheDay::SaveLastMOTD(const TByteString& date) {
    FStore.SaveLastMOTD(date);
}

}  // namespace varnel
