#include "relay/relay_indicator.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace varnel {

TRelayIndicator::TRelayIndicator(TGuiHandoff& handoff, TIndicatorStrip* strip,
                                 const TConnectionOptions& options, TActivityReporter* reporter)
    : FHandoff(handoff), FReporter(reporter) {
    if (!strip) return;
    FHandoff.Call([&] { FRow = strip->CreateIndicator(); });
    LayoutIndicator(options, TByteString());
}

TRelayIndicator::~TRelayIndicator() {
    if (!FRow) return;
    try {
        FHandoff.Call([&] { FRow.reset(); });
    } catch (...) {
        // The row's own destructor failed; the relay still goes away.
    }
}

void TRelayIndicator::LayoutIndicator(const TConnectionOptions& options, const TByteString& displayName) {
    if (!FRow) return;
    FHandoff.Call([&] { FRow->LayoutIndicator(options, displayName); });
    // A layout empties the name and shows it again only with Show Filename.
    FShownName = options.ShowFilename ? displayName : TByteString();
}

void TRelayIndicator::ShowIndicatorName(const TByteString& displayName) {
    if (!FRow || displayName == FShownName) return;
    FHandoff.Call([&] { FRow->ShowIndicatorName(displayName); });
    FShownName = displayName;
}

void TRelayIndicator::ShowIndicatorState(const TByteString& state) {
    if (!FRow || state == FShownState) return;
    FHandoff.Call([&] { FRow->ShowIndicatorState(state); });
    FShownState = state;
}

void TRelayIndicator::ClearIndicatorName() {
    if (!FRow || FShownName.empty()) return;
    FHandoff.Call([&] { FRow->ClearIndicatorName(); });
    FShownName.clear();
}

void TRelayIndicator::ShowConnectFailure(const TConnectFailure& failure) {
    if (!FRow) return;
    // Runs before the row's destruction, which is queued after it.
    FHandoff.Post([row = FRow.get(), failure] { row->ShowConnectFailure(failure); });
}

int TRelayIndicator::ProgressPosition(std::int64_t decodedCount, std::int64_t expectedSize) {
    if (expectedSize <= 0) return -1;
    double percent =
        std::trunc(static_cast<double>(decodedCount) / static_cast<double>(expectedSize) * 100.0);
    return static_cast<int>(std::clamp(percent, 0.0, 100.0));
}

std::int64_t TRelayIndicator::FirstCountAt(int position, std::int64_t expectedSize) {
    // The position only grows with the count, and reaches 100 at expectedSize.
    std::int64_t low = 0, high = expectedSize;
    while (low < high) {
        const std::int64_t middle = low + (high - low) / 2;
        if (ProgressPosition(middle, expectedSize) >= position)
            high = middle;
        else
            low = middle + 1;
    }
    return low;
}

void TRelayIndicator::UpdateIndicatorProgress(std::int64_t decodedCount, std::int64_t expectedSize) {
    if (!FRow || expectedSize <= 0) return;
    // Within the step the row shows: two comparisons, no division.
    if (expectedSize == FStep.Expected && decodedCount >= FStep.From && decodedCount < FStep.To) return;
    const int position = ProgressPosition(decodedCount, expectedSize);
    SetProgress(position);
    FStep.Expected = expectedSize;
    FStep.From = FirstCountAt(position, expectedSize);
    FStep.To =
        position >= 100 ? std::numeric_limits<std::int64_t>::max() : FirstCountAt(position + 1, expectedSize);
}

void TRelayIndicator::ResetIndicatorProgress() {
    SetProgress(0);
    FStep = {};
}

void TRelayIndicator::ShowBlockCheck(const TBlockCheck& check) {
    // The first block of an article goes on the article's line; another
    // (a second file in one article) has a line of its own.
    // A bad keyword value is news about a line while the block goes on: it
    // has a line of its own, and the block's verdict still comes.
    const bool onArticleLine = FArticleOpen && !FArticleDecoded && check.Result != TBlockResult::BadValue;
    if (onArticleLine) {
        FArticleDecoded = true;
        FArticleCheck = check;
    } else if (FReporter) {
        FReporter->Block(check);
    }
    if (!FRow) return;
    // Posted like a light, so it runs before the row's destruction.
    TIndicatorRow* row = FRow.get();
    FHandoff.Post([row, check, onArticleLine] {
        row->ShowBlockCheck(check);
        if (!onArticleLine) row->ShowActivityLine(BlockCheckText(check));
    });
}

