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
    // The model stopped interpreting; from here every byte passes as it came.
    // Said once per connection.
    virtual void Transparent(TByteView reason) = 0;
};

// The NNTP conversation on one connection, followed as its bytes pass: the
// newsreader's requests are framed into command lines (and the article
// data of POST, IHAVE and TAKETHIS up to its "." line), each reply is paired
// in order with the command it answers, pipelining included, and its end
// found from the command and the reply's code.
//
// What it changes: COMPRESS, STARTTLS and XFEATURE COMPRESS never reach the
// server; each is answered in its place among the replies with "502 Varnel:
// NAME is not available through Varnel", and CAPABILITIES replies lose
// their COMPRESS, STARTTLS and XFEATURE-COMPRESS lines. Varnel speaks TLS
// to the server itself, and it cannot follow a compressed or encrypted
// stream the newsreader set up.
//
// Where it cannot be sure (a reply shape it does not know, a reply it cannot
// pair, a status line without a three-digit code, more commands waiting
// than kPendingLimit) it stops interpreting for good and passes every byte
// on as it came, which is what the relay did before it followed anything.
// A command held back until then is sent to the server after all.
//
// Memory: a command line's first kCommandLineLimit bytes, a status line's
// first kStatusKeep bytes, kPendingLimit waiting commands of at most
// kCommandLineLimit bytes each; no reply byte is held.
class TConversation {
public:
    static constexpr std::size_t kPendingLimit = 4096;
    // A command line's start kept to read its verb and argument; the line
    // itself goes on whole, however long.
    static constexpr std::size_t kCommandLineLimit = 512;
    static constexpr std::size_t kStatusKeep = 512;
    // A CAPABILITIES line is held this far to tell whether it goes.
    static constexpr std::size_t kCapabilityHold = 32;

    explicit TConversation(TConversationSink& sink);
    TConversation(const TConversation&) = delete;
    TConversation& operator=(const TConversation&) = delete;

    // The newsreader's bytes as they arrive, cut anywhere.
    void Requests(TByteView bytes);
    // The server's bytes as they arrive, greeting first, cut anywhere.
    void Replies(TByteView bytes);
    // The server has gone: a reply it left unfinished is said once.
    void ServerClosed();

    bool Transparent() const { return FTransparent; }
    std::size_t Pending() const { return FPending.size(); }
    // Whether the newsreader still waits for a reply (the greeting, a
    // command's, the rest of one under way). Once byte for byte it cannot
    // tell, so it says yes.
    bool RepliesOwed() const { return FTransparent || !FPending.empty(); }

private:
    struct TPending {
        TCommandShape Shape;
        // Held: the command line, for the 502 and for the server should the
        // model give up. Article: the command's argument.
        TByteString Text;
    };
    enum class TRequestMode : std::uint8_t {
        Commands,
        AwaitingAnswer,  // POST, IHAVE, AUTHINFO SASL: the newsreader waits for the server
        Data,            // an article up to its "." line
        Line,            // one line answering the server's 383
    };
    enum class TReplyPhase : std::uint8_t {
        Status,        // a status line
        Block,         // a data block up to its "." line
        Capabilities,  // a CAPABILITIES data block, line by line
    };

    void GiveUp(TByteView reason);
    // Requests.
    TByteView CommandBytes(TByteView bytes);
    void Command(TByteView line, bool forwarded);
    void AnswerHeld();
    // Replies.
    TByteView StatusBytes(TByteView bytes);
    void StatusLineEnded();
    void ReplyEnded();
    TByteView BlockBytes(TByteView bytes);
    TByteView CapabilityBytes(TByteView bytes);
    TByteView ArticleOfReply() const;

    TConversationSink& FSink;
    bool FTransparent = false;
    std::deque<TPending> FPending;

    TRequestMode FRequestMode = TRequestMode::Commands;
    TByteString FCommandLine;  // the line under way: its first kCommandLineLimit bytes
    std::size_t FCommandLength = 0;
    // The line under way is passed on as it comes, unless it may still turn
    // out to be a command that is held back.
    bool FCommandForwarded = false;
    TStreamSearch FRequestLineEnd{"\r\n"};
    TStreamSearch FDataEnd{"\r\n.\r\n"};

    TReplyPhase FPhase = TReplyPhase::Status;
    TByteString FStatusLine;  // its first kStatusKeep bytes
    int FCode = 0;
    bool FUnpaired = false;  // the reply began with no command waiting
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
};

}  // namespace varnel
