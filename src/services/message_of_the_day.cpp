/*
 * Runs the message-of-the-day service. The timer, or the Help menu, starts a GET of today's page
 * through the HttpClient. The page that comes back is scanned into window specs, and each spec
 * becomes a shown MessageWindow. The date is written to the store once per window shown. Every
 * step that can throw runs inside handle, so an error becomes the standard error box instead of
 * leaving the event handler.
 */
#include "services/message_of_the_day.h"

#include <exception>

#include "services/last_motd_store.h"
#include "services/message_presenter.h"
#include "services/message_window.h"
#include "services/motd_page_scanner.h"
#include "services/service_text.h"

namespace varnel {

// m_http reads m_config.StallTimeout, so m_config must stay declared before m_http in the class.
MessageOfTheDay::MessageOfTheDay(QWidget* owner, LastMOTDStore& store, MessagePresenter& presenter,
                                 TServicesConfig config)
    : m_owner(owner),
      m_store(store),
      m_presenter(presenter),
      m_config(std::move(config)),
      m_http(THttpRequestSettings{.UserAgent = kUserAgent, .StallTimeout = m_config.StallTimeout}) {
    m_timer.setObjectName(QStringLiteral("TimerMOTD"));
    connect(&m_timer, &QTimer::timeout, this, &MessageOfTheDay::checkTimerFired);
}

template <typename TWork>
void MessageOfTheDay::handle(TWork&& work) {
    try {
        // what() is read as local 8-bit text, and ShowStandardError adds a final "." where needed.
        work();
    } catch (const std::exception& error) {
        ShowStandardError(m_presenter, m_owner, QString::fromLocal8Bit(error.what()));
    }
}

void MessageOfTheDay::arm() {
    // arm always resets to the short first delay; checkTimerFired switches to the 12-hour interval
    // after the first tick.
    m_timer.setInterval(kFirstCheckMs);
    m_timer.start();
}

void MessageOfTheDay::disarm() {
    m_timer.stop();
}

void MessageOfTheDay::showMessageOfTheDay() {
    handle([this] { showMotd(false); });
}

void MessageOfTheDay::checkTimerFired() {
    // A new interval restarts the count, so the next check is 12 hours on.
    m_timer.start(kCheckIntervalMs);
    // The timer is restarted before the work, so a check that throws still leaves the next one
    // scheduled.
    handle([this] { checkMotd(); });
}

void MessageOfTheDay::checkMotd() {
    // needsFetch may throw; handle in checkTimerFired turns that into the error box.
    if (m_store.needsFetch(TodayDateText())) showMotd(true);
}

void MessageOfTheDay::showMotd(bool silent) {
    // Each fetch keeps its own date: a timer check may run while the menu's
    // fetch is out, or its message box open.
    const TByteString date = TodayDateText();
    const std::string address = MOTDAddress(m_config.SiteBaseAddress.toStdString(), date);
    m_http.get(QString::fromStdString(address), [this, date, silent](const THttpResult& answer) {
        // showAnswer runs inside handle, so fetchEnded is still emitted when it throws.
        handle([&] { showAnswer(answer, date, silent); });
        emit fetchEnded();
    });
}

void MessageOfTheDay::showAnswer(const THttpResult& answer, const TByteString& date, bool silent) {
    if (!answer.succeeded() && !silent) {
        // Only the menu fetch reaches here. A 404 means no page was published today and shows a
        // plain note instead of an error.
        if (answer.Outcome == THttpResult::TOutcome::ProtocolError && answer.StatusCode == 404) {
            m_presenter.showMessage(m_owner, QStringLiteral("No message."));
        } else {
            m_presenter.showError(m_owner, RequestFailureText(answer.Message));
        }
    }
    // The body is scanned even after a failure, since a stalled 2xx reply keeps its partial bytes.
    // An empty body yields no windows.
    const TByteString page(answer.Body.constData(), static_cast<std::size_t>(answer.Body.size()));
    buildMotdWindow(page, date);
}

void MessageOfTheDay::buildMotdWindow(const TByteString& page, const TByteString& date) {
    for (const TMOTDWindowSpec& spec : ScanMOTDPage(page)) {
        CreateMessageWindow(spec, m_owner, m_config.Opener)->finishAndShow();
        // The date is saved only when a window was shown. A page with no complete window leaves
        // "Last MOTD" unchanged, so the next timer check fetches again.
        saveLastMotd(date);
    }
}

void MessageOfTheDay::saveLastMotd(const TByteString& date) {
    m_store.saveLastMotd(date);
}

}  // namespace varnel
