#include "relay/listener.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <exception>
#include <stdexcept>
#include <system_error>

#include "relay/connection_entry.h"
#include "relay/connection_thread.h"
#include "relay/relay_constants.h"
#include "relay/relay_loop.h"
#include "relay/thread_name.h"

namespace varnel {

namespace {

// The listener's own news: Connection 0, as no connection is made for it.
TConnectionEvent Notice(TConnectionEventPayload payload) {
    return TConnectionEvent{.Time = std::chrono::system_clock::now(), .Payload = std::move(payload)};
}

bool IsLoopback(const sockaddr& peer) {
    static const TAllowedClients kLoopback = TAllowedClients::Parse("127.0.0.0/8, ::1/128");
    return kLoopback.Allows(peer);
}

bool OutOfResources(int error) {
    return error == EMFILE || error == ENFILE || error == ENOBUFS || error == ENOMEM;
}

// Why a newsreader could not be given a connection thread: the system's
// words where it gave an error number.
std::string CannotServeReason(const std::exception& error) {
    if (const auto* socketError = dynamic_cast<const TSocketError*>(&error))
        return ErrorReason(socketError->ErrorCode());
    if (const auto* systemError = dynamic_cast<const std::system_error*>(&error))
        return ErrorReason(systemError->code().value());
    return error.what();
}

}  // namespace

TListener::TListener(THandoff& handoff, TConnectionEventSink* events, const TTranscodeSnapshot& options)
    : FHandoff(handoff), FEvents(events), FOptions(options), FNotices(handoff, events) {
    FNotices.SetRoomSignal(&FAcceptWake);
}

TListener::~TListener() {
    StopListening();
}

void TListener::SetConnectionSettings(const TConnectionSettings& settings) {
    FSettings = settings;
}

const TConnectionSettings& TListener::ConnectionSettings() const {
    return FSettings;
}

bool TListener::Listening() const {
    return FListening;
}

std::string TListener::ListeningAddress() const {
    return FListening ? FListeningAddress : std::string();
}

int TListener::ListeningPort() const {
    return FListening ? FListeningPort : 0;
}

std::string ListenErrorDetail(int error, int port) {
    std::string detail = ", port " + std::to_string(port);
    if ((error == EACCES || error == EPERM) && port < kFirstUnprivilegedPort)
        detail += ". Ports below " + std::to_string(kFirstUnprivilegedPort) +
                  " need administrator rights; use a higher one such as " +
                  std::to_string(kUnprivilegedNewsPort) + " (Varnel Port)";
    return detail;
}

void TListener::StartListening(int localPort, bool localOnly) {
    if (FListening) return;
    // A CA file the user must mend shows now, not at every connection.
    if (FSettings.UseTls && !FSettings.Tls) FSettings.Tls = TTlsClientContext::Create(FSettings.CaFile);
    if (FSettings.FillServers) FSettings.FillServers->PrepareTls();
    TSocket listener(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!listener.Valid()) throw TSocketError(errno, "socket", ListenErrorDetail(errno, localPort));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(localPort));
    address.sin_addr.s_addr = htonl(localOnly ? INADDR_LOOPBACK : INADDR_ANY);
    // Connections we closed leave the port in TIME_WAIT for a minute; without
    // this a Stop and Start (or a restart) on the same port would fail. A port
    // another socket listens on is still refused.
    const int reuse = 1;
    ::setsockopt(listener.Fd(), SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
    if (::bind(listener.Fd(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
        throw TSocketError(errno, "bind", ListenErrorDetail(errno, localPort));
    if (::listen(listener.Fd(), kListenBacklog) != 0)
        throw TSocketError(errno, "listen", ListenErrorDetail(errno, localPort));
    FReserve = TSocket(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    FShortOfDescriptors = false;

    sockaddr_in bound{};
    socklen_t length = sizeof bound;
    ::getsockname(listener.Fd(), reinterpret_cast<sockaddr*>(&bound), &length);
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &bound.sin_addr, text, sizeof text);
    FListeningAddress = text;
    FListeningPort = ntohs(bound.sin_port);

    FListenSocket = std::move(listener);
    FStopping = false;
    FAcceptWake.Clear();
    try {
        FAcceptThread = std::thread([this] {
            NameThisThread("varnel-accept");
            AcceptLoop();
        });
    } catch (const std::system_error& error) {
        // No accept thread: the socket must not stay bound, or every later
        // Start on this port would fail on "bind".
        FListenSocket.Close();
        FReserve.Close();
        throw TSocketError(error.code().value(), "listen",
                           ListenErrorDetail(error.code().value(), localPort));
    }
    FListening = true;
}

void TListener::AcceptLoop() {
    while (!FStopping) {
        // Notices the GUI thread has not taken yet hold the next newsreaders
        // in the backlog, as a full channel holds a relay's server back.
        const int listening = FNotices.Full() ? -1 : FListenSocket.Fd();
        short ready = PollWithWake(listening, POLLIN, FAcceptWake, -1);
        Reap();
        if (!(ready & POLLIN) || FStopping) continue;
        sockaddr_storage peer{};
        socklen_t peerLength = sizeof peer;
        TSocket socket(::accept4(FListenSocket.Fd(), reinterpret_cast<sockaddr*>(&peer), &peerLength,
                                 SOCK_CLOEXEC | SOCK_NONBLOCK));
        if (!socket.Valid()) {
            if (OutOfResources(errno)) AcceptWithoutDescriptors(errno);
            continue;
        }
        FShortOfDescriptors = false;
        try {
            Accepted(std::move(socket), peer);
        } catch (...) {
            // Not even memory to say why: the socket closes unserved.
        }
    }
}

void TListener::AcceptWithoutDescriptors(int error) {
    const std::string reason = ErrorReason(error);
    TSocket socket;
    sockaddr_storage peer{};
    if (error == EMFILE || error == ENFILE) {
        FReserve.Close();
        socklen_t peerLength = sizeof peer;
        socket = TSocket(::accept4(FListenSocket.Fd(), reinterpret_cast<sockaddr*>(&peer), &peerLength,
                                   SOCK_CLOEXEC | SOCK_NONBLOCK));
    }
    if (socket.Valid()) {
        if (Allowed(peer)) TurnAway(socket.Fd(), CannotServeLine(reason), CannotServeMessage(reason));
        socket.Close();
    } else if (!FShortOfDescriptors) {
        // The connection stays queued: the user hears of it once, and the
        // newsreader is served when a descriptor comes free.
        FNotices.Send(
            Notice(TTurnedAwayEvent{CannotServeMessage(reason) + "; newsreaders wait until some close"}));
    }
    FShortOfDescriptors = true;
    if (!FReserve.Valid()) FReserve = TSocket(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    // The listening socket stays readable while the connection waits in its
    // queue: wait for a descriptor to come free instead of spinning.
    if (!socket.Valid()) PollWithWake(-1, 0, FAcceptWake, 100);
}

void TListener::Accepted(TSocket socket, const sockaddr_storage& peer) {
    if (!Allowed(peer)) return;  // the socket closes unserved
    bool full;
    {
        // Decided here, in the order connections arrive. Only this thread
        // adds connections, so a slot free now is still free below.
        std::lock_guard lock(FListLock);
        const auto slotsTaken = [this] {
            return FConnections.size() >= static_cast<std::size_t>(kConnectionLimit);
        };
        // A newsreader that closed and reconnects at once may come before
        // its relay has seen the close: the socket already knows.
        if (slotsTaken()) FreeSlotsOfClosedNewsreaders();
        // Checked before an idle connection is asked to give way, so none
        // is closed for a newcomer that is turned away all the same.
        full = FDraining.size() >= static_cast<std::size_t>(kDrainingLimit) ||
               (slotsTaken() && !GiveWayToNewcomer());
    }
    if (full) {
        TurnAway(socket.Fd(), TooManyConnectionsLine(), TooManyConnectionsMessage());
        return;
    }
    SendWithoutDelay(socket.Fd());
    std::shared_ptr<TConnectionEntry> entry;
    try {
        entry = std::make_shared<TConnectionEntry>(std::move(socket));
        entry->FThread = std::make_unique<TConnectionThread>(static_cast<TConnectionContext&>(*this), *entry);
        {
            std::lock_guard lock(FListLock);
            entry->FNumber = ++FConnectionNumber;
            FConnections.push_back(entry);
        }
        entry->FThread->Start();
    } catch (const std::exception& error) {
        // No descriptor, thread or memory for it: the newsreader is told, and
        // the socket closes unserved (with the entry, once it holds it).
        if (entry) {
            std::lock_guard lock(FListLock);
            FConnections.remove(entry);
        }
        const std::string reason = CannotServeReason(error);
        TurnAway(entry ? entry->Fd() : socket.Fd(), CannotServeLine(reason), CannotServeMessage(reason));
    }
}

void TListener::FreeSlotsOfClosedNewsreaders() {
    for (auto it = FConnections.begin(); it != FConnections.end();) {
        pollfd peer{(*it)->Fd(), POLLRDHUP, 0};
        const bool closed = ::poll(&peer, 1, 0) == 1 && (peer.revents & (POLLRDHUP | POLLHUP | POLLERR));
        auto next = std::next(it);
        if (closed) FDraining.splice(FDraining.end(), FConnections, it);
        it = next;
    }
}

bool TListener::GiveWayToNewcomer() {
    const auto now = std::chrono::steady_clock::now();
    auto longest = FConnections.end();
    auto longestSince = std::chrono::steady_clock::time_point::max();
    for (auto it = FConnections.begin(); it != FConnections.end(); ++it) {
        if (!(*it)->FRelay) continue;
        const auto since = (*it)->FRelay->IdleSince();
        if (since < longestSince && now - since >= FSettings.GiveWayIdle) {
            longestSince = since;
            longest = it;
        }
    }
    if (longest == FConnections.end()) return false;
    // It says why in its close; the slot is free from now on.
    (*longest)->RequestGiveWay();
    FDraining.splice(FDraining.end(), FConnections, longest);
    return true;
}

void TListener::TurnAway(int fd, const std::string& line, const std::string& message) {
    // A fresh socket takes a line this short at once; a newsreader that
    // waits for the greeting reads it before the close.
    FNotices.Send(Notice(TTurnedAwayEvent{message}));
    [[maybe_unused]] const ssize_t sent = ::send(fd, line.data(), line.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    ::shutdown(fd, SHUT_WR);
}

bool TListener::Allowed(const sockaddr_storage& real) {
    std::string text;
    {
        std::lock_guard lock(FListLock);
        const sockaddr_storage& peer = FAssumedPeer ? *FAssumedPeer : real;
        const auto& address = reinterpret_cast<const sockaddr&>(peer);
        if (IsLoopback(address) || FAllowedClients.Allows(address)) return true;
        text = PeerAddressText(address);
    }
    FNotices.Send(Notice(TRefusedEvent{std::move(text)}));
    return false;
}

void TListener::SetAllowedClients(TAllowedClients allowed) {
    std::lock_guard lock(FListLock);
    FAllowedClients = std::move(allowed);
}

void TListener::AssumePeerAddress(const std::string& address) {
    std::optional<sockaddr_storage> assumed;
    if (!address.empty()) {
        sockaddr_storage peer{};
        auto& v4 = reinterpret_cast<sockaddr_in&>(peer);
        auto& v6 = reinterpret_cast<sockaddr_in6&>(peer);
        if (::inet_pton(AF_INET, address.c_str(), &v4.sin_addr) == 1) {
            v4.sin_family = AF_INET;
        } else if (::inet_pton(AF_INET6, address.c_str(), &v6.sin6_addr) == 1) {
            v6.sin6_family = AF_INET6;
        } else {
            throw std::invalid_argument(std::string(1, '\'').append(address).append("' is not an address"));
        }
        assumed = peer;
    }
    std::lock_guard lock(FListLock);
    FAssumedPeer = assumed;
}

void TListener::FreeSlot(TConnectionEntry& entry) {
    std::lock_guard lock(FListLock);
    for (auto it = FConnections.begin(); it != FConnections.end(); ++it) {
        if (it->get() == &entry) {
            FDraining.splice(FDraining.end(), FConnections, it);
            break;
        }
    }
}

void TListener::Release(TConnectionEntry& entry) {
    entry.Close();
    {
        std::lock_guard lock(FListLock);
        for (TEntryList* list : {&FConnections, &FDraining}) {
            for (auto it = list->begin(); it != list->end(); ++it) {
                if (it->get() == &entry) {
                    FReleased.splice(FReleased.end(), *list, it);
                    break;
                }
            }
        }
        entry.FFinished = true;
    }
    FAcceptWake.Signal();
    FHandoff.Nudge();
}

void TListener::Reap() {
    TEntryList finished;
    {
        std::lock_guard lock(FListLock);
        finished.swap(FReleased);
    }
    // Joined outside the lock: a thread's last act is to take that lock.
    for (auto& entry : finished) entry->FThread->Join();
}

int TListener::OpenConnectionCount() {
    std::lock_guard lock(FListLock);
    return static_cast<int>(FConnections.size() + FDraining.size());
}

void TListener::SetRelay(TConnectionEntry& entry, TRelayLoop* relay) {
    std::lock_guard lock(FListLock);
    entry.FRelay = relay;
}

void TListener::ForEachRelay(const std::function<void(TRelayLoop&)>& action) {
    std::lock_guard lock(FListLock);
    for (const TEntryList* list : {&FConnections, &FDraining}) {
        for (const auto& entry : *list) {
            if (!entry->FRelay) continue;
            try {
                action(*entry->FRelay);
            } catch (...) {
                // One relay's failure does not keep the others from their options.
            }
        }
    }
}

void TListener::WakeRelays() {
    ForEachRelay([](TRelayLoop& relay) { relay.Wake(); });
}

void TListener::StopListening() {
    if (!FListening) return;
    // No new connections from here on: the accept thread goes first.
    FStopping = true;
    FAcceptWake.Signal();
    if (FAcceptThread.joinable()) FAcceptThread.join();
    FListenSocket.Close();
    FReserve.Close();

    for (;;) {
        std::shared_ptr<TConnectionEntry> entry;
        {
            std::lock_guard lock(FListLock);
            if (FConnections.empty() && FDraining.empty()) break;
            entry = FConnections.empty() ? FDraining.back() : FConnections.back();
        }
        entry->FThread->Stop();
        entry->Close();
        FHandoff.ServeUntil([&] { return entry->FFinished.load(); });
        Reap();
    }
    Reap();
    // Every relay has ended; its last events (the close, which takes the
    // row away) may have come after the last drain.
    FHandoff.Drain();
    FListening = false;
    FListeningAddress.clear();
    FListeningPort = 0;
}

}  // namespace varnel
