#pragma once

// What a message-of-the-day test sets up: a loopback server, the owner of
// the message windows, a recording presenter and the service itself, wired
// to the server with a short stall time-out. Each test answers through Http.

#include <QSignalSpy>
#include <QTest>
#include <QWidget>

#include "motd_test_access.h"
#include "recording_presenter.h"
#include "services/message_of_the_day.h"
#include "services/message_window.h"
#include "services/services_config.h"
#include "test_http_server.h"

namespace varnel::test {

// The site at base, product version 1.2.3.4, a 300 ms stall time-out, and
// an opener that opens nothing.
TServicesConfig TestConfig(const QString& base, bool prerelease = false);

struct TMOTDRig {
    explicit TMOTDRig(LastMOTDStore& store)
        : MOTD(&Owner, store, Presenter, TestConfig(Http.baseAddress())) {}

    qsizetype windows() const { return Owner.findChildren<MessageWindow*>().size(); }

    TestHttpServer Http;
    QWidget Owner;
    RecordingPresenter Presenter;
    MessageOfTheDay MOTD;
};

// Runs start, which may fetch today's page, and waits until the fetch's
// outcome is shown. fetches false: start asks for nothing; a request starts
// at once or not at all, so none runs when start returns.
template <typename TStart>
void FetchAndWait(TMOTDRig& rig, TStart start, bool fetches = true) {
    QSignalSpy ended(&rig.MOTD, &MessageOfTheDay::fetchEnded);
    start();
    if (fetches) {
        QVERIFY(ended.wait(10000));
    } else {
        QCOMPARE(MessageOfTheDayTestAccess::http(rig.MOTD).requestsRunning(), 0);
        QCOMPARE(ended.size(), 0);
    }
}

}  // namespace varnel::test
