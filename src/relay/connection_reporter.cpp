/*
 * Turns what one relay does into connection events on its channel, and sends only what is new.
 * Each Show, Set or Update method compares the value with the last one sent (name, activity, bar
 * position, light state) and calls Send only when it differs; Send stamps the connection number
 * and the wall-clock time. Block checks are tied to article replies: OpenArticle must come before
 * a reply's blocks and ShowArticle after them. Byte counts build up through FromServer and
 * ToNewsreader and leave in SendBytes. Update and Timeout work as a pair, so the relay's poll
 * wakes just when a light or a byte count is due.
 */
#include "relay/connection_reporter.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace varnel {

TConnectionReporter::TConnectionReporter(THandoff& handoff, TConnectionEventSink* sink, int connection)
    : FChannel(handoff, sink), FConnection(connection) {}

void TConnectionReporter::Send(TConnectionEventPayload payload) {
    // The time is from system_clock for the log; TClock, a steady clock, only paces the lights and
    // the byte counts.
    FChannel.Send(TConnectionEvent{
        .Connection = FConnection, .Time = std::chrono::system_clock::now(), .Payload = std::move(payload)});
}

void TConnectionReporter::Opened() {
    Send(TOpenedEvent{});
}

void TConnectionReporter::Closed(const std::string& reason) {
    // Counted bytes go before Closed, so the row's totals are complete when the close arrives;
    // SendBytes sends nothing when both counts are zero.
    SendBytes(TClock::now());
    Send(TClosedEvent{reason});
}

// A name goes only when it differs from the last one sent.
void TConnectionReporter::SendName(const TByteString& name) {
    // FSentName starts empty, so clearing a name before any was shown sends nothing.
    if (!FChannel.Active() || name == FSentName) return;
    Send(TNameEvent{name});
    FSentName = name;
}

void TConnectionReporter::ShowIndicatorName(const TByteString& displayName) {
    SendName(displayName);
}

void TConnectionReporter::ClearIndicatorName() {
    SendName(TByteString());
}

void TConnectionReporter::ShowActivity(TConnectionActivity activity, double bytesPerSecond,
                                       const TByteString& host) {
    TActivitySent now{activity, bytesPerSecond, host};
    // FSentActivity starts unset, so the first call always sends, even Connecting at rate 0.
    if (!FChannel.Active() || FSentActivity == now) return;
    Send(TStateEvent{activity, bytesPerSecond, host});
    FSentActivity = std::move(now);
}

void TConnectionReporter::ShowConnectFailure(const TConnectFailure& failure) {
    if (!FChannel.Active()) return;
    Send(TConnectFailedEvent{failure});
}

int TConnectionReporter::ProgressPosition(std::int64_t decodedCount, std::int64_t expectedSize) {
    // Example: 1 of 3 gives 33.33, cut to 33; a count past expected is clamped to 100.
    if (expectedSize <= 0) return -1;
    double percent =
        std::trunc(static_cast<double>(decodedCount) / static_cast<double>(expectedSize) * 100.0);
    return static_cast<int>(std::clamp(percent, 0.0, 100.0));
}

std::int64_t TConnectionReporter::FirstCountAt(int position, std::int64_t expectedSize) {
    // The position only grows with the count, and reaches 100 at expectedSize.
    std::int64_t low = 0, high = expectedSize;
    // Searches the range 0..expectedSize. Example: for expected 200 and position 1, count 1 gives
    // 0.5, cut to 0, and count 2 gives 1, so it returns 2. Position 100 returns expectedSize.
    while (low < high) {
        const std::int64_t middle = low + (high - low) / 2;
        if (ProgressPosition(middle, expectedSize) >= position)
            high = middle;
        else
            low = middle + 1;
    }
    return low;
}

void TConnectionReporter::UpdateIndicatorProgress(std::int64_t decodedCount, std::int64_t expectedSize) {
    if (!FChannel.Active() || expectedSize <= 0) return;
    // Within the step last sent: two comparisons, no division.
    if (expectedSize == FStep.Expected && decodedCount >= FStep.From && decodedCount < FStep.To) return;
    const int position = ProgressPosition(decodedCount, expectedSize);
    SetProgress(position);
    FStep.Expected = expectedSize;
    // Example: expected 200 and count 3 give position 1, From 2 and To 4, so counts 2 and 3 return
    // early. At 100, To is the maximum, so no later count sends again.
    FStep.From = FirstCountAt(position, expectedSize);
    FStep.To =
        position >= 100 ? std::numeric_limits<std::int64_t>::max() : FirstCountAt(position + 1, expectedSize);
}

void TConnectionReporter::ResetIndicatorProgress() {
    SetProgress(0);
    // Clearing FStep makes the next update recompute, even for the same expected size.
    FStep = {};
}

void TConnectionReporter::SetProgress(int position) {
    if (!FChannel.Active() || position == FSentPosition) return;
    Send(TProgressEvent{position});
    FSentPosition = position;
}

