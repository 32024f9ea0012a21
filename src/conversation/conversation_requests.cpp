// The newsreader's side of the conversation: its bytes framed into command
// lines and article data, each command queued for the reply that answers it.

#include <cstring>
#include <string>

#include "conversation/conversation.h"

namespace varnel {

namespace {

// What the server gets in a held command's place: its one-line reply marks
// where Varnel's answer goes.
constexpr TByteView kStandIn = "DATE\r\n";

// The argument of "BODY <id>" or "ARTICLE 1234", at most a Message-ID's
// longest; empty without one.
TByteView ArgumentOf(TByteView line) {
    const std::size_t space = line.find_first_of(" \t");
    if (space == TByteView::npos) return {};
    TByteView argument = line.substr(space);
    while (!argument.empty() && (argument.front() == ' ' || argument.front() == '\t'))
        argument.remove_prefix(1);
    return argument.substr(0, argument.find_first_of(" \t\r\n")).substr(0, 250);
}

bool IsCapabilitiesCommand(TByteView line) {
    return ShapeOfCommand(line).Kind == TCommandKind::Capabilities;
}

}  // namespace

void TConversation::Requests(TByteView bytes) {
    while (!bytes.empty() && !FRequestsEnded) {
        switch (FRequestMode) {
            case TRequestMode::Commands:
            case TRequestMode::Line:
                bytes = CommandBytes(bytes);
                break;
            case TRequestMode::Data:
                bytes = DataBytes(bytes);
                break;
            case TRequestMode::AwaitingAnswer:
                GiveUp("the newsreader went on before the server answered its POST, IHAVE or AUTHINFO SASL");
                break;
        }
    }
    // Past EndRequests nothing is sent; the newsreader waits for the close.
}

void TConversation::StartLine(bool forwarded) {
    FCommandLine.clear();
    FCommandLength = 0;
    FCommandTooLong = false;
    FVerdict = forwarded ? THeldVerdict::Passed : THeldVerdict::Undecided;
}

// Gathers a line up to its LF; returns what follows it. A line goes on as
// it comes once its start shows it is no held command.
TByteView TConversation::CommandBytes(TByteView bytes) {
    const void* lineFeed = std::memchr(bytes.data(), '\n', bytes.size());
    const bool whole = lineFeed != nullptr;
    const std::size_t length =
        whole ? static_cast<std::size_t>(static_cast<const char*>(lineFeed) - bytes.data()) + 1
              : bytes.size();
    const TByteView piece = bytes.substr(0, length);
    if (FRequestMode == TRequestMode::Line) {
        // The answer to the server's 383; the server answers it in turn.
        FSink.ToServer(piece);
        FCommandLength += length;
        if (whole) {
            FRequestMode = TRequestMode::AwaitingAnswer;
            StartLine(false);
        }
        return bytes.substr(length);
    }
    const std::size_t kept = FCommandLine.size();
    if (kept < kCommandLineLimit) FCommandLine.append(piece.substr(0, kCommandLineLimit - kept));
    FCommandLength += length;
    if (FVerdict == THeldVerdict::Undecided) {
        // The kept start is the whole line only while the line fits.
        FVerdict = HeldVerdict(FCommandLine, whole && FCommandLength <= kCommandLineLimit);
        if (FVerdict == THeldVerdict::Undecided && FCommandLine.size() >= kCommandLineLimit) {
            // Blanks and a held command's start this long: no server reads
            // such a line as anything it answers well.
            FVerdict = THeldVerdict::Held;
            FCommandTooLong = true;
        }
        // Until now the line fit, so all that was kept back is in the line.
        if (FVerdict == THeldVerdict::Passed) {
            FSink.ToServer(TByteView(FCommandLine).substr(0, kept));
            FSink.ToServer(piece);
        }
    } else if (FVerdict == THeldVerdict::Passed) {
        FSink.ToServer(piece);
    }
    if (whole) {
        LineEnded();
        StartLine(false);
    }
    return bytes.substr(length);
}

// Article data up to its "." line, which servers take with CR LF or LF.
TByteView TConversation::DataBytes(TByteView bytes) {
    std::size_t at = 0;
    bool ended = false;
    while (at < bytes.size() && !ended) {
        const char c = bytes[at];
        switch (FDataLine) {
            case TDataLine::Start:
                FDataLine = c == '.' ? TDataLine::Dot : c == '\n' ? TDataLine::Start : TDataLine::Inside;
                ++at;
                break;
            case TDataLine::Dot:
            case TDataLine::DotCr:
                ended = c == '\n';
                FDataLine = c == '\r' && FDataLine == TDataLine::Dot ? TDataLine::DotCr : TDataLine::Inside;
                ++at;
                break;
            case TDataLine::Inside: {
                const void* lineFeed = std::memchr(bytes.data() + at, '\n', bytes.size() - at);
                if (lineFeed == nullptr) {
                    at = bytes.size();
                } else {
                    at = static_cast<std::size_t>(static_cast<const char*>(lineFeed) - bytes.data()) + 1;
                    FDataLine = TDataLine::Start;
                }
                break;
            }
        }
    }
    FSink.ToServer(bytes.substr(0, at));
    if (ended) {
        FRequestMode = TRequestMode::Commands;
        StartLine(false);
    }
    return bytes.substr(at);
}

// Whether a command just framed is relayed byte for byte, the model giving
// up first when it has no room left to wait for one more reply.
bool TConversation::Relayed() {
    if (!FTransparent && FPending.size() >= kPendingLimit)
        GiveUp("more than " + std::to_string(kPendingLimit) + " commands waiting for their replies");
    return FTransparent;
}

// A whole line, LF included (its start: kCommandLineLimit bytes), sent on
// already unless blank or held.
void TConversation::LineEnded() {
    const TByteView line = FCommandLine;
    switch (FVerdict) {
        case THeldVerdict::Blank:
            // Not a command. Read byte for byte it may be article data.
            if (FTransparent) FSink.ToServer(line);
            return;
        case THeldVerdict::Held:
            HeldCommand(line);
            return;
        default:
            break;
    }
    if (Relayed()) {
        if (IsCapabilitiesCommand(line)) {
            ++FCapabilitiesAwaited;
            WatchForCapabilities();
        }
        return;
    }
    Command(line);
}

void TConversation::Command(TByteView line) {
    const TCommandShape shape = ShapeOfCommand(line);
    TFillVerb fill = FHoldMissing ? FillVerbOf(line) : TFillVerb::None;
    const bool byNumber = FHoldMissing && fill == TFillVerb::None;
    if (byNumber) fill = FillVerbByNumberOf(line);
    FPending.push_back(
        {shape,
         TByteString(shape.Kind == TCommandKind::Article || fill != TFillVerb::None ? ArgumentOf(line)
                                                                                    : TByteView()),
         FFollowListings ? ListingOfCommand(line) : TListing::None, fill,
         byNumber && fill != TFillVerb::None});
    if (shape.Kind == TCommandKind::Post || shape.Kind == TCommandKind::Sasl) {
        FRequestMode = TRequestMode::AwaitingAnswer;
    } else if (shape.Kind == TCommandKind::TakeThis && FStreaming) {
        // Only a server that said it streams reads the article as data;
        // any other answers TAKETHIS as an unknown command and reads the
        // lines after it as commands, so they are read as commands here too.
        FRequestMode = TRequestMode::Data;
        FDataLine = TDataLine::Start;
    }
}

// COMPRESS, STARTTLS or XFEATURE COMPRESS, however written: never sent.
void TConversation::HeldCommand(TByteView line) {
    TByteString name;
    if (!FCommandTooLong) AppendHeldName(line, name);
    if (Relayed()) {
        EndRequests(name);
        return;
    }
    FSink.ToServer(kStandIn);
    FPending.push_back({ShapeOfCommand("COMPRESS"), std::move(name)});
}

}  // namespace varnel
