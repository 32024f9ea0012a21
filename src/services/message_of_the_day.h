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

class TLastMOTDStore;
class TMessagePresenter;

class TMessageOfTheDay : public QObject {
    Q_OBJECT
public:
    TMessageOfTheDay(QWidget* owner, TLastMOTDStore& store, TMessagePresenter& presenter,
                     TServicesConfig config);

    static constexpr int kFirstCheckMs = 1000;
    static constexpr int kCheckIntervalMs = 43200000;
    static constexpr const char* kUserAgent = "Mozilla/3.0 (compatible; Indy Library)";

    void Arm();     // Start: first check in a second
    void Disarm();  // Stop

    void ShowMessageOfTheDay();  // the Help menu's "MOTD"

signals:
    // A fetch has ended and what it brought is shown: windows, a message.
    void fetchEnded();

private:
    // Tests drive the steps one at a time and read the timer.
    friend class TMessageOfTheDayTestAccess;

    void CheckTimerFired();
    void CheckMOTD();
    // Starts the fetch of today's page; silent: failures are not shown.
    void ShowMOTD(bool silent);
    void ShowAnswer(const THttpResult& answer, const TByteString& date, bool silent);
    void BuildMOTDWindow(const TByteString& page, const TByteString& date);
    void SaveLastMOTD(const TByteString& date);

    // Runs an event handler's work; an error that leaves it goes to the
    // standard error box.
    template <typename TWork>
    void Handle(TWork&& work);

    QWidget* FOwner;
    TLastMOTDStore& FStore;
    TMessagePresenter& FPresenter;
    TServicesConfig FConfig;
    THttpClient FHttp;
    QTimer FTimer;
};

}  // namespace varnel
