/*
 * Drives one fill-server connection as a non-blocking stage machine. Start begins the name lookup;
 * each Step, called once poll reports the events Events() asked for, moves on through connecting
 * to each resolved address, an optional TLS handshake, the greeting and the AUTHINFO login to
 * Ready. Ask sends one command and Exchange gathers its status line; Answered gives the loop the
 * code and the bytes read past that line, which it streams on with ReadReply until ReplyEnded
 * makes the connection Ready again. Every failure ends in Fail, which closes the socket and keeps
 * only the first reason.
 */
#include "relay/fill_connection.h"

#include <algorithm>
#include <cerrno>
#include <system_error>
#include <utility>

#include "relay/socket.h"

namespace varnel {

namespace {

// A status code is the first three bytes when all are digits and the line ends or a space follows:
// "281 Ok\r\n" gives 281, while "2811" and "28x" give -1.
int LineCode(TByteView line) {
    if (line.size() < 3) return -1;
    int code = 0;
    for (std::size_t i = 0; i < 3; ++i) {
        if (line[i] < '0' || line[i] > '9') return -1;
        code = code * 10 + (line[i] - '0');
    }
    return line.size() == 3 || line[3] == ' ' || line[3] == '\r' || line[3] == '\n' ? code : -1;
}

// A server's line as the log may show it: printable bytes, at most 80 of them.
std::string Shown(TByteView line) {
    std::string text;
    // Stops at the line end, so "430 no\r\n" shows as "430 no"; any byte outside printable ASCII
    // becomes '?'.
    for (const char c : line.substr(0, 80)) {
        if (c == '\r' || c == '\n') break;
        text.push_back(c >= 0x20 && c < 0x7f ? c : '?');
    }
    return text;
}

}  // namespace

TFillConnection::TFillConnection(const TFillServerSettings& server, const TResolver& resolver,
                                 const TCertificatePins* pins)
    : FServer(server), FResolver(resolver), FPins(pins) {
    FOut.reserve(2 * kLineLimit);
    FLine.reserve(kLineLimit);
}

TFillConnection::~TFillConnection() = default;

TFillConnection::TOutcome TFillConnection::Start(TClock::time_point deadline) {
    FDeadline = deadline;
    try {
        // Failing to start the lookup is reported as an outcome, with the system error's text,
        // rather than thrown.
        FLookup = std::make_unique<TNameLookup>(FResolver, FServer.Host, FServer.Port);
    } catch (const std::system_error& error) {
        return Failing(std::string("name lookup failed: ") + error.what());
    }
    return TOutcome::Working;
}

int TFillConnection::Fd() const {
    // While a lookup object lives its descriptor is the one polled; once Step has taken the result
    // and reset it, the upstream socket's is.
    return FLookup ? FLookup->Fd() : FUpstream.Fd();
}

short TFillConnection::Events() const {
    switch (FStage) {
        case TStage::Lookup:
            return POLLIN;
        case TStage::Connecting:
            return POLLOUT;
        case TStage::Handshaking:
            return FHandshakeEvents;
        case TStage::Greeting:
        case TStage::User:
        case TStage::Pass:
        case TStage::Asked:
            // Reads are always wanted here; writes only while part of FOut is unsent, so poll does
            // not keep waking on a socket that is merely writable.
            return static_cast<short>(FUpstream.ReadEvents() |
                                      (FOutSent < FOut.size() ? FUpstream.WriteEvents() : 0));
        case TStage::Reply:
            return FUpstream.ReadEvents();
        // Ready and Failed ask for nothing to be polled.
        default:
            return 0;
    }
}

TFillConnection::TOutcome TFillConnection::Failing(const std::string& reason) {
    // Asked and Reply mean the connection was ready once, so a failed command does not count as a
    // failed setup.
    FSetupFailed = FStage != TStage::Ready && FStage != TStage::Asked && FStage != TStage::Reply;
    Fail(reason);
    return TOutcome::Failed;
}

void TFillConnection::Fail(const std::string& reason) {
    // A second failure keeps the first reason; closing both the lookup and the upstream leaves
    // nothing to poll.
    if (FStage == TStage::Failed) return;
    FFailure = reason;
    FStage = TStage::Failed;
    FLookup.reset();
    FUpstream.Close();
}

void TFillConnection::Expire() {
    switch (FStage) {
        case TStage::Ready:
        case TStage::Failed:
            return;
        case TStage::Asked:
            Failing("no reply in time");
            return;
        case TStage::Reply:
            Failing("its reply stalled");
            return;
        default:
            Failing("not ready in time (connecting, greeting, logging in)");
            return;
    }
}

TFillConnection::TOutcome TFillConnection::Step(short revents, char* scratch, std::size_t size) {
    switch (FStage) {
        case TStage::Lookup: {
            // Step may be called on any readiness; it stays Working until the resolver reports
            // Done.
            if (!FLookup->Done()) return TOutcome::Working;
            TLookupResult found = FLookup->Take();
            FLookup.reset();
            if (found.Addresses.empty()) return Failing(found.Error.empty() ? "name not found" : found.Error);
            FAddresses = std::move(found.Addresses);
            return ConnectNext();
        }
        case TStage::Connecting:
            // Writability ends a non-blocking connect: the socket's pending error says whether it
            // took, and on failure the reason is kept and the next address tried.
            if (const int error = ConnectError(FUpstream.Fd()); error != 0) {
                FFailure = ErrorReason(error);
                return ConnectNext();
            }
            return Connected();
        case TStage::Handshaking:
            return Handshake();
        case TStage::Greeting:
        case TStage::User:
        case TStage::Pass:
        case TStage::Asked:
            return Exchange(revents, scratch, size);
        default:
            // Ready and Reply have nothing to step; Failed stays Failed.
            return FStage == TStage::Failed ? TOutcome::Failed : TOutcome::Working;
    }
}

// Each address in the resolver's order within the one ready time; the last
// failure is the one told.
TFillConnection::TOutcome TFillConnection::ConnectNext() {
    // FNextAddress is kept across calls, so an address already tried is never tried again.
    FStage = TStage::Connecting;
    while (FNextAddress < FAddresses.size()) {
        bool connected = false;
        int error = 0;
        // A connect that completes at once goes straight on; otherwise the stage waits for
        // POLLOUT.
        TSocket socket = StartConnect(FAddresses[FNextAddress++], connected, error);
        if (!socket.Valid()) {
            FFailure = ErrorReason(error);
            continue;
        }
        FUpstream.Attach(std::move(socket));
        return connected ? Connected() : TOutcome::Working;
    }
    // With every address failed, the last connect error is the reason given.
    return Failing(FFailure.empty() ? "no address to connect to" : FFailure);
}

TFillConnection::TOutcome TFillConnection::Connected() {
    FAddresses.clear();
    if (!FServer.UseTls) {
        FStage = TStage::Greeting;
        return TOutcome::Working;
    }
    // Contexts are made by TFillServers::PrepareTls; without one the connection fails rather than
    // speaking plain text.
    if (!FServer.Tls) return Failing("TLS is not set up");
    try {
        FUpstream.StartTls(*FServer.Tls, FServer.Host);
    } catch (const std::bad_alloc&) {
        return Failing("out of memory");
    }
    FStage = TStage::Handshaking;
    return Handshake();
}

TFillConnection::TOutcome TFillConnection::Handshake() {
    std::string reason;
    const TUpstream::TStep step = FUpstream.Handshake(reason);
    if (step == TUpstream::TStep::WantRead || step == TUpstream::TStep::WantWrite) {
        // The TLS layer's wish to read or to write becomes the event Events() returns while
        // Handshaking.
        FHandshakeEvents = step == TUpstream::TStep::WantRead ? POLLIN : POLLOUT;
        return TOutcome::Working;
    }
    if (step == TUpstream::TStep::Failed) return Failing(reason);
    TConnectFailure failure;
    // Only after the handshake is the server's certificate checked against its host, port and
    // pins.
    if (!AcceptServerCertificate(FUpstream.Session(), FServer.Host, FServer.Port, FPins, failure))
        return Failing(failure.Reason);
    FStage = TStage::Greeting;
    return TOutcome::Working;
}

void TFillConnection::Send(TByteView text) {
    // Replaces whatever FOut held and writes at once; what the socket will not take now waits for
    // POLLOUT in Exchange.
    FOut.assign(text);
    FOutSent = 0;
    Flush();
}

bool TFillConnection::Flush() {
    while (FOutSent < FOut.size()) {
        const TTransfer sent = FUpstream.Write(FOut.data() + FOutSent, FOut.size() - FOutSent);
        // Bytes remain: true, and Events() now also asks for writability.
        if (sent.Flow == TFlow::WouldBlock) return true;
        if (sent.Flow != TFlow::Bytes) {
            Failing(FUpstream.Failure().empty() ? "the server closed the connection" : FUpstream.Failure());
            return false;
        }
        FOutSent += sent.Count;
    }
    // A login's lines hold the password: they are not kept once sent.
    std::fill(FOut.begin(), FOut.end(), '\0');
    FOut.clear();
    FOutSent = 0;
    return true;
}

// One reply line at a time; reads until it has come, the socket has no
// more, or TLS holds no more.
TFillConnection::TOutcome TFillConnection::Exchange(short revents, char* scratch, std::size_t size) {
    // A pending write is pushed on first; POLLERR and POLLHUP are let in so that the error shows
    // up, and a failed flush has already failed the connection.
    if ((revents & (POLLOUT | POLLERR | POLLHUP)) && FOutSent < FOut.size() && !Flush())
        return TOutcome::Failed;
    for (;;) {
        // One byte past the line's room tells a line too long from one that fits.
        const std::size_t want =
            std::min(size, FStage == TStage::Asked ? size : kLineLimit + 1 - FLine.size());
        const TTransfer read = FUpstream.Read(scratch, want);
        if (read.Flow == TFlow::WouldBlock) return TOutcome::Working;
        if (read.Flow != TFlow::Bytes)
            return Failing(FUpstream.Failure().empty() ? "the server closed the connection"
                                                       : FUpstream.Failure());
        const TByteView bytes(scratch, read.Count);
        // Only bytes up to and including the first '\n' join the line: reading "281 ok\r\nxyz"
        // gives end 7, lineBytes 8, and FRest "xyz".
        const std::size_t end = bytes.find('\n');
        const std::size_t lineBytes = end == TByteView::npos ? bytes.size() : end + 1;
        if (FLine.size() + lineBytes > kLineLimit)
            return Failing("a reply line longer than " + std::to_string(kLineLimit) + " bytes");
        FLine.append(bytes.substr(0, lineBytes));
        if (end == TByteView::npos) continue;
        // FRest views scratch, so it holds only until the loop reads into that buffer again.
        FRest = bytes.substr(lineBytes);
        return LineArrived();
    }
}

TFillConnection::TOutcome TFillConnection::LineArrived() {
    const int code = LineCode(FLine);
    switch (FStage) {
        case TStage::Greeting:
            // Any greeting other than 200 or 201 refuses; a line that is no status line gives -1
            // and refuses too.
            if (code != 200 && code != 201)
                return Failing("the server refused the connection: " + Shown(FLine));
            // Without a user name the greeting alone makes the connection Ready.
            if (!FServer.User.empty()) {
                // Either would end the line and send the rest as a command of its own.
                if ((FServer.User + FServer.Password).find_first_of("\r\n") != std::string::npos)
                    return Failing("the user name or password holds a line break");
                FStage = TStage::User;
                FLine.clear();
                TByteString line = "AUTHINFO USER " + FServer.User + "\r\n";
                Send(line);
                // Send may already have failed the connection, so the stage decides the outcome.
                return FStage == TStage::Failed ? TOutcome::Failed : TOutcome::Working;
            }
            break;
        case TStage::User:
            // 381 asks for the password; 281 straight after USER means logged in without one.
            if (code == 381) {
                FStage = TStage::Pass;
                FLine.clear();
                TByteString line = "AUTHINFO PASS " + FServer.Password + "\r\n";
                Send(line);
                // The local copy holding the password is wiped as well, as FOut is in Flush.
                std::fill(line.begin(), line.end(), '\0');
                return FStage == TStage::Failed ? TOutcome::Failed : TOutcome::Working;
            }
            if (code != 281) return Failing("login refused: " + Shown(FLine));
            break;
        case TStage::Pass:
            if (code != 281) return Failing("login refused: " + Shown(FLine));
            break;
        case TStage::Asked:
            // Any three-digit status, 430 included, is handed back; the caller judges it.
            if (code < 0) return Failing("a reply that is no status line: " + Shown(FLine));
            FCode = code;
            FStage = TStage::Reply;
            return TOutcome::Answered;
        default:
            return TOutcome::Working;
    }
    // The setup deadline no longer applies once ready; Ask sets the next one.
    FStage = TStage::Ready;
    FLine.clear();
    FDeadline = TClock::time_point::max();
    return TOutcome::Ready;
}

TFillConnection::TOutcome TFillConnection::Ask(TByteView request, TClock::time_point deadline) {
    // Resetting the line, the rest and the code drops the previous answer before the new command
    // goes out.
    FStage = TStage::Asked;
    FLine.clear();
    FRest = {};
    FCode = 0;
    FDeadline = deadline;
    Send(request);
    return FStage == TStage::Failed ? TOutcome::Failed : TOutcome::Working;
}

TTransfer TFillConnection::ReadReply(char* buffer, std::size_t size) {
    const TTransfer read = FUpstream.Read(buffer, size);
    // WouldBlock and Bytes pass through; an end or an error within the reply fails the connection,
    // since the block was cut short.
    if (read.Flow == TFlow::Ended || read.Flow == TFlow::Failed)
        Fail(FUpstream.Failure().empty() ? "the server closed the connection within its reply"
                                         : FUpstream.Failure());
    return read;
}

void TFillConnection::ReplyEnded(TClock::time_point now) {
    // A connection that failed during its reply stays failed.
    if (FStage == TStage::Failed) return;
    FStage = TStage::Ready;
    FLine.clear();
    FRest = {};
    FDeadline = TClock::time_point::max();
    // Only a finished reply sets the last use; a login does not.
    FLastUse = now;
}

}  // namespace varnel
