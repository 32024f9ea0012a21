#pragma once

// Where the message of the day keeps "Last MOTD", the date text of the day a
// message window was last shown. The program uses SettingsLastMOTD over the
// settings store; tests of the fetch may use a plain value.

#include "base/byte_string.h"

namespace varnel {

class LastMOTDStore {
public:
    virtual ~LastMOTDStore() = default;

    // The daily check's question: is today's message still to be fetched?
    // False when the settings key does not exist (it is not created); true
    // when "Last MOTD" is missing or differs from today, exactly. Throws the
    // store's error when the value cannot be read as text.
    virtual bool needsFetch(const TByteString& today) = 0;

    // Stores date as "Last MOTD", creating the key when missing. A key that
    // cannot be opened is passed over; a failed write throws.
    virtual void saveLastMotd(const TByteString& date) = 0;
};

}  // namespace varnel
