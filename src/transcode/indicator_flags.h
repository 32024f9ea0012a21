#pragma once

#include <atomic>

namespace varnel {

// A connection's copy of the options its relay follows, always in this
// order: the four indicator options, then the check of decoded parts.
struct TIndicatorFlags {
    bool FShowProgressBar = true;
    bool FShowLights = true;
    bool FShowFilename = true;
    bool FDecode = true;
    bool FCheckCrc = true;

    friend bool operator==(const TIndicatorFlags&, const TIndicatorFlags&) = default;
};

// The window's (or console's) current options, read by connection threads
// when they create a relay while the GUI thread may be changing them.
class TIndicatorOptions {
public:
    TIndicatorFlags Load() const {
        return {FShowProgressBar.load(), FShowLights.load(), FShowFilename.load(), FDecode.load(),
                FCheckCrc.load()};
    }
    void Store(const TIndicatorFlags& flags) {
        FShowProgressBar = flags.FShowProgressBar;
        FShowLights = flags.FShowLights;
        FShowFilename = flags.FShowFilename;
        FDecode = flags.FDecode;
        FCheckCrc = flags.FCheckCrc;
    }

private:
    std::atomic<bool> FShowProgressBar{true};
    std::atomic<bool> FShowLights{true};
    std::atomic<bool> FShowFilename{true};
    std::atomic<bool> FDecode{true};
    std::atomic<bool> FCheckCrc{true};
};

}  // namespace varnel