void TConnectionReporter::ShowBlockCheck(const TBlockCheck& check) {
    // The first block of an article goes on the article's line; another
    // (a second file in one article) has a line of its own.
    // A bad keyword value is news about a line while the block goes on: it
    // has a line of its own, and the block's verdict still comes.
    const bool onArticleLine = FArticleOpen && !FArticleDecoded && check.Result != TBlockResult::BadValue;
    // The article's state is kept whether or not a channel is active, and a reply's later blocks
    // get lines of their own.
    if (onArticleLine) {
        FArticleDecoded = true;
        FArticleCheck = check;
    }
    if (!FChannel.Active()) return;
    Send(TBlockCheckedEvent{check, onArticleLine});
}

void TConnectionReporter::OpenArticle() {
    FArticleOpen = true;
    FArticleDecoded = false;
}

void TConnectionReporter::ShowArticle(TArticleReport report) {
    FArticleOpen = false;
    // When no block ended in the reply, report.Check stays as the caller gave it.
    report.Decoded = FArticleDecoded;
    if (FArticleDecoded) report.Check = std::move(FArticleCheck);
    FArticleDecoded = false;
    if (!FChannel.Active()) return;
    Send(TArticleEvent{std::move(report)});
}

void TConnectionReporter::ShowNote(const std::string& text, const std::string& filledFrom) {
    if (!FChannel.Active()) return;
    Send(TNoteEvent{text, filledFrom});
}

void TConnectionReporter::SendLights() {
    Send(TLightsEvent{FSend.FSent, FReceive.FSent});
}

bool TConnectionReporter::Wanted(const TLightState& state, TClock::time_point now) {
    return state.FActive && now - state.FLastActivity < kLightHold;
}

bool TConnectionReporter::UpdateLight(TLightState& state, TClock::time_point now) {
    bool wanted = Wanted(state, now);
    // A light that is not wanted drops FActive, so only new activity lights it again. A change
    // within kLightMinInterval of the last one is held back, and Update retries it when Timeout
    // says it is due.
    if (!wanted) state.FActive = false;
    if (wanted == state.FSent || now - state.FLastChange < kLightMinInterval) return false;
    state.FSent = wanted;
    state.FLastChange = now;
    return true;
}

void TConnectionReporter::LightActivity(TLight light, TClock::time_point now) {
    if (!FChannel.Active()) return;
    TLightState& state = light == TLight::Send ? FSend : FReceive;
    state.FActive = true;
    state.FLastActivity = now;
    // Activity only switches a light on here; switching off is left to Update.
    if (!state.FSent && UpdateLight(state, now)) SendLights();
}

void TConnectionReporter::Update(TClock::time_point now) {
    if (!FChannel.Active()) return;
    const bool send = UpdateLight(FSend, now);
    const bool receive = UpdateLight(FReceive, now);
    if (send || receive) SendLights();
    // FLastBytes starts at the clock's epoch, so the first Update sends whatever has been counted.
    if (now - FLastBytes >= kBytesInterval) SendBytes(now);
}

void TConnectionReporter::SendBytes(TClock::time_point now) {
    if (FFromServer == 0 && FToNewsreader == 0) return;
    Send(TBytesEvent{std::exchange(FFromServer, 0), std::exchange(FToNewsreader, 0)});
    FLastBytes = now;
}

TConnectionReporter::TClock::time_point TConnectionReporter::Due(const TLightState& state,
                                                                 TClock::time_point now, bool& due) {
    due = true;
    // A lit light's next change is off. Example: lit at 0 with activity at 30 gives max(130, 50),
    // so off is due at 130.
    if (state.FSent) return std::max(state.FLastActivity + kLightHold, state.FLastChange + kLightMinInterval);
    // Unlit but wanted: the switch on was held back by the minimum interval.
    if (Wanted(state, now)) return state.FLastChange + kLightMinInterval;
    due = false;
    return {};
}

int TConnectionReporter::LightTimeout(TClock::time_point now) const {
    bool sendDue = false, receiveDue = false;
    auto sendAt = Due(FSend, now, sendDue);
    auto receiveAt = Due(FReceive, now, receiveDue);
    if (!sendDue && !receiveDue) return -1;
    auto at = !sendDue ? receiveAt : !receiveDue ? sendAt : std::min(sendAt, receiveAt);
    if (at <= now) return 0;
    // Round up: waking a little early would only spin through another pass.
    return static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(at - now).count());
}

int TConnectionReporter::Timeout(TClock::time_point now) const {
    if (!FChannel.Active()) return -1;
    const int lights = LightTimeout(now);
    // With no bytes counted, only the lights can make the relay wake.
    if (FFromServer == 0 && FToNewsreader == 0) return lights;
    const auto due = FLastBytes + kBytesInterval;
    const int bytes =
        due <= now ? 0 : static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(due - now).count());
    // A lights value of -1 means no light is due, so the byte time decides alone.
    return lights < 0 ? bytes : std::min(lights, bytes);
}

}  // namespace varnel
