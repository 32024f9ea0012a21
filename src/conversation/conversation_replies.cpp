// The server's side of the conversation: each reply paired with the command
// it answers, its end found, CAPABILITIES lines filtered.

#include "conversation/conversation.h"

#include <algorithm>

namespace varnel {

namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// A status line's code, or -1 when it does not start with three digits and
// a space or its end.
int StatusCode(TByteView line) {
    if (line.size() < 3 || !IsDigit(line[0]) || !IsDigit(line[1]) || !IsDigit(line[2])) return -1;
    if (line.size() > 3 && line[3] != ' ' && line[3] != '\r') return -1;
    return (line[0] - '0') * 100 + (line[1] - '0') * 10 + (line[2] - '0');
}

// COMPRESS, STARTTLS and XFEATURE-COMPRESS, told by the line's first word.
bool HiddenCapability(TByteView line) {
    const TByteView word = line.substr(0, line.find_first_of(" \t\r"));
    return SameWord(word, "COMPRESS") || SameWord(word, "STARTTLS") || SameWord(word, "XFEATURE-COMPRESS");
}

// The "101" line that opens a CAPABILITIES list.
bool OpensCapabilities(TByteView line) {
    return StatusCode(line) == 101;
}

}  // namespace

std::size_t TConversation::Replies(TByteView bytes) {
    const std::size_t size = bytes.size();
    FReplacementEnded = false;
    while (!bytes.empty() && !FMissingHeld && !FReplacementEnded) {
        switch (FPhase) {
            case TReplyPhase::Status:
                if (FTransparent) {
                    FSink.ServerText(bytes);
                    FAtLineStart = bytes.back() == '\n';
                    return size;
                }
                bytes = StatusBytes(bytes);
                break;
            case TReplyPhase::Block:
                bytes = BlockBytes(bytes);
                break;
            case TReplyPhase::Capabilities:
            case TReplyPhase::Watch:
                bytes = CapabilityBytes(bytes);
                break;
        }
    }
    return size - bytes.size();
}

TByteView TConversation::MissingCommand() const {
    return FillVerbName(FPending.front().Fill);
}

void TConversation::PassMissing() {
    if (!FMissingHeld) return;
    FMissingHeld = false;
    FSink.ServerText(FStatusLine);
    ReplyEnded();
}

void TConversation::ReplaceMissing() {
    if (!FMissingHeld) return;
    FMissingHeld = false;
    FReplacing = true;
    FReplyBytes = 0;  // the replacement's status line starts afresh
    FAtLineStart = true;
}

void TConversation::ServerClosed() {
    if (FTransparent || (FPhase == TReplyPhase::Status && FReplyBytes == 0)) return;
    GiveUp("the server closed the connection within a reply");
}

TByteView TConversation::StatusBytes(TByteView bytes) {
    if (FReplyBytes == 0) {
        FUnpaired = FPending.empty();
        FStatusHeld = !FUnpaired && FPending.front().Shape.Kind == TCommandKind::Held;
        FMissingCandidate =
            FHoldMissing && !FReplacing && !FUnpaired && FPending.front().Fill != TFillVerb::None;
        FStatusLine.clear();
        FReplyLineEnd.Reset();
    }
    const std::size_t end = FReplyLineEnd.Find(bytes);
    const std::size_t length = end == TStreamSearch::npos ? bytes.size() : end;
    const TByteView line = bytes.substr(0, length);
    const std::size_t room = kStatusKeep - std::min(kStatusKeep, FStatusLine.size());
    FStatusLine.append(line.substr(0, room));
    FReplyBytes += static_cast<std::int64_t>(length);
    FAtLineStart = end != TStreamSearch::npos;
    if (FMissingCandidate) {
        // Longer than any 430 Varnel holds: it goes on as it came.
        if (line.size() > room) {
            FMissingCandidate = false;
            FSink.ServerText(FStatusLine);
            FSink.ServerText(line.substr(room));
        }
    } else if (!FStatusHeld) {
        FSink.ServerText(line);
    } else if (line.size() > room) {
        GiveUp("a reply to the DATE sent in a held command's place that is no status line");
        FSink.ServerText(line.substr(room));
        return bytes.substr(length);
    }
    if (end != TStreamSearch::npos) StatusLineEnded();
    return bytes.substr(length);
}

