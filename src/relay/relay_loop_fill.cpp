// An article the news server does not have (430) is asked of the fill
// servers in their order, on connections this loop drives beside its own:
// the server's reply is held meanwhile (it is not read, so what it sends
// after the 430 waits in TCP), and the first fill server that has the
// article answers in the 430's place, transcoded as any reply.

#include <poll.h>

#include "relay/relay_loop.h"

namespace varnel {

std::string TRelayLoop::FillPlace(std::size_t index) const {
    const TFillServerSettings& server = FServer.FillServers->Server(index);
    return ServerPlace(server.Host, server.Port);
}

// A 423 to a request by number is asked by the Message-ID an overview
// listing gave that number; a fill server's numbers are its own.
bool TRelayLoop::ArticleMissing() {
    const TByteView article = FConversation.MissingArticle();
    if (FConversation.MissingByNumber()) {
        if (!FServer.OverviewIndex || !FServer.OverviewIndex->Recall(FConversation.Group(), article, FFillId))
            return false;
        FFillNumber.assign(article);
    } else {
        FFillId.assign(article);
        FFillNumber.clear();
    }
    FFilling = true;
    FFillIndex = 0;
    FFillRequest.assign(FConversation.MissingCommand()).append(" ").append(FFillId).append("\r\n");
    return true;
}

bool TRelayLoop::FillReadOn() const {
    return FFillStreaming && FFillMore && ReplyRoom() && !FReporter.Full();
}

// The servers in order from FFillIndex: a connection kept from before is
// asked at once, a new one is opened where the server's limit and penalty
// allow. None left: the 430 goes on.
void TRelayLoop::AskNextFill() {
    TFillServers& servers = *FServer.FillServers;
    const TFillTimes& times = servers.Times();
    while (FFillIndex < servers.Count()) {
        const auto now = TClock::now();
        std::unique_ptr<TFillConnection>& fill = FFills[FFillIndex];
        if (fill && fill->Stage() == TFillConnection::TStage::Ready) {
            FFillFresh = false;
            FillOutcome(fill->Ask(FFillRequest, now + times.FirstByte));
            return;
        }
        if (fill) {
            // One still under way (a stop mid-setup cannot leave one): start over.
            CloseFill(FFillIndex);
        }
        if (!servers.Reserve(FFillIndex, now)) {
            ++FFillIndex;
            continue;
        }
        fill = std::make_unique<TFillConnection>(servers.Server(FFillIndex), FServer.Resolver,
                                                 FServer.Pins.get());
        FFillFresh = true;
        FillOutcome(fill->Start(now + times.Ready));
        return;
    }
    FinishFill(false);
}

void TRelayLoop::FillReady(short revents) {
    TFillConnection* fill = ActiveFill();
    if (!fill) return;
    if (FFillStreaming) {
        ReadFill();
        return;
    }
    FillOutcome(fill->Step(revents, FReadBuffer.data(), FReadBuffer.size()));
}

void TRelayLoop::FillOutcome(TFillConnection::TOutcome outcome) {
    TFillConnection& fill = *FFills[FFillIndex];
    const TFillTimes& times = FServer.FillServers->Times();
    switch (outcome) {
        case TFillConnection::TOutcome::Working:
            return;
        case TFillConnection::TOutcome::Ready:
            FillOutcome(fill.Ask(FFillRequest, TClock::now() + times.FirstByte));
            return;
        case TFillConnection::TOutcome::Failed:
            FillFailed();
            return;
        case TFillConnection::TOutcome::Answered:
            break;
    }
    FLastTraffic = FLastFromServer = TClock::now();
    const int code = fill.Code();
    const int found = FillFoundCode(FillVerbOf(FFillRequest));
    if (code == found) {
        FFillStreaming = true;
        FFillMore = fill.Buffered();
        FConversation.ReplaceMissing();
        if (FFillNumber.empty()) {
            FeedFill(fill.StatusLine());
        } else {
            // "220 3000 <id>": the number the newsreader asked by.
            const TByteString status = TByteString(NthWord(fill.StatusLine(), 0))
                                           .append(" ")
                                           .append(FFillNumber)
                                           .append(" ")
                                           .append(FFillId)
                                           .append("\r\n");
            FeedFill(status);
        }
        if (FFillStreaming && !fill.Rest().empty()) FeedFill(fill.Rest());
        return;
    }
    if (code >= 400 && code < 600 && fill.Rest().empty()) {
        // It does not have it either: the next one is asked.
        fill.ReplyEnded(TClock::now());
    } else {
        // A code the command does not have may carry a block: that
        // connection's replies can no longer be told apart.
        CloseFill(FFillIndex);
    }
    ++FFillIndex;
    AskNextFill();
}

void TRelayLoop::FillFailed() {
    TFillConnection& fill = *FFills[FFillIndex];
    const auto now = TClock::now();
    if (fill.SetupFailed()) {
        // Never waited for again while the penalty lasts; said once.
        if (FServer.FillServers->Penalize(FFillIndex, now))
            FReporter.ShowNote("fill server " + FillPlace(FFillIndex) + ": " + fill.Failure() +
                               "; skipped for " + DurationText(FServer.FillServers->Times().Penalty));
    } else if (!FFillFresh) {
        // Kept from before, it may have been closed by the server meanwhile:
        // one new connection is tried in its place.
        CloseFill(FFillIndex);
        AskNextFill();
        return;
    } else {
        FReporter.ShowNote("fill server " + FillPlace(FFillIndex) + ": " + fill.Failure());
    }
    CloseFill(FFillIndex);
    ++FFillIndex;
    AskNextFill();
}

void TRelayLoop::ReadFill() {
    TFillConnection& fill = *FFills[FFillIndex];
    const TTransfer received = fill.ReadReply(FReadBuffer.data(), FReadBuffer.size());
    if (received.Flow == TFlow::WouldBlock) {
        FFillMore = false;
        return;
    }
    if (received.Flow != TFlow::Bytes) {
        // Part of its reply has gone to the newsreader: nothing can stand in
        // for the rest, so the connection ends as when a server closes
        // within a reply.
        FCloseReason = "fill server " + FillPlace(FFillIndex) + ": " + fill.Failure();
        FFillStreaming = FFilling = false;
        CloseFill(FFillIndex);
        Enter(TRelayState::Closing);
        return;
    }
    FFillMore = received.Count == FReadBuffer.size() || fill.Buffered();
    FLastTraffic = FLastFromServer = TClock::now();
    FReporter.FromServer(received.Count);
    FRateBytes += static_cast<std::int64_t>(received.Count);
    // Silence within its reply is bounded as before its first byte.
    fill.Extend(FLastTraffic + FServer.FillServers->Times().FirstByte);
    FeedFill(TByteView(FReadBuffer.data(), received.Count));
}

void TRelayLoop::FeedFill(TByteView bytes) {
    const std::size_t taken = FeedReplies(bytes);
    if (taken == TByteView::npos) return;
    if (FConversation.ReplacementOpen()) return;
    // Its reply has ended. Anything after it was never asked for: that
    // connection is not trusted with another command.
    if (taken < bytes.size() || FFills[FFillIndex]->Buffered())
        CloseFill(FFillIndex);
    else
        FFills[FFillIndex]->ReplyEnded(TClock::now());
    FinishFill(true);
}

void TRelayLoop::FinishFill(bool found) {
    if (found) {
        FServer.FillServers->CountFilled();
        // STAT has no article reply to carry the line.
        if (FillVerbOf(FFillRequest) == TFillVerb::Stat) {
            const std::string& from = FServer.FillServers->Server(FFillIndex).Host;
            FReporter.ShowNote(std::string(TByteView(FFillRequest).substr(0, FFillRequest.size() - 2)) +
                                   ": 430 on " + FServer.RemoteAddress + ", from " + from,
                               from);
        }
    } else {
        FConversation.PassMissing();
    }
    FFilling = FFillStreaming = FFillMore = false;
    FFillIndex = 0;
}

void TRelayLoop::CloseFill(std::size_t index) {
    if (!FFills[index]) return;
    FFills[index].reset();
    FServer.FillServers->Release(index);
}

void TRelayLoop::DropVoidFill() {
    if (!FFilling || FConversation.MissingHeld() || FConversation.ReplacementOpen()) return;
    // One asked (or still being set up) would answer into the server's
    // replies: it goes, and a ready one idle stays for the next article.
    if (FFillIndex < FFills.size() && FFills[FFillIndex] &&
        FFills[FFillIndex]->Stage() != TFillConnection::TStage::Ready)
        CloseFill(FFillIndex);
    FFilling = FFillStreaming = FFillMore = false;
    FFillIndex = 0;
}

void TRelayLoop::CloseFills() {
    for (std::size_t index = 0; index < FFills.size(); ++index) CloseFill(index);
    FFilling = FFillStreaming = false;
}

// The one asked now against its budget; the others against the time a
// connection may go unused.
void TRelayLoop::CheckFills(TClock::time_point now) {
    const TFillTimes& times = FServer.FillServers ? FServer.FillServers->Times() : TFillTimes{};
    for (std::size_t index = 0; index < FFills.size(); ++index) {
        TFillConnection* fill = FFills[index].get();
        if (!fill) continue;
        if (FFilling && index == FFillIndex) {
            if (now < fill->Deadline()) continue;
            if (FFillStreaming) {
                FCloseReason = "fill server " + FillPlace(index) + ": nothing came for " +
                               DurationText(times.FirstByte) + " within its reply";
                CloseFills();
                Enter(TRelayState::Closing);
                return;
            }
            fill->Expire();
            FillFailed();
            continue;
        }
        if (fill->Stage() == TFillConnection::TStage::Ready && now >= fill->LastUse() + times.Unused)
            CloseFill(index);
    }
}

int TRelayLoop::FillTimeout(TClock::time_point now) const {
    if (FFills.empty()) return -1;
    const TFillTimes& times = FServer.FillServers->Times();
    TClock::time_point next = TClock::time_point::max();
    for (std::size_t index = 0; index < FFills.size(); ++index) {
        const TFillConnection* fill = FFills[index].get();
        if (!fill) continue;
        if (FFilling && index == FFillIndex)
            next = std::min(next, fill->Deadline());
        else if (fill->Stage() == TFillConnection::TStage::Ready)
            next = std::min(next, fill->LastUse() + times.Unused);
    }
    if (next == TClock::time_point::max()) return -1;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(next - now).count();
    return left <= 0 ? 0 : static_cast<int>(std::min<decltype(left)>(left, 60000));
}

}  // namespace varnel
