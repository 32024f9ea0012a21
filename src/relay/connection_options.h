#pragma once

#include <atomic>

#include "transcode/transcode_options.h"

namespace varnel {

// The options a connection follows: what its indicator row shows, whether
// its yEnc blocks are decoded, and whether decoded parts are checked. Each
// connection holds its own copy; option changes reach it posted.
struct TConnectionOptions {
    bool ShowProgressBar = true;
    bool ShowLights = true;
    bool ShowFilename = true;
    bool Decode = true;
    bool CheckCrc = true;
    TAttachments Attachments = TAttachments::UU;

    friend bool operator==(const TConnectionOptions&, const TConnectionOptions&) = default;
};

// What the rows show of a connection.
struct TShowOptions {
    bool ShowProgressBar = true;
    bool ShowLights = true;
    bool ShowFilename = true;

    friend bool operator==(const TShowOptions&, const TShowOptions&) = default;
};

// What the connection's transcoder takes of them.
constexpr TTranscodeOptions TranscodeOptionsOf(const TConnectionOptions& options) {
    return {.Decode = options.Decode, .CheckCrc = options.CheckCrc, .Attachments = options.Attachments};
}

// The window's (or console's) current options, read by connection threads
// when they create a relay while the GUI thread may be changing them.
class TSharedConnectionOptions {
public:
    TConnectionOptions Load() const {
        return {.ShowProgressBar = FShowProgressBar.load(),
                .ShowLights = FShowLights.load(),
                .ShowFilename = FShowFilename.load(),
                .Decode = FDecode.load(),
                .CheckCrc = FCheckCrc.load(),
                .Attachments = FAttachments.load()};
    }
    void Store(const TConnectionOptions& options) {
        FShowProgressBar = options.ShowProgressBar;
        FShowLights = options.ShowLights;
        FShowFilename = options.ShowFilename;
        FDecode = options.Decode;
        FCheckCrc = options.CheckCrc;
        FAttachments = options.Attachments;
    }

private:
    std::atomic<bool> FShowProgressBar{true};
    std::atomic<bool> FShowLights{true};
    std::atomic<bool> FShowFilename{true};
    std::atomic<bool> FDecode{true};
    std::atomic<bool> FCheckCrc{true};
    std::atomic<TAttachments> FAttachments{TAttachments::UU};
};

}  // namespace varnel