void TRelayIndicator::OpenArticle() {
    FArticleOpen = true;
    FArticleDecoded = false;
}

void TRelayIndicator::ShowArticle(TArticleReport report) {
    FArticleOpen = false;
    report.Decoded = FArticleDecoded;
    if (FArticleDecoded) report.Check = std::move(FArticleCheck);
    FArticleDecoded = false;
    if (FRow) FHandoff.Post([row = FRow.get(), line = ArticleText(report)] { row->ShowActivityLine(line); });
    if (FReporter) FReporter->Article(report);
}

void TRelayIndicator::ShowNote(const std::string& text) {
    if (FRow) FHandoff.Post([row = FRow.get(), text] { row->ShowActivityLine(text); });
    if (FReporter) FReporter->Note(text);
}

void TRelayIndicator::SetProgress(int position) {
    if (!FRow || position == FShownPosition) return;
    FHandoff.Call([&] { FRow->SetProgressPosition(position); });
    FShownPosition = position;
}

void TRelayIndicator::PostLight(TLight light, bool on) {
    TIndicatorRow* row = FRow.get();
    // Posted, so it runs before the row's destruction, which is a later Call().
    if (light == TLight::Send)
        FHandoff.Post([row, on] { row->SetSendLight(on); });
    else
        FHandoff.Post([row, on] { row->SetReceiveLight(on); });
}

bool TRelayIndicator::Wanted(const TLightState& state, TClock::time_point now) {
    return state.FActive && now - state.FLastActivity < kLightHold;
}

void TRelayIndicator::UpdateLight(TLight light, TLightState& state, TClock::time_point now) {
    bool wanted = Wanted(state, now);
    if (!wanted) state.FActive = false;
    if (wanted == state.FShown || now - state.FLastChange < kLightMinInterval) return;
    PostLight(light, wanted);
    state.FShown = wanted;
    state.FLastChange = now;
}

void TRelayIndicator::LightActivity(TLight light, TClock::time_point now) {
    if (!FRow) return;
    TLightState& state = light == TLight::Send ? FSend : FReceive;
    state.FActive = true;
    state.FLastActivity = now;
    if (!state.FShown) UpdateLight(light, state, now);
}

void TRelayIndicator::UpdateLights(TClock::time_point now) {
    if (!FRow) return;
    UpdateLight(TLight::Send, FSend, now);
    UpdateLight(TLight::Receive, FReceive, now);
}

void TRelayIndicator::LightsOff() {
    for (auto [light, state] : {std::pair{TLight::Send, &FSend}, std::pair{TLight::Receive, &FReceive}}) {
        state->FActive = false;
        if (!state->FShown) continue;
        PostLight(light, false);
        state->FShown = false;
        state->FLastChange = TClock::now();
    }
}

TRelayIndicator::TClock::time_point TRelayIndicator::Due(const TLightState& state, TClock::time_point now,
                                                         bool& due) {
    due = true;
    if (state.FShown)
        return std::max(state.FLastActivity + kLightHold, state.FLastChange + kLightMinInterval);
    if (Wanted(state, now)) return state.FLastChange + kLightMinInterval;
    due = false;
    return {};
}

int TRelayIndicator::LightTimeout(TClock::time_point now) const {
    if (!FRow) return -1;
    bool sendDue = false, receiveDue = false;
    auto sendAt = Due(FSend, now, sendDue);
    auto receiveAt = Due(FReceive, now, receiveDue);
    if (!sendDue && !receiveDue) return -1;
    auto at = !sendDue ? receiveAt : !receiveDue ? sendAt : std::min(sendAt, receiveAt);
    if (at <= now) return 0;
    // Round up: waking a little early would only spin through another pass.
    return static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(at - now).count());
}

}  // namespace varnel