void TConversation::StatusLineEnded() {
    FCode = StatusCode(FStatusLine);
    if (FMissingCandidate) {
        FMissingCandidate = false;
        if (FCode == (FPending.front().FillByNumber ? 423 : 430)) {
            FMissingHeld = true;
            if (FSink.ArticleMissing()) return;
            FMissingHeld = false;
        }
        FSink.ServerText(FStatusLine);
    }
    if (FCode < 0) {
        GiveUp("a reply line that does not start with a three-digit code");
        return;
    }
    // An error is a single line whatever the command; a reply nobody asked
    // for is one too (a server's "400" before it closes).
    // A reply to the command whose article is still being sent (the data
    // belongs to the newest command, so the front is it when it is the only
    // one): the server reads the rest of the article as commands, a held
    // command's line included.
    if (!FUnpaired && FRequestMode == TRequestMode::Data && FPending.size() == 1) {
        GiveUp("a reply to TAKETHIS, POST or IHAVE before its article had ended");
        return;
    }
    const TCommandShape shape = FUnpaired ? TCommandShape{} : FPending.front().Shape;
    if (FCode >= 400 && FCode < 600) {
        ReplyEnded();
        return;
    }
    if (shape.Kind == TCommandKind::Unknown) {
        GiveUp(FUnpaired ? "a reply with no command waiting for it"
                         : "a reply to a command whose reply shape Varnel does not know");
        return;
    }
    // A code the command does not have may carry a block, or be a line
    // before its real reply: what follows cannot be framed.
    if (!ExpectsCode(shape, FCode)) {
        GiveUp("a reply code its command does not have");
        return;
    }
    // Only MODE has 203: the server takes TAKETHIS's article from here on.
    if (FCode == 203) FStreaming = true;
    // GROUP's and LISTGROUP's: "211 count low high group".
    if (FCode == 211) TakeGroup();
    if ((shape.Kind == TCommandKind::Post || shape.Kind == TCommandKind::Sasl) &&
        FCode == shape.ContinueCode) {
        // The command waits on for its final reply.
        FRequestMode = shape.Kind == TCommandKind::Post ? TRequestMode::Data : TRequestMode::Line;
        FDataLine = TDataLine::Start;
        FReplyBytes = 0;
        return;
    }
    if (FCode != shape.MultiLineCode) {
        ReplyEnded();
        return;
    }
    FBlockEnd.Reset(2);
    if (shape.Kind == TCommandKind::Capabilities) {
        FPhase = TReplyPhase::Capabilities;
        FCapabilityLine.clear();
        FCapabilityDecided = false;
        FReplyLineEnd.Reset();
        return;
    }
    FPhase = TReplyPhase::Block;
    FListing = FFollowListings ? FPending.front().Listing : TListing::None;
    FListingLine.clear();
    FHeaderOpen = FCode == 220;
    FHeaderEnd.Reset(2);
    FHeaderBytes = -1;
    if (shape.Kind == TCommandKind::Article) FSink.ArticleBegins();
}

// The reply paired with the queue's front has ended.
void TConversation::ReplyEnded() {
    if (!FUnpaired) {
        const TPending& front = FPending.front();
        if (FPhase == TReplyPhase::Block && front.Shape.Kind == TCommandKind::Article)
            FSink.ArticleEnds({ArticleCommandName(FCode), ArticleOfReply(), FReplyBytes, FHeaderBytes});
        if (FStatusHeld) {
            // The DATE sent in the held command's place is answered: every
            // reply before it has ended, and Varnel's answer goes here.
            TByteString answer;
            if (front.Text.empty()) {
                answer = "501 Varnel: command line too long\r\n";
            } else {
                answer.append("502 Varnel: ")
                    .append(front.Text)
                    .append(" is not available through Varnel\r\n");
            }
            FSink.OwnReply(answer);
        }
        if ((front.Shape.Kind == TCommandKind::Post || front.Shape.Kind == TCommandKind::Sasl) &&
            FRequestMode == TRequestMode::AwaitingAnswer)
            FRequestMode = TRequestMode::Commands;
        FPending.pop_front();
    }
    FStatusHeld = false;
    FPhase = TReplyPhase::Status;
    FListing = TListing::None;
    FReplyBytes = 0;
    if (FReplacing) {
        FReplacing = false;
        FReplacementEnded = true;
        // It ended after the model gave up: byte for byte from here.
        WatchForCapabilities();
    }
}

