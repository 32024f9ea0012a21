#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>

#include "base/byte_string.h"
#include "conversation/command_shape.h"
#include "conversation/stream_search.h"

namespace varnel {

// An article reply that has ended, as the server sent it.
struct TArticleReply {
    TByteView Command;  // "ARTICLE", "HEAD" or "BODY"
    // The Message-ID the reply's status line gives, else the command's
    // argument (a number or a Message-ID), else empty.
    TByteView Article;
    std::int64_t Bytes = 0;  // the whole reply, status line and "." included
    // ARTICLE: the status line and the header, up to and with the empty line
    // that ends it; -1 for HEAD and BODY, or a header without its end.
    std::int64_t HeaderBytes = -1;
};

// Where the model sends what passes it. The relay turns these into its
// buffers: the server's request buffer, the transcoder and the reply batch.
class TConversationSink {
public:
    virtual ~TConversationSink() = default;
    // The newsreader's bytes for the server, in order.
    virtual void ToServer(TByteView bytes) = 0;
    // The server's bytes for the newsreader, in order, cut anywhere.
    virtual void ServerText(TByteView bytes) = 0;
    // Varnel's own reply: whole lines, given in the reply's place between
    // two of the server's.
    virtual void OwnReply(TByteView text) = 0;
    // An article reply's status line has come; its data block follows.
    virtual void ArticleBegins() = 0;
    virtual void ArticleEnds(const TArticleReply& reply) = 0;
    // The model stopped interpreting; from here every byte passes as it came
    // but COMPRESS and STARTTLS. Said once per connection.
    virtual void Transparent(TByteView reason) = 0;
    // A command came that must not reach the server and whose answer can no
    // longer be placed among the replies: nothing more goes to the server,
    // and the connection is to end once the server has answered what it
    // got. Said at most once per connection.
    virtual void EndRequests(TByteView reason) = 0;
    // A 430 to ARTICLE, HEAD, BODY or STAT by Message-ID, or a 423 to one
    // by number, is held (HoldMissing). True: the sink takes it up, and the
    // bytes after it wait until it says what takes its place (PassMissing,
    // ReplaceMissing); false: it goes on at once.
    virtual bool ArticleMissing() { return false; }
    // A line of an OVER, XOVER or Subject HDR/XHDR listing, without its
    // CR LF and cut at TConversation::kListingLineKeep; only while the model
    // follows listings.
    virtual void ListingLine(TListing listing, TByteView line) {
        (void)listing;
        (void)line;
    }
};

// The NNTP conversation on one connection, followed as its bytes pass: the
// newsreader's requests are framed into command lines (and the article
// data of POST, IHAVE and, once MODE STREAM was answered 203, TAKETHIS up to
// its "." line), each reply is paired
// in order with the command it answers, pipelining included, and its end
// found from the command and the reply's code.
//
// Command lines are read as servers read them: a line ends at LF, with or
// without CR before it; leading blanks are skipped and words split at any
// blank; verbs in any case. A line of blanks alone is not a command: it is
// neither sent nor answered, as INN does.
//
// What it changes: COMPRESS, STARTTLS and XFEATURE COMPRESS never reach the
// server. Each is answered in its place among the replies with "502 Varnel:
// NAME is not available through Varnel": DATE goes to the server in its
// place, and the 502 takes the place of DATE's one-line reply, so the
// server's own reply proves that every reply before it has ended.
// CAPABILITIES replies lose their COMPRESS, STARTTLS and XFEATURE-COMPRESS
// lines. Varnel speaks TLS to the server itself, and it cannot follow a
// compressed or encrypted stream the newsreader set up.
//
// Where it cannot be sure (a reply shape it does not know, a reply code its
// command does not have, a reply it cannot pair, a status line without a
// three-digit code, more commands waiting than kPendingLimit, a reply to a
// command whose article is still being sent) it stops
// interpreting for good and passes the server's bytes on as they came; the
// newsreader's lines still pass one by one. From there a held command can no
// longer be answered in its place: it is not sent, nothing after it is, and
// the sink is told to end the connection (so too when one was waiting at
// that moment). A 430 held then goes on as the server sent it; a reply
// standing in its place is followed to its end. CAPABILITIES replies stay filtered: a "101" line that
// follows a CAPABILITIES command opens the list, whose "." line closes it.
//
// Memory: a command line's first kCommandLineLimit bytes (a line whose
// start is still undecided there is refused), a status line's first
// kStatusKeep bytes, kPendingLimit waiting commands of at most
// kCommandLineLimit bytes each; no reply byte is held but a status line
// answering Varnel's DATE and a CAPABILITIES line's start.
class TConversation {
public:
    static constexpr std::size_t kPendingLimit = 4096;
    // A command line's start kept to read its verb and argument; the line
    // itself goes on whole, however long.
    static constexpr std::size_t kCommandLineLimit = 512;
    static constexpr std::size_t kStatusKeep = 512;
    // A CAPABILITIES line is held this far to tell whether it goes.
    static constexpr std::size_t kCapabilityHold = 32;
    // A listing line's start given to the sink; a group name's kept.
    static constexpr std::size_t kListingLineKeep = 1024;
    static constexpr std::size_t kGroupKeep = 512;

