#pragma once

#include <chrono>
#include <cstdint>
#include <memory>

#include "base/byte_string.h"
#include "relay/activity_reporter.h"
#include "relay/connection_options.h"
#include "relay/gui_handoff.h"
#include "relay/indicator_row.h"
#include "transcode/transcode_indicator.h"

namespace varnel {

// A relay's link to its indicator row. Owned by the relay (TRelayLoop);
// it owns the row. It remembers what the row shows (name, bar position,
// lights) and hands an operation to the GUI thread only when it changes
// that: a 100,000-line listing would otherwise cost two synchronous
// hand-offs per line. Without a strip there is no row and nothing is
// handed off at all. A finished block's check goes to the row and to the
// activity reporter, posted.
//
// Lights are driven by activity rather than switched on and off around
// every read: a light goes on at activity and off once kLightHold has
// passed without any, through Post() so the relay never waits for a light,
// and changes at most once per kLightMinInterval.
class TRelayIndicator final : public TTranscodeIndicator {
public:
    using TClock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds kLightHold{100};
    static constexpr std::chrono::milliseconds kLightMinInterval{50};

    enum class TLight { Send, Receive };

    // Creates and lays out the row, waiting for the GUI thread. reporter
    // may be null; it outlives the indicator.
    TRelayIndicator(TGuiHandoff& handoff, TIndicatorStrip* strip, const TConnectionOptions& options,
                    TActivityReporter* reporter = nullptr);
    // Destroys the row, waiting for the GUI thread.
    ~TRelayIndicator() override;
    TRelayIndicator(const TRelayIndicator&) = delete;
    TRelayIndicator& operator=(const TRelayIndicator&) = delete;

    void LayoutIndicator(const TConnectionOptions& options, const TByteString& displayName);

    void ShowIndicatorName(const TByteString& displayName) override;
    // Hands the state text to the row when it differs from what it shows.
    void ShowIndicatorState(const TByteString& state);
    void ClearIndicatorName() override;
    void UpdateIndicatorProgress(std::int64_t decodedCount, std::int64_t expectedSize) override;
    void ResetIndicatorProgress() override;
    // The row marks a damaged block at once; the log's line for it waits for
    // the article reply it came in, when one is open.
    void ShowBlockCheck(const TBlockCheck& check) override;

    // An article reply began: a block that ends in it goes on its line.
    void OpenArticle();
    // Its line, with the block that ended in it, to the log and the row.
    void ShowArticle(TArticleReport report);
    // A line about the connection, to the log and the row.
    void ShowNote(const std::string& text);

    // Bar position for decoded of expected: the fraction's integer percent,
    // cut toward zero and kept within 0..100; -1 when expected <= 0.
    static int ProgressPosition(std::int64_t decodedCount, std::int64_t expectedSize);
    // The least count whose position is at least position (0..100), for
    // expected > 0: where the bar's step begins.
    static std::int64_t FirstCountAt(int position, std::int64_t expectedSize);

    // Posted: the relay does not wait while the user is told.
    void ShowConnectFailure(const TConnectFailure& failure);

    void LightActivity(TLight light, TClock::time_point now);
    // Switches lights whose time has come.
    void UpdateLights(TClock::time_point now);
    // Switches every lit light off at once (before a re-layout).
    void LightsOff();
    // Milliseconds until a light must change, -1 when none is due.
    int LightTimeout(TClock::time_point now) const;

private:
    struct TLightState {
        bool FShown = false;   // what the row shows
        bool FActive = false;  // activity seen since it was last switched off
        TClock::time_point FLastActivity{};
        TClock::time_point FLastChange{};
    };

    void SetProgress(int position);
    void UpdateLight(TLight light, TLightState& state, TClock::time_point now);
    void PostLight(TLight light, bool on);
    static bool Wanted(const TLightState& state, TClock::time_point now);
    static TClock::time_point Due(const TLightState& state, TClock::time_point now, bool& due);

    // The counts [From, To) of expected that give the position the row
    // shows, so that progress moves by whole steps without a division per
    // update; Expected 0 when unknown.
    struct TProgressStep {
        std::int64_t Expected = 0;
        std::int64_t From = 0;
        std::int64_t To = 0;
    };

    TGuiHandoff& FHandoff;
    TActivityReporter* FReporter;
    std::unique_ptr<TIndicatorRow> FRow;
    TByteString FShownName;
    TByteString FShownState;
    int FShownPosition = 0;
    bool FArticleOpen = false;
    bool FArticleDecoded = false;
    TBlockCheck FArticleCheck;
    TProgressStep FStep;
    TLightState FSend;
    TLightState FReceive;
};

}  // namespace varnel
