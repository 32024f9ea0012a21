// The newsreader's side of the conversation: its bytes framed into command
// lines and article data, each command queued for the reply that answers it.

#include "conversation/conversation.h"

#include <algorithm>
#include <string>

namespace varnel {

namespace {

// "502 Varnel: COMPRESS is not available through Varnel": the name is the
// command's (and, for XFEATURE, its argument's), in capitals.
void AppendHeldAnswer(TByteView line, TByteString& out) {
    out.append("502 Varnel: ");
    const std::size_t nameEnd = line.find(' ');
    std::size_t nameLength = line.size();
    if (nameEnd != TByteView::npos && !SameWord(line.substr(0, nameEnd), "XFEATURE")) nameLength = nameEnd;
    for (char c : line.substr(0, nameLength))
        out.push_back(c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c);
    out.append(" is not available through Varnel\r\n");
}

// Whether a line's start may still be COMPRESS, STARTTLS or XFEATURE
// COMPRESS: such a line waits for its end before the server sees it.
bool MayBeHeld(TByteView start) {
    for (const TByteView name :
         {TByteView("COMPRESS"), TByteView("STARTTLS"), TByteView("XFEATURE COMPRESS")}) {
        const std::size_t common = std::min(start.size(), name.size());
        if (!SameWord(start.substr(0, common), name.substr(0, common))) continue;
        if (start.size() <= name.size()) return true;
        const char next = start[name.size()];
        if (next == ' ' || next == '\r') return true;
    }
    return false;
}

TByteView WithoutLineEnd(TByteView line) {
    if (line.ends_with("\r\n")) line.remove_suffix(2);
    return line;
}

// The argument of "BODY <id>" or "ARTICLE 1234", at most a Message-ID's
// longest; empty without one.
TByteView ArgumentOf(TByteView line) {
    const std::size_t space = line.find(' ');
    if (space == TByteView::npos) return {};
    TByteView argument = line.substr(space);
    while (!argument.empty() && argument.front() == ' ') argument.remove_prefix(1);
    return argument.substr(0, argument.find(' ')).substr(0, 250);
}

}  // namespace

void TConversation::Requests(TByteView bytes) {
    while (!bytes.empty() && !FTransparent) {
        switch (FRequestMode) {
            case TRequestMode::Commands:
            case TRequestMode::Line:
                bytes = CommandBytes(bytes);
                break;
            case TRequestMode::Data: {
                const std::size_t end = FDataEnd.Find(bytes);
                const std::size_t length = end == TStreamSearch::npos ? bytes.size() : end;
                FSink.ToServer(bytes.substr(0, length));
                bytes.remove_prefix(length);
                if (end != TStreamSearch::npos) FRequestMode = TRequestMode::Commands;
                break;
            }
            case TRequestMode::AwaitingAnswer:
                GiveUp("the newsreader went on before the server answered its POST, IHAVE or AUTHINFO SASL");
                break;
        }
    }
    if (!bytes.empty()) FSink.ToServer(bytes);
}

// Gathers a command line; returns what follows it.
TByteView TConversation::CommandBytes(TByteView bytes) {
    const std::size_t end = FRequestLineEnd.Find(bytes);
    const std::size_t length = end == TStreamSearch::npos ? bytes.size() : end;
    const TByteView piece = bytes.substr(0, length);
    const bool fits = FCommandLength + length <= kCommandLineLimit;
    if (FCommandLine.size() < kCommandLineLimit)
        FCommandLine.append(piece.substr(0, kCommandLineLimit - FCommandLine.size()));
    if (!FCommandForwarded && (FRequestMode == TRequestMode::Line || !fits || !MayBeHeld(FCommandLine))) {
        // What was kept back of it goes first; until now it fit.
        FSink.ToServer(TByteView(FCommandLine).substr(0, FCommandLength));
        FCommandForwarded = true;
    }
    FCommandLength += length;
    if (FCommandForwarded) FSink.ToServer(piece);
    if (end != TStreamSearch::npos) {
        if (FRequestMode == TRequestMode::Line) {
            // The answer to the server's 383; the server answers it in turn.
            FRequestMode = TRequestMode::AwaitingAnswer;
        } else {
            Command(FCommandLine, FCommandForwarded);
        }
        FCommandLine.clear();
        FCommandLength = 0;
        FCommandForwarded = false;
        FRequestLineEnd.Reset();
    }
    return bytes.substr(length);
}

// A whole command line, CR LF included (cut at kCommandLineLimit), already
// passed on to the server or not.
void TConversation::Command(TByteView line, bool forwarded) {
    const TByteView text = WithoutLineEnd(line);
    if (text.empty() || text.front() == ' ') {
        // Servers differ on whether such a line is answered at all.
        GiveUp("a command line without a command");
        return;
    }
    if (FPending.size() >= kPendingLimit) {
        GiveUp("more than " + std::to_string(kPendingLimit) + " commands waiting for their replies");
        return;
    }
    TCommandShape shape = ShapeOfCommand(text);
    if (shape.Kind == TCommandKind::Held) {
        if (!forwarded) {
            FPending.push_back({shape, TByteString(line)});
            AnswerHeld();
            return;
        }
        // Written so oddly ("XFEATURE  COMPRESS") that it went on before it
        // could be told: the server's reply is not followed.
        shape = {};
    }
    if (!forwarded) FSink.ToServer(line);
    FPending.push_back(
        {shape, TByteString(shape.Kind == TCommandKind::Article ? ArgumentOf(text) : TByteView())});
    if (shape.Kind == TCommandKind::Post || shape.Kind == TCommandKind::Sasl) {
        FRequestMode = TRequestMode::AwaitingAnswer;
    } else if (shape.Kind == TCommandKind::TakeThis) {
        FRequestMode = TRequestMode::Data;
        FDataEnd.Reset(2);
    }
}

// Held commands whose turn has come are answered in their place, between
// two of the server's replies.
void TConversation::AnswerHeld() {
    if (FPhase != TReplyPhase::Status || FReplyBytes > 0) return;
    TByteString answer;
    while (!FPending.empty() && FPending.front().Shape.Kind == TCommandKind::Held) {
        answer.clear();
        AppendHeldAnswer(WithoutLineEnd(FPending.front().Text), answer);
        FPending.pop_front();
        FSink.OwnReply(answer);
    }
}

}  // namespace varnel