    explicit TConversation(TConversationSink& sink);
    TConversation(const TConversation&) = delete;
    TConversation& operator=(const TConversation&) = delete;

    // The newsreader's bytes as they arrive, cut anywhere.
    void Requests(TByteView bytes);
    // The server's bytes as they arrive, greeting first, cut anywhere.
    // Returns how many it took: all of them, unless a 430 is held
    // (MissingHeld) or a replacement's reply has ended at that point; the
    // rest is given again once that is settled.
    std::size_t Replies(TByteView bytes);

    // Whether a 430 to ARTICLE, HEAD, BODY or STAT <message-id> (or a 423
    // to one by number) is offered to the sink to fill instead of passed on;
    // its status line waits whole (kStatusKeep bytes at most) until its code
    // is known.
    void HoldMissing(bool hold) { FHoldMissing = hold; }
    bool MissingHeld() const { return FMissingHeld; }
    // The held reply's command: its verb in capitals and its argument, a
    // Message-ID (430) or an article number (423).
    TByteView MissingCommand() const;
    TByteView MissingArticle() const { return FPending.front().Text; }
    bool MissingByNumber() const { return FPending.front().FillByNumber; }
    // Nobody had it: the 430 goes on as the server sent it.
    void PassMissing();
    // Another server's reply takes the 430's place: the bytes given to
    // Replies next are that reply, with a code the command has, and
    // Replies stops where it ends.
    void ReplaceMissing();
    bool ReplacementOpen() const { return FReplacing; }
    // The server has gone: a reply it left unfinished is said once.
    void ServerClosed();

    bool Transparent() const { return FTransparent; }
    std::size_t Pending() const { return FPending.size(); }
    // The newsreader's bytes no longer reach the server (EndRequests).
    bool RequestsEnded() const { return FRequestsEnded; }
    // Whether the newsreader still waits for a reply (the greeting, a
    // command's, the rest of one under way). Once byte for byte it cannot
    // tell, so it says yes.
    bool RepliesOwed() const { return FTransparent || !FPending.empty(); }

