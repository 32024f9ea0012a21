#pragma once

// The message of the day: looks for today's page one second after each Start
// and every twelve hours while started, fetches it on demand from the Help
// menu, and turns it into stay-on-top windows when the page comes; nothing
// waits for it. The main window owns one, arms it on Start, disarms it on
// Stop, and is the owner of every message window it opens.

#include <QObject>
#include <QTimer>

#include "base/byte_string.h"
#include "services/http_client.h"
#include "services/services_config.h"

class QWidget;

namespace varnel {

class LastMOTDStore;
class MessagePresenter;

class MessageOfTheDay : public QObject {
    Q_OBJECT
public:
    MessageOfTheDay(QWidget* owner, LastMOTDStore& store, MessagePresenter& presenter,
                    TServicesConfig config);

    static constexpr int kFirstCheckMs = 1000;
    static constexpr int kCheckIntervalMs = 43200000;
    static constexpr const char* kUserAgent = "Mozilla/3.0 (compatible; Indy Library)";

    void arm();     // Start: first check in a second
    void disarm();  // Stop

    void showMessageOfTheDay();  // the Help menu's "MOTD"

signals:
    // A fetch has ended and what it brought is shown: windows, a message.
    void fetchEnded();

private:
    // Tests drive the steps one at a time and read the timer.
    friend class MessageOfTheDayTestAccess;

    void checkTimerFired();
    void checkMotd();
    // Starts the fetch of today's page; silent: failures are not shown.
    void showMotd(bool silent);
    void showAnswer(const THttpResult& answer, const TByteString& date, bool silent);
    void buildMotdWindow(const TByteString& page, const TByteString& date);
    void saveLastMotd(const TByteString& date);

    // Runs an event handler's work; an error that leaves it goes to the
    // standard error box.
    template <typename TWork>
    void handle(TWork&& work);

    QWidget* m_owner;
    LastMOTDStore& m_store;
    MessagePresenter& m_presenter;
    TServicesConfig m_config;
    HttpClient m_http;
    QTimer m_timer;
};

}  // namespace varnel
