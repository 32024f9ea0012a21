#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "base/byte_string.h"
#include "relay/connection_event.h"
#include "relay/event_channel.h"
#include "transcode/transcode_indicator.h"

namespace varnel {

// What one relay tells the GUI thread, as events on its channel. Owned by
// the relay and used on its thread only. It sends a latest-value event only
// when the value changes (a 100,000-line listing clears the name 100,000
// times), the bar's position only per whole percent, and the bytes moved
// at most once per kBytesInterval. It never looks at the Show options:
// the GUI side decides what a row shows. Without a sink it sends nothing.
//
// Lights are driven by activity rather than switched on and off around
// every read: a light goes on at activity and off once kLightHold has
// passed without any, and changes at most once per kLightMinInterval.
class TConnectionReporter final : public TTranscodeIndicator {
public:
    using TClock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds kLightHold{100};
    static constexpr std::chrono::milliseconds kLightMinInterval{50};
    static constexpr std::chrono::milliseconds kBytesInterval{100};

    enum class TLight { Send, Receive };

    TConnectionReporter(THandoff& handoff, TConnectionEventSink* sink, int connection);
    TConnectionReporter(const TConnectionReporter&) = delete;
    TConnectionReporter& operator=(const TConnectionReporter&) = delete;

    TEventChannel& Channel() { return FChannel; }
    // So many kept events wait that the relay reads no more from its server.
    bool Full() const { return FChannel.Full(); }

    void Opened();
    // The bytes still counted go first.
    void Closed(const std::string& reason);

    void ShowIndicatorName(const TByteString& displayName) override;
    void ClearIndicatorName() override;
    void UpdateIndicatorProgress(std::int64_t decodedCount, std::int64_t expectedSize) override;
    void ResetIndicatorProgress() override;
    // The row marks a damaged block at once; the log's line for it waits for
    // the article reply it came in, when one is open.
    void ShowBlockCheck(const TBlockCheck& check) override;
    // What the connection is doing: connecting to host, idle, or moving
    // bytes at bytesPerSecond; only a change goes. Numbers, not text: the
    // rows say it in their words.
    void ShowActivity(TConnectionActivity activity, double bytesPerSecond = 0, const TByteString& host = {});

    // An article reply began: a block that ends in it goes on its line.
    void OpenArticle();
    // Its line, with the block that ended in it.
    void ShowArticle(TArticleReport report);
    // A line about the connection; filledFrom: the fill server that
    // answered a STAT in the news server's 430's place.
    void ShowNote(const std::string& text, const std::string& filledFrom = {});
    // The relay could not reach its server; Closed follows.
    void ShowConnectFailure(const TConnectFailure& failure);

    // Bar position for decoded of expected: the fraction's integer percent,
    // cut toward zero and kept within 0..100; -1 when expected <= 0.
    static int ProgressPosition(std::int64_t decodedCount, std::int64_t expectedSize);
    // The least count whose position is at least position (0..100), for
    // expected > 0: where the bar's step begins.
    static std::int64_t FirstCountAt(int position, std::int64_t expectedSize);

    void LightActivity(TLight light, TClock::time_point now);
    void FromServer(std::size_t bytes) { FFromServer += static_cast<std::int64_t>(bytes); }
    void ToNewsreader(std::size_t bytes) { FToNewsreader += static_cast<std::int64_t>(bytes); }
    // Switches lights whose time has come and sends the bytes once theirs has.
    void Update(TClock::time_point now);
    // Milliseconds until Update has something to do, -1 when nothing is due.
    int Timeout(TClock::time_point now) const;

private:
    struct TLightState {
        bool FSent = false;    // what was last sent
        bool FActive = false;  // activity seen since it was last switched off
        TClock::time_point FLastActivity{};
        TClock::time_point FLastChange{};
    };

    void Send(TConnectionEventPayload payload);
    void SendName(const TByteString& name);
    void SetProgress(int position);
    void SendLights();
    bool UpdateLight(TLightState& state, TClock::time_point now);
    void SendBytes(TClock::time_point now);
    static bool Wanted(const TLightState& state, TClock::time_point now);
    static TClock::time_point Due(const TLightState& state, TClock::time_point now, bool& due);
    int LightTimeout(TClock::time_point now) const;

    // The counts [From, To) of expected that give the position last sent,
    // so that progress moves by whole steps without a division per update;
    // Expected 0 when unknown.
    struct TProgressStep {
        std::int64_t Expected = 0;
        std::int64_t From = 0;
        std::int64_t To = 0;
    };

    TEventChannel FChannel;
    const int FConnection;
    TByteString FSentName;
    struct TActivitySent {
        TConnectionActivity Activity = TConnectionActivity::Connecting;
        double BytesPerSecond = 0;
        TByteString Host;
        friend bool operator==(const TActivitySent&, const TActivitySent&) = default;
    };
    std::optional<TActivitySent> FSentActivity;
    int FSentPosition = 0;
    bool FArticleOpen = false;
    bool FArticleDecoded = false;
    TBlockCheck FArticleCheck;
    TProgressStep FStep;
    TLightState FSend;
    TLightState FReceive;
    std::int64_t FFromServer = 0;
    std::int64_t FToNewsreader = 0;
    TClock::time_point FLastBytes{};
};

}  // namespace varnel