    // Whether the lines of OVER and Subject HDR listings go to the sink.
    void FollowListings(bool follow) { FFollowListings = follow; }
    // The group the last "211" reply named (GROUP, LISTGROUP); empty before one.
    TByteView Group() const { return FGroup; }
    // The reply's status line under way (its first kStatusKeep bytes): while
    // the sink hears of it, ArticleBegins' article.
    TByteView StatusLine() const { return FStatusLine; }

private:
    struct TPending {
        TCommandShape Shape;
        // Held: its name for the 502 ("COMPRESS"), empty for a line refused
        // as too long. Article: the command's argument.
        TByteString Text;
        TListing Listing = TListing::None;
        // ARTICLE, HEAD, BODY or STAT by Message-ID: a 430 may be filled.
        TFillVerb Fill = TFillVerb::None;
        bool FillByNumber = false;  // the argument is a number: a 423 may be filled
    };
    enum class TRequestMode : std::uint8_t {
        Commands,
        AwaitingAnswer,  // POST, IHAVE, AUTHINFO SASL: the newsreader waits for the server
        Data,            // an article up to its "." line
        Line,            // one line answering the server's 383
    };
    // Where article data stands, for its "." line (CR LF or LF after it).
    enum class TDataLine : std::uint8_t { Start, Dot, DotCr, Inside };
    enum class TReplyPhase : std::uint8_t {
        Status,        // a status line
        Block,         // a data block up to its "." line
        Capabilities,  // a CAPABILITIES data block, line by line
        Watch,         // relaying byte for byte: lines pass, a "101" line opens a CAPABILITIES block
    };

    void GiveUp(TByteView reason);
    void EndRequests(TByteView name);
    void WatchForCapabilities();
    // Requests.
    TByteView CommandBytes(TByteView bytes);
    TByteView DataBytes(TByteView bytes);
    void LineEnded();
    bool Relayed();
    void Command(TByteView line);
    void HeldCommand(TByteView line);
    void StartLine(bool forwarded);
    // Replies.
    TByteView StatusBytes(TByteView bytes);
    void StatusLineEnded();
    void ReplyEnded();
    TByteView BlockBytes(TByteView bytes);
    TByteView CapabilityBytes(TByteView bytes);
    TByteView ArticleOfReply() const;
    void TakeGroup();
    void ListingBytes(TByteView piece);

    TConversationSink& FSink;
    bool FTransparent = false;
    bool FRequestsEnded = false;
    std::deque<TPending> FPending;

    TRequestMode FRequestMode = TRequestMode::Commands;
    TByteString FCommandLine;  // the line under way: its first kCommandLineLimit bytes
    std::size_t FCommandLength = 0;
    // What the line's start says: Undecided lines wait for more before the
    // server sees them; Passed ones have gone on as they came.
    THeldVerdict FVerdict = THeldVerdict::Undecided;
    bool FCommandTooLong = false;  // held back as undecided past kCommandLineLimit
    TDataLine FDataLine = TDataLine::Start;
    // MODE STREAM was answered 203: TAKETHIS's article follows the command.
    bool FStreaming = false;

    TReplyPhase FPhase = TReplyPhase::Status;
    TByteString FStatusLine;   // its first kStatusKeep bytes
    bool FStatusHeld = false;  // the status line answers Varnel's DATE: not passed on
    int FCode = 0;
    bool FUnpaired = false;    // the reply began with no command waiting
    bool FAtLineStart = true;  // the server's bytes taken so far end a line
    std::int64_t FReplyBytes = 0;
    TStreamSearch FReplyLineEnd{"\r\n"};
    TStreamSearch FBlockEnd{"\r\n.\r\n"};
    TStreamSearch FHeaderEnd{"\r\n\r\n"};
    bool FHeaderOpen = false;  // an ARTICLE reply's header has not ended yet
    std::int64_t FHeaderBytes = -1;
    // A CAPABILITIES line's start while it is not yet known to stay or go;
    // once it is, the rest of the line follows FCapabilityDropped.
    TByteString FCapabilityLine;
    bool FCapabilityDecided = false;
    bool FCapabilityDropped = false;
    // Relaying byte for byte: CAPABILITIES commands sent whose lists have
    // not been filtered yet.
    std::size_t FCapabilitiesAwaited = 0;
    bool FFollowListings = false;
    bool FHoldMissing = false;
    bool FMissingCandidate = false;  // the status line under way may be a 430 to hold
    bool FMissingHeld = false;
    bool FReplacing = false;             // the reply under way stands in a 430's place
    bool FReplacementEnded = false;      // it ended within the bytes Replies has
    TListing FListing = TListing::None;  // of the reply under way
    TByteString FListingLine;            // its line's start, at most kListingLineKeep bytes
    TByteString FGroup;                  // at most kGroupKeep bytes
};

}  // namespace varnel
