// What the loop does with each side's sockets: the newsreader's requests
// and the replies it gets, the server's replies and the requests it gets.

#include <sys/socket.h>

#include <string>
#include <utility>

#include "relay/relay_loop.h"

namespace varnel {

namespace {

// Room above these is given back once drained: a burst of requests may take
// up to a megabyte, a held line finished or long-line pieces may take the
// reply batch past its room once.
constexpr std::size_t kRequestRoomKept = 64 * 1024;
constexpr std::size_t kReplyRoomKept = kReplyBatchLimit;

void ReleaseBurstRoom(TByteString& buffer, std::size_t kept) {
    if (buffer.empty() && buffer.capacity() > kept) TByteString().swap(buffer);
}

}  // namespace

short TRelayLoop::NewsreaderEvents() const {
    short events = RepliesPending() ? POLLOUT : 0;
    const bool reading = FState == TRelayState::Closing
                             ? FLingering
                             : FNewsreaderSending && FRequests.size() - FRequestSent < kRequestBufferLimit;
    if (reading) events = static_cast<short>(events | POLLIN);
    return events;
}

void TRelayLoop::NewsreaderReady(short revents) {
    if (revents & POLLIN) ReadNewsreader();
    if (FState == TRelayState::Closed) return;
    // A reset, or both directions shut: nobody is there to read a reply.
    if ((revents & (POLLERR | POLLHUP)) && !(revents & POLLIN)) {
        Enter(TRelayState::Closed);
        return;
    }
    if ((revents & POLLOUT) && RepliesPending()) SendReplies();
}

void TRelayLoop::ReadNewsreader() {
    const TTransfer received = FNewsreader.Read(FRequestRead.data(), FRequestRead.size());
    switch (received.Flow) {
        case TFlow::WouldBlock:
            return;
        case TFlow::Failed:
            Enter(TRelayState::Closed);  // reset: the server connection goes at once
            return;
        case TFlow::Ended:
            NewsreaderClosedSending();
            return;
        case TFlow::Bytes:
            break;
    }
    FLastTraffic = TClock::now();
    if (FState == TRelayState::Closing) return;  // lingering: dropped
    AppendRequests(TByteView(FRequestRead.data(), received.Count));
}

void TRelayLoop::NewsreaderClosedSending() {
    FNewsreaderSending = false;
    FreeSlot();
    switch (FState.load()) {
        case TRelayState::Connecting:
        case TRelayState::Handshaking:
        case TRelayState::AwaitingGreeting:
            // Requests it sent are still answered once the server greets,
            // held ones by Varnel after the greeting; with none, nobody
            // waits for anything (the greeting itself is always pending).
            if (FRequests.empty() && FConversation.Pending() <= 1) Enter(TRelayState::Closed);
            return;
        case TRelayState::Relaying:
            // With no reply owed nobody waits for the server any more: its
            // connection ends at once instead of holding a place there.
            Enter(NothingOwed() ? TRelayState::Closing : TRelayState::Draining);
            return;
        case TRelayState::Closing:
            if (FLingering) Enter(TRelayState::Closed);
            return;
        default:
            return;
    }
}

bool TRelayLoop::SendReplies() {
    while (RepliesPending()) {
        const TTransfer sent =
            FNewsreader.Write(FReplyBuffer.data() + FReplySent, FReplyBuffer.size() - FReplySent);
        if (sent.Flow == TFlow::WouldBlock) return true;  // POLLOUT says when it can take more
        if (sent.Flow != TFlow::Bytes) {
            // Gone: the text could never be delivered, so nothing is kept for it.
            Enter(TRelayState::Closed);
            return false;
        }
        FReplySent += sent.Count;
        FReporter.ToNewsreader(sent.Count);
        FLastTraffic = TClock::now();
        if (FState == TRelayState::Closing) FDeadline = FLastTraffic + FServer.DrainTimeout;
    }
    FReplyBuffer.clear();
    FReplySent = 0;
    if (FReplyBuffer.capacity() > kReplyRoomKept) {
        ReleaseBurstRoom(FReplyBuffer, kReplyRoomKept);
        FReplyBuffer.reserve(kReplyBatchLimit);
    }
    return true;
}

// Everything is sent: the newsreader sees the close at once, and what it
// still sends is read and dropped for a moment, so the close does not turn
// into a reset that could destroy the last reply before it is read.
void TRelayLoop::Linger() {
    if (!FNewsreaderSending) {
        Enter(TRelayState::Closed);
        return;
    }
    ::shutdown(FEntry.Fd(), SHUT_WR);
    FLingering = true;
    FDeadline = TClock::now() + kLingerLimit;
}

void TRelayLoop::AppendRequests(TByteView bytes) {
    FConversation.Requests(bytes);
    DropVoidFill();
    FollowConversation();
    if (FState == TRelayState::Relaying || FState == TRelayState::Draining) SendRequests();
    FRequestsWaiting = FRequests.size() - FRequestSent;
}

void TRelayLoop::SendRequests() {
    if (FState != TRelayState::Relaying && FState != TRelayState::Draining) return;
    while (FRequestSent < FRequests.size()) {
        FReporter.LightActivity(TConnectionReporter::TLight::Send, TClock::now());
        const TTransfer sent =
            FUpstream.Write(FRequests.data() + FRequestSent, FRequests.size() - FRequestSent);
        if (sent.Flow == TFlow::Failed) {
            ServerClosed();
            return;
        }
        if (sent.Flow == TFlow::WouldBlock) break;  // the poll says when it can take more
        FRequestSent += sent.Count;
        FLastTraffic = TClock::now();
    }
    if (FRequestSent == FRequests.size()) {
        FRequests.clear();
        FRequestSent = 0;
        ReleaseBurstRoom(FRequests, kRequestRoomKept);
    } else if (FRequestSent >= kRequestRoomKept && FRequestSent * 2 >= FRequests.size()) {
        // Mostly sent: the rest moves to the front instead of the buffer growing on.
        FRequests.erase(0, FRequestSent);
        FRequestSent = 0;
    }
    FRequestsWaiting = FRequests.size() - FRequestSent;
    if (FState == TRelayState::Draining && FRequests.empty() && !FServerShutDown) {
        FServerShutDown = true;
        FUpstream.ShutdownWrite();
    }
}

void TRelayLoop::ReadServer() {
    if (FFilling) return;  // the server waits until the held 430 is settled
    if (HeldWaiting()) {
        // What came after a 430 now settled goes on before the next read.
        const std::size_t taken = FeedReplies(TByteView(FHeld).substr(FHeldAt));
        if (taken == TByteView::npos) return;
        FHeldAt += taken;
        if (!HeldWaiting()) {
            FHeld.clear();
            FHeldAt = 0;
        }
        if (FFilling) AskNextFill();
        return;
    }
    FReporter.LightActivity(TConnectionReporter::TLight::Receive, TClock::now());
    const TTransfer received = FUpstream.Read(FReadBuffer.data(), FReadBuffer.size());
    if (received.Flow == TFlow::WouldBlock) {
        FServerMore = false;  // nothing yet
        return;
    }
    if (received.Flow != TFlow::Bytes) {
        ServerClosed();
        return;
    }
    const std::size_t size = received.Count;
    FLastTraffic = FLastFromServer = TClock::now();
    FReporter.FromServer(size);
    FRateBytes += static_cast<std::int64_t>(size);
    FServerMore = (size == FReadBuffer.size() || FUpstream.Buffered()) && !FUpstream.Ended();
    const TByteView bytes(FReadBuffer.data(), size);
    if (FState == TRelayState::AwaitingGreeting && !GreetingArrived(bytes)) return;
    if (!FGreetingWhole) FGreetingWhole = bytes.find('\n') != TByteView::npos;
    const std::size_t taken = FeedReplies(bytes);
    if (taken == TByteView::npos) return;
    if (taken < size) {
        // A 430 is held: the rest of this read waits with it, and the
        // server is not read until it is settled.
        FHeld.assign(bytes.substr(taken));
        FHeldAt = 0;
    }
    if (FFilling) {
        AskNextFill();
        return;
    }
    if (FUpstream.Ended()) {
        ServerClosed();
    } else if (FState == TRelayState::Draining && NothingOwed()) {
        // The last reply a half-closed newsreader waited for has come.
        Enter(TRelayState::Closing);
    }
}

std::size_t TRelayLoop::FeedReplies(TByteView bytes) {
    // What was sent is dropped from the front, so the text goes on behind
    // what still waits without the buffer growing.
    if (FReplySent > 0) {
        FReplyBuffer.erase(0, FReplySent);
        FReplySent = 0;
    }
    const std::size_t gathered = FReplyBuffer.size();
    try {
        const std::size_t taken = FConversation.Replies(bytes);
        FollowConversation();
        return taken;
    } catch (const std::exception& error) {
        // The connection ends here; the text of the reads before this one
        // still reaches the newsreader.
        FReplyBuffer.resize(gathered);
        FCloseReason = error.what();
        Enter(TRelayState::Closing);
        return TByteView::npos;
    }
}

void TRelayLoop::ServerClosed() {
    // A greeting cut short is no greeting: the newsreader is told why.
    if (!FGreetingWhole && FState != TRelayState::Closing) {
        if (!FUpstream.Failure().empty()) {
            Fail(FUpstream.Failure());
        } else {
            Fail(FGreeted ? "the server closed the connection in the middle of its greeting"
                          : "the server closed the connection without a greeting");
        }
        return;
    }
    if (FCloseReason.empty()) FCloseReason = FUpstream.Failure();
    FConversation.ServerClosed();
    // What was whole has gone to the transcoder; a partial line is dropped.
    Enter(TRelayState::Closing);
}

void TRelayLoop::ToServer(TByteView bytes) {
    FRequests.append(bytes);
}

void TRelayLoop::ServerText(TByteView bytes) {
    FTranscoder.Feed(bytes, FReplyBuffer);
}

void TRelayLoop::OwnReply(TByteView text) {
    FReplyBuffer.append(text);
}

void TRelayLoop::ArticleBegins() {
    FArticleStart = FLastFromServer;
    FReporter.OpenArticle();
    BeginArticleReply();
}

// "220 3000 <id@host>": the reply, the article's number in the group and
// its Message-ID.
void TRelayLoop::BeginArticleReply() {
    using TReply = TReplyTranscoder::TArticleReply;
    const TByteView status = FConversation.StatusLine();
    const TByteView code = NthWord(status, 0);
    const TReply reply = code == "221" ? TReply::Head : code == "222" ? TReply::Body : TReply::Article;
    const TByteView messageId = MessageIdIn(status);
    FTranscoder.BeginArticle(reply, messageId,
                             ArticleKeysOf(messageId, FConversation.Group(), NthWord(status, 1)));
}

void TRelayLoop::ListingLine(TListing listing, TByteView line) {
    if (listing == TListing::Overview && FServer.OverviewIndex && !FFills.empty())
        FServer.OverviewIndex->RememberOverviewLine(line, FConversation.Group());
    if (!FMimeListings) return;
    TMimeVerdicts& verdicts = *FServer.MimeVerdicts;
    if (listing == TListing::Overview) {
        verdicts.RememberOverviewLine(line, FConversation.Group());
    } else {
        verdicts.RememberSubjectLine(line, FConversation.Group());
    }
}

void TRelayLoop::ApplyTranscodeOptions(const TTranscodeOptions& options) {
    FTranscoder.SetOptions(options);
    FMimeListings = FServer.MimeVerdicts && options.Decode && options.Attachments == TAttachments::Mime;
    FConversation.FollowListings(FMimeListings || (FServer.OverviewIndex && !FFills.empty()));
}

void TRelayLoop::ArticleEnds(const TArticleReply& reply) {
    TArticleReport report;
    report.Command = reply.Command;
    report.Article = reply.Article;
    report.Bytes = reply.Bytes;
    report.Seconds = std::chrono::duration<double>(FLastFromServer - FArticleStart).count();
    if (FFillStreaming) {
        report.MissingOn = FServer.RemoteAddress;
        report.FilledFrom = FServer.FillServers->Server(FFillIndex).Host;
        if (!FFillNumber.empty()) report.MissingCode = 423;
    }
    FReporter.ShowArticle(std::move(report));
}

void TRelayLoop::Transparent(TByteView reason) {
    FReporter.ShowNote("relaying byte for byte from here on: " + std::string(reason));
}

void TRelayLoop::EndRequests(TByteView reason) {
    FReporter.ShowNote(std::string(reason));
}

// Requests ended: the server is told nothing more comes once it has what
// was sent, as when the newsreader closes its side; the connection ends
// when the server, having answered, closes.
void TRelayLoop::FollowConversation() {
    if (FConversation.RequestsEnded() && FState == TRelayState::Relaying) Enter(TRelayState::Draining);
}

}  // namespace varnel
