#include "conversation/conversation.h"

#include <algorithm>
#include <string>

namespace varnel {

TConversation::TConversation(TConversationSink& sink) : FSink(sink) {
    // The server speaks first.
    FPending.push_back({{TCommandKind::Greeting, 0, 0, {200, 201}}, {}});
    FStatusLine.reserve(kStatusKeep);
    FCommandLine.reserve(256);
}

void TConversation::GiveUp(TByteView reason) {
    if (FTransparent) return;
    FTransparent = true;
    FSink.Transparent(reason);
    // Reply bytes the model held go on as they came; a CAPABILITIES list
    // under way, and those still to come, stay filtered.
    if (FPhase == TReplyPhase::Status && (FStatusHeld || FMissingCandidate || FMissingHeld))
        FSink.ServerText(FStatusLine);
    FStatusHeld = false;
    // A 430 held for the fill servers goes on now. A replacement's block
    // under way is followed to its "." line: it comes from another server,
    // whose stream holds nothing else, and the server's own replies wait
    // behind it.
    FMissingCandidate = false;
    FMissingHeld = false;
    FReplacing = FReplacing && FPhase == TReplyPhase::Block;
    FCapabilitiesAwaited = static_cast<std::size_t>(std::ranges::count_if(
        FPending, [](const TPending& p) { return p.Shape.Kind == TCommandKind::Capabilities; }));
    const auto held =
        std::ranges::find_if(FPending, [](const TPending& p) { return p.Shape.Kind == TCommandKind::Held; });
    const TByteString heldName = held == FPending.end() ? TByteString() : held->Text;
    const bool anyHeld = held != FPending.end();
    // The replacement's command stays for its reply's end.
    FPending.erase(FReplacing ? FPending.begin() + 1 : FPending.begin(), FPending.end());
    if (!FReplacing && FPhase != TReplyPhase::Capabilities) {
        FPhase = TReplyPhase::Status;
        WatchForCapabilities();
    }
    // The newsreader's lines go on being read one by one, for the commands
    // that must not reach the server; article data can no longer be told
    // from commands, so every line counts as one.
    if (FRequestMode != TRequestMode::Commands) {
        const bool midLine =
            FRequestMode == TRequestMode::Data ? FDataLine != TDataLine::Start : FCommandLength > 0;
        FRequestMode = TRequestMode::Commands;
        StartLine(midLine);
    }
    // The server gets DATE for each held command; its one-line reply now
    // reaches the newsreader as the held command's answer, which is not
    // Varnel's 502 in its place.
    if (anyHeld) EndRequests(heldName);
}

void TConversation::WatchForCapabilities() {
    if (FPhase != TReplyPhase::Status || FCapabilitiesAwaited == 0) return;
    FPhase = TReplyPhase::Watch;
    FCapabilityLine.clear();
    // Within a line, its rest passes before the next line is looked at.
    FCapabilityDecided = !FAtLineStart;
    FCapabilityDropped = false;
    FReplyLineEnd.Reset();
}

void TConversation::EndRequests(TByteView name) {
    if (FRequestsEnded) return;
    FRequestsEnded = true;
    std::string reason = name.empty() ? std::string("a command line too long to read") : std::string(name);
    reason +=
        " was not passed on, and after relaying byte for byte Varnel cannot answer it in its place;"
        " nothing more goes to the server, and the connection ends once the server has answered";
    FSink.EndRequests(reason);
}

}  // namespace varnel
