#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace varnel {

// A failed socket call: "socket error: %s (%d), on API '%s'", the format
// kept from the platform the program first ran on, so users and scripts see
// one message everywhere. detail, when given, follows it (", port 1119").
class TSocketError : public std::runtime_error {
public:
    TSocketError(int error, const std::string& api, const std::string& detail = {});
    int ErrorCode() const { return FErrorCode; }

private:
    int FErrorCode;
};

// Owns one file descriptor and closes it exactly once. Movable so sockets
// can be handed from the call that makes them to their owner.
class TSocket {
public:
    TSocket() = default;
    explicit TSocket(int fd) : FFd(fd) {}
    ~TSocket() { Close(); }
    TSocket(TSocket&& other) noexcept : FFd(other.Release()) {}
    TSocket& operator=(TSocket&& other) noexcept;
    TSocket(const TSocket&) = delete;
    TSocket& operator=(const TSocket&) = delete;

    int Fd() const { return FFd; }
    bool Valid() const { return FFd >= 0; }
    int Release();
    void Close();
    // Ends both directions without giving up the descriptor, so a thread
    // blocked on it or polling it wakes at once and nobody can reuse the
    // number while it still looks at it.
    void Shutdown() const;

private:
    int FFd = -1;
};

// An eventfd one thread signals to wake another out of poll().
// Owned by the thread that waits on it.
class TWakeEvent {
public:
    TWakeEvent();
    TWakeEvent(const TWakeEvent&) = delete;
    TWakeEvent& operator=(const TWakeEvent&) = delete;

    int Fd() const { return FSocket.Fd(); }
    void Signal() const;
    void Clear() const;

private:
    TSocket FSocket;
};

// Sends each write at once. The relay gathers its own batches; Nagle's
// algorithm would hold a reply's last segment until the peer acknowledges
// the one before, which a peer that delays its acknowledgements does only
// after tens of milliseconds.
void SendWithoutDelay(int fd);

// "connection refused": the system's words for an error number, as the
// rest of a failure reads.
std::string ErrorReason(int error);

// Raises this process's soft limit of open files to its hard limit: each
// connection takes three descriptors or more, and the soft limit is often
// far below what the system allows. The error number when it failed, else 0.
int RaiseOpenFileLimit();

// poll() on one socket and one wake event; returns the socket's revents
// (0 when only the wake event or the time-out ended the wait). timeoutMs -1
// waits for ever. Clears the wake event when it fired.
short PollWithWake(int fd, short events, const TWakeEvent& wake, int timeoutMs);

}  // namespace varnel
