#pragma once

// The message of the day's steps and timer, which only tests reach: they
// drive one step at a time instead of waiting for the timer.

#include <QTimer>

#include "services/message_of_the_day.h"

namespace varnel {

class TMessageOfTheDayTestAccess {
public:
    static QTimer& Timer(TMessageOfTheDay& motd) { return motd.FTimer; }
    static void CheckTimerFired(TMessageOfTheDay& motd) { motd.CheckTimerFired(); }
    static void CheckMOTD(TMessageOfTheDay& motd) { motd.CheckMOTD(); }
    static void ShowMOTD(TMessageOfTheDay& motd, bool silent) { motd.ShowMOTD(silent); }
};

}  // namespace varnel
