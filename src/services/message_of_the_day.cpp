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
    TimerMOTD.setObjectName(QStringLiteral("TimerMOTD"));
    connect(&TimerMOTD, &QTimer::timeout, this, &TMessageOfTheDay::CheckTimerFired);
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
    TimerMOTD.setInterval(kFirstCheckMs);
    TimerMOTD.start();
}

void TMessageOfTheDay::Disarm() {
    TimerMOTD.stop();
}

void TMessageOfTheDay::ShowMessageOfTheDay() {
    Handle([this] { ShowMOTD(false); });
}

void TMessageOfTheDay::CheckTimerFired() {
    // A new interval restarts the count, so the next check is 12 hours on.
    TimerMOTD.start(kCheckIntervalMs);
    Handle([this] { CheckMOTD(); });
}

void TMessageOfTheDay::CheckMOTD() {
    if (FStore.NeedsFetch(TodayDateText())) ShowMOTD(true);
}

void TMessageOfTheDay::ShowMOTD(bool Silent) {
    // Each run keeps its own date and page: a timer check may run while this
    // run's message box is open.
    const TByteString date = TodayDateText();
    const std::string address = MOTDAddress(FConfig.SiteBaseAddress.toStdString(), date);
    const THttpResult answer = FHttp.Get(QString::fromStdString(address));
    if (!answer.Succeeded() && !Silent) {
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