TByteView TConversation::ArticleOfReply() const {
    const TByteView id = MessageIdIn(FStatusLine);
    return id.empty() ? TByteView(FPending.front().Text) : id;
}

TByteView TConversation::BlockBytes(TByteView bytes) {
    const std::size_t end = FBlockEnd.Find(bytes);
    const std::size_t length = end == TStreamSearch::npos ? bytes.size() : end;
    const TByteView piece = bytes.substr(0, length);
    if (FHeaderOpen) {
        const std::size_t headerEnd = FHeaderEnd.Find(piece);
        if (headerEnd != TStreamSearch::npos) {
            FHeaderOpen = false;
            FHeaderBytes = FReplyBytes + static_cast<std::int64_t>(headerEnd);
        }
    }
    FSink.ServerText(piece);
    if (FListing != TListing::None) ListingBytes(piece);
    FReplyBytes += static_cast<std::int64_t>(length);
    if (length > 0) FAtLineStart = piece.back() == '\n';
    if (end != TStreamSearch::npos) ReplyEnded();
    return bytes.substr(length);
}

void TConversation::TakeGroup() {
    FGroup.assign(NthWord(FStatusLine, 4).substr(0, kGroupKeep));
}

// A listing's lines go to the sink whole, each cut at kListingLineKeep.
void TConversation::ListingBytes(TByteView piece) {
    while (!piece.empty()) {
        const std::size_t lf = piece.find('\n');
        const TByteView part = piece.substr(0, lf == TByteView::npos ? piece.size() : lf + 1);
        piece.remove_prefix(part.size());
        const std::size_t room = kListingLineKeep - std::min(kListingLineKeep, FListingLine.size());
        FListingLine.append(part.substr(0, room));
        if (lf == TByteView::npos) return;
        TByteView line = FListingLine;
        while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
        if (line != ".") FSink.ListingLine(FListing, line);
        FListingLine.clear();
    }
}

// Line by line: a line's start is held until it is known to stay (then it
// and the rest of the line pass on) or to go (then the rest is dropped too).
// Watching, every line stays; the one that opens a CAPABILITIES list starts
// its filtering.
TByteView TConversation::CapabilityBytes(TByteView bytes) {
    const std::size_t end = FReplyLineEnd.Find(bytes);
    const std::size_t length = end == TStreamSearch::npos ? bytes.size() : end;
    const TByteView piece = bytes.substr(0, length);
    FReplyBytes += static_cast<std::int64_t>(length);
    FAtLineStart = end != TStreamSearch::npos;
    if (FCapabilityDecided) {
        if (!FCapabilityDropped) FSink.ServerText(piece);
    } else {
        const std::size_t room = kCapabilityHold - std::min(kCapabilityHold, FCapabilityLine.size());
        FCapabilityLine.append(piece.substr(0, room));
        if (end != TStreamSearch::npos || piece.size() > room) {
            FCapabilityDecided = true;
            FCapabilityDropped = FPhase == TReplyPhase::Capabilities && FCapabilityLine != ".\r\n" &&
                                 HiddenCapability(FCapabilityLine);
            if (!FCapabilityDropped) FSink.ServerText(FCapabilityLine);
            if (!FCapabilityDropped && piece.size() > room) FSink.ServerText(piece.substr(room));
        }
    }
    if (end == TStreamSearch::npos) return {};
    // A whole line: the block's "." ends the reply.
    const bool last = FPhase == TReplyPhase::Capabilities && FCapabilityLine == ".\r\n";
    const bool opens = FPhase == TReplyPhase::Watch && OpensCapabilities(FCapabilityLine);
    FCapabilityLine.clear();
    FCapabilityDecided = false;
    FReplyLineEnd.Reset();
    if (opens) {
        FPhase = TReplyPhase::Capabilities;
    } else if (last && FTransparent) {
        --FCapabilitiesAwaited;
        FPhase = TReplyPhase::Status;
        WatchForCapabilities();
    } else if (last) {
        ReplyEnded();
    }
    return bytes.substr(length);
}

}  // namespace varnel
