#pragma once

// The message of the day: looks for today's page one second after each Start
// and every twelve hours while started, fetches it on demand from the Help
// menu, and turns it into stay-on-top windows. The main window owns one,
// arms it on Start, disarms it on Stop, and is the owner of every message
// window it opens.

#include <QObject>
#include <QTimer>

#include "services/http_client.h"
#include "services/services_config.h"
#include "transcode/byte_string.h"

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
    void CheckTimerFired();

    // The steps below are public so tests can drive them one at a time.
    void CheckMOTD();
    void ShowMOTD(bool Silent);
    void BuildMOTDWindow(const TByteString& page, const TByteString& date);
    void SaveLastMOTD(const TByteString& date);

    QTimer TimerMOTD;

private:
    // Runs an event handler's work; an error that leaves it goes to the
    // standard error box.
    template <typename TWork>
    void Handle(TWork&& work);

    QWidget* FOwner;
    TLastMOTDStore& FStore;
    TMessagePresenter& FPresenter;
    TServicesConfig FConfig;
    THttpClient FHttp;
};

}  // namespace varnel
