// The way to the server: the name lookup, each address in turn, the TLS
// handshake and the greeting, each a state of the loop with a deadline of
// its own, so the newsreader is watched (and a stop honoured) throughout.

#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <system_error>

#include "relay/relay_loop.h"

namespace varnel {

namespace {

// A TLS record: content type 21 (alert) or 22 (handshake), version 3.x.
// No news server's greeting starts so.
bool StartsLikeTls(TByteView bytes) {
    return bytes.size() >= 2 && (bytes[0] == 21 || bytes[0] == 22) && bytes[1] == 3;
}

}  // namespace

void TRelayLoop::StartConnecting() {
    FDeadline = TClock::now() + FServer.ConnectTimeout;
    try {
        FLookup = std::make_unique<TNameLookup>(FServer.Resolver, FServer.RemoteAddress, FServer.RemotePort);
    } catch (const std::system_error& error) {
        Fail(std::string("name lookup failed: ") + error.what());
    }
}

void TRelayLoop::LookupFinished() {
    TLookupResult found = FLookup->Take();
    FLookup.reset();
    if (found.Addresses.empty()) {
        Fail(found.Error.empty() ? "name not found" : found.Error);
        return;
    }
    FAddresses = std::move(found.Addresses);
    FNextAddress = 0;
    ConnectNextAddress();
}

// In the resolver's order, IPv6 and IPv4 alike; the last failure is the one
// reported. Each address has the whole connect time.
void TRelayLoop::ConnectNextAddress() {
    while (FNextAddress < FAddresses.size()) {
        bool connected = false;
        int error = 0;
        TSocket socket = StartConnect(FAddresses[FNextAddress++], connected, error);
        if (!socket.Valid()) {
            FLastConnectError = ErrorReason(error);
            continue;
        }
        FUpstream.Attach(std::move(socket));
        if (connected) {
            ConnectFinished();
            return;
        }
        FDeadline = TClock::now() + FServer.ConnectTimeout;
        return;
    }
    Fail(FLastConnectError.empty() ? "no address to connect to" : FLastConnectError);
}

void TRelayLoop::ConnectFinished() {
    if (const int error = ConnectError(FUpstream.Fd()); error != 0) {
        FUpstream.Close();
        FLastConnectError = ErrorReason(error);
        ConnectNextAddress();
        return;
    }
    FAddresses.clear();
    if (!FServer.UseTls) {
        Enter(TRelayState::AwaitingGreeting);
        FDeadline = TClock::now() + FServer.GreetingTimeout;
        return;
    }
    if (!FServer.Tls) {
        Fail("TLS is not set up");
        return;
    }
    FUpstream.StartTls(*FServer.Tls, FServer.RemoteAddress);
    Enter(TRelayState::Handshaking);
    FDeadline = TClock::now() + FServer.HandshakeTimeout;
    HandshakeStep();
}

void TRelayLoop::HandshakeStep() {
    std::string reason;
    const TUpstream::TStep step = FUpstream.Handshake(reason);
    if (step == TUpstream::TStep::WantRead || step == TUpstream::TStep::WantWrite) {
        FHandshakeEvents = step == TUpstream::TStep::WantRead ? POLLIN : POLLOUT;
        return;
    }
    if (step == TUpstream::TStep::Failed) {
        Fail(reason);
        return;
    }
    TConnectFailure failure;
    failure.Host = FServer.RemoteAddress;
    failure.Port = FServer.RemotePort;
    if (!AcceptServerCertificate(FUpstream.Session(), FServer.RemoteAddress, FServer.RemotePort,
                                 FServer.Pins.get(), failure)) {
        Fail(failure);
        return;
    }
    Enter(TRelayState::AwaitingGreeting);
    FDeadline = TClock::now() + FServer.GreetingTimeout;
}

// A news server speaks first. The newsreader's requests wait meanwhile, so
// a server that expects TLS sees nothing it would answer and stays silent
// until the time-out; one that answers all the same does so with a TLS
// record.
bool TRelayLoop::GreetingArrived(TByteView first) {
    if (!FServer.UseTls && StartsLikeTls(first)) {
        Fail("the server speaks TLS on this port; turn TLS on");
        return false;
    }
    FGreeted = true;
    FDeadline = TClock::time_point::max();
    Enter(FNewsreaderSending && !FConversation.RequestsEnded() ? TRelayState::Relaying
                                                               : TRelayState::Draining);
    // Draining writes what waits at once: a server gone by then has failed
    // the connection, and its greeting must not follow the "400 Varnel:" line.
    return FState != TRelayState::Closing;
}

short TRelayLoop::ServerEvents() const {
    switch (FState.load()) {
        case TRelayState::Connecting:
            return FLookup ? POLLIN : POLLOUT;
        case TRelayState::Handshaking:
            return FHandshakeEvents;
        case TRelayState::AwaitingGreeting:
            return FUpstream.ReadEvents();
        case TRelayState::Relaying:
        case TRelayState::Draining: {
            short events = ServerReadable() ? FUpstream.ReadEvents() : 0;
            if (FRequestSent < FRequests.size())
                events = static_cast<short>(events | FUpstream.WriteEvents());
            return events;
        }
        default:
            return 0;
    }
}

int TRelayLoop::ServerFd() const {
    return FLookup ? FLookup->Fd() : FUpstream.Fd();
}

void TRelayLoop::ServerReady(short revents) {
    switch (FState.load()) {
        case TRelayState::Connecting:
            if (!FLookup) {
                ConnectFinished();
            } else if (FLookup->Done()) {
                LookupFinished();
            }
            return;
        case TRelayState::Handshaking:
            HandshakeStep();
            return;
        case TRelayState::AwaitingGreeting:
        case TRelayState::Relaying:
        case TRelayState::Draining:
            if ((revents & (FUpstream.ReadEvents() | POLLHUP | POLLERR)) && ReplyRoom()) ReadServer();
            // An error shows to the write as much as to the read: one of them meets it.
            if ((revents & (FUpstream.WriteEvents() | POLLHUP | POLLERR)) &&
                FState != TRelayState::AwaitingGreeting)
                SendRequests();
            return;
        default:
            return;
    }
}

}  // namespace varnel
