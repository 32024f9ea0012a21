#pragma once

#include <atomic>

namespace varnel {

// A connection's copy of the four indicator options, always in this order.
struct TIndicatorFlags {
    bool FShowProgressBar = true;
    bool FShowLights = true;
    bool FShowFilename = true;
    bool FDecode = true;

    friend bool operator==(const TIndicatorFlags&, const TIndicatorFlags&) = default;
};

// The window's (or console's) current options, read by connection threads
// when they create a relay while the GUI thread may be changing them.
class TIndicatorOptions {
public:
    TIndicatorFlags Load() const {
        return {FShowProgressBar.load(), FShowLights.load(), FShowFilename.load(), FDecode.load()};
    }
    void Store(const TIndicatorFlags& flags) {
        FShowProgressBar = flags.FShowProgressBar;
        FShowLights = flags.FShowLights;
        FShowFilename = flags.FShowFilename;
        FDecode = flags.FDecode;
    }

private:
    std::atomic<bool> FShowProgressBar{true};
    std::atomic<bool> FShowLights{true};
    std::atomic<bool> FShowFilename{true};
    std::atomic<bool> FDecode{true};
};

}  // namespace varnel
