#pragma once

// One connection to one fill server, driven by the relay loop of the
// newsreader connection it serves, beside that loop's own sockets: never a
// thread of its own, never a wait. It connects, greets, logs in and then
// asks one command at a time; the loop streams a found article's reply
// through its own transcoder.

#include <poll.h>

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "base/byte_string.h"
#include "relay/fill_servers.h"
#include "relay/name_lookup.h"
#include "relay/tls_client.h"
#include "relay/transport.h"
#include "relay/upstream.h"

namespace varnel {

class TFillConnection {
public:
    using TClock = std::chrono::steady_clock;
    // A reply line longer than this (greeting, login, status) is no server's.
    static constexpr std::size_t kLineLimit = 512;

    enum class TStage { Lookup, Connecting, Handshaking, Greeting, User, Pass, Ready, Asked, Reply, Failed };
    enum class TOutcome {
        Working,   // poll for Events() and call Step
        Ready,     // greeted and logged in: Ask may be called
        Answered,  // the status line has come: Code(), StatusLine(), Rest()
        Failed,    // Failure() says why; LoginFailed() whether it never became ready
    };

    TFillConnection(const TFillServerSettings& server, const TResolver& resolver,
                    const TCertificatePins* pins);
    ~TFillConnection();
    TFillConnection(const TFillConnection&) = delete;
    TFillConnection& operator=(const TFillConnection&) = delete;

    // The name lookup; the connection must be ready by deadline.
    TOutcome Start(TClock::time_point deadline);
    TStage Stage() const { return FStage; }
    int Fd() const;
    short Events() const;
    TClock::time_point Deadline() const { return FDeadline; }
    // After poll gave revents; reads land in scratch (the loop's read buffer).
    TOutcome Step(short revents, char* scratch, std::size_t size);
    // Ready: sends request, a whole command line; its status line is due by deadline.
    TOutcome Ask(TByteView request, TClock::time_point deadline);
    // Answered: the status line (CR LF included) and what came after it in
    // the same read, which is the reply's block.
    int Code() const { return FCode; }
    TByteView StatusLine() const { return FLine; }
    TByteView Rest() const { return FRest; }
    // Reply: the block, read by the loop.
    TTransfer ReadReply(char* buffer, std::size_t size);
    bool Buffered() const { return FUpstream.Buffered(); }
    // The reply has ended: Ready for the next command.
    void ReplyEnded(TClock::time_point now);
    // Without the reply having been taken: the connection cannot be used again.
    void Fail(const std::string& reason);
    // Its deadline has passed: it fails, saying which budget it overran.
    void Expire();
    // Streaming its reply: the next bytes are due by deadline.
    void Extend(TClock::time_point deadline) { FDeadline = deadline; }

    // Why it failed, in words without the password ("connection refused",
    // "login refused: 481 Authentication failed").
    const std::string& Failure() const { return FFailure; }
    // It failed before it was ever ready: the server is skipped a while.
    bool SetupFailed() const { return FSetupFailed; }
    TClock::time_point LastUse() const { return FLastUse; }

private:
    TOutcome Failing(const std::string& reason);
    TOutcome ConnectNext();
    TOutcome Connected();
    TOutcome Handshake();
    TOutcome Exchange(short revents, char* scratch, std::size_t size);
    TOutcome LineArrived();
    void Send(TByteView text);
    bool Flush();

    const TFillServerSettings& FServer;
    const TResolver& FResolver;
    const TCertificatePins* FPins;
    TStage FStage = TStage::Lookup;
    std::unique_ptr<TNameLookup> FLookup;
    std::vector<TResolvedAddress> FAddresses;
    std::size_t FNextAddress = 0;
    TUpstream FUpstream;
    short FHandshakeEvents = POLLIN;
    TByteString FOut;  // a command line, or the login's
    std::size_t FOutSent = 0;
    TByteString FLine;  // the reply line under way, at most kLineLimit bytes
    TByteView FRest;
    int FCode = 0;
    std::string FFailure;
    bool FSetupFailed = false;
    TClock::time_point FDeadline{TClock::time_point::max()};
    TClock::time_point FLastUse{};
};

}  // namespace varnel
