#pragma once

// The message of the day's steps, timer and HTTP client, which only tests
// reach: they drive one step at a time instead of waiting for the timer,
// and see whether a step asked the server.

#include <QTimer>

#include "services/message_of_the_day.h"

namespace varnel {

class MessageOfTheDayTestAccess {
public:
    static QTimer& timer(MessageOfTheDay& motd) { return motd.m_timer; }
    static void checkTimerFired(MessageOfTheDay& motd) { motd.checkTimerFired(); }
    static void checkMotd(MessageOfTheDay& motd) { motd.checkMotd(); }
    static void showMotd(MessageOfTheDay& motd, bool silent) { motd.showMotd(silent); }
    static const HttpClient& http(const MessageOfTheDay& motd) { return motd.m_http; }
};

}  // namespace varnel
