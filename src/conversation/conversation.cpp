#include "conversation/conversation.h"

namespace varnel {

TConversation::TConversation(TConversationSink& sink) : FSink(sink) {
    // The server speaks first.
    FPending.push_back({{TCommandKind::Greeting, 0, 0}, {}});
    FStatusLine.reserve(kStatusKeep);
    FCommandLine.reserve(256);
}

void TConversation::GiveUp(TByteView reason) {
    if (FTransparent) return;
    FTransparent = true;
    FSink.Transparent(reason);
    // What the model held goes on as it came: a CAPABILITIES line's start to
    // the newsreader, the commands held back and a line's start to the
    // server. A held command is the last the newsreader sent before waiting
    // for its answer, so it reaches the server in its place.
    if (FPhase == TReplyPhase::Capabilities && !FCapabilityDecided) FSink.ServerText(FCapabilityLine);
    for (const TPending& pending : FPending)
        if (pending.Shape.Kind == TCommandKind::Held) FSink.ToServer(pending.Text);
    if (!FCommandForwarded) FSink.ToServer(FCommandLine);
    FPending.clear();
    FCommandLine.clear();
    FCapabilityLine.clear();
}

}  // namespace varnel
