#pragma once

// Test and benchmark peers on 127.0.0.1: a scriptable news server and a
// newsreader-side client. Every wait has a time-out, so a fault shows up as
// a failed check instead of a hung test.

#include <atomic>
#include <chrono>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace varnel::test {

using namespace std::chrono_literals;

// One connected TCP socket with blocking helpers. Owns the descriptor.
class TPeerSocket {
public:
    explicit TPeerSocket(int fd = -1) : FFd(fd) {}
    ~TPeerSocket();
    TPeerSocket(const TPeerSocket&) = delete;
    TPeerSocket& operator=(const TPeerSocket&) = delete;

    static TPeerSocket Connect(int port);  // 127.0.0.1; Fd() < 0 on failure
    TPeerSocket(TPeerSocket&& other) noexcept : FFd(other.FFd), FPending(std::move(other.FPending)) {
        other.FFd = -1;
    }
    TPeerSocket& operator=(TPeerSocket&& other) noexcept {
        if (this != &other) {
            Close();
            FFd = other.FFd;
            other.FFd = -1;
            FPending = std::move(other.FPending);
        }
        return *this;
    }

    int Fd() const { return FFd; }
    bool SendAll(std::string_view bytes);
    // Bytes until terminator (included), or what came before close/time-out.
    std::string ReadUntil(std::string_view terminator, std::chrono::milliseconds timeout = 5s);
    // As ReadUntil, but only counts the bytes: for transfers too large to keep.
    std::size_t CountUntil(std::string_view terminator, std::chrono::milliseconds timeout = 60s);
    std::string ReadExactly(std::size_t count, std::chrono::milliseconds timeout = 5s);
    // Everything until the peer closes; timedOut tells whether it never did.
    std::string ReadToClose(std::chrono::milliseconds timeout = 5s, bool* timedOut = nullptr);
    // Reads and discards until the peer closes; returns the byte count.
    std::size_t DrainToClose(std::chrono::milliseconds timeout = 30s);
    // True when the peer closed within timeout without sending a byte.
    bool ClosedWithoutBytes(std::chrono::milliseconds timeout = 5s);
    // Nothing arrives within the time.
    bool Silent(std::chrono::milliseconds time);
    void ShutdownWrite();
    void Close();

private:
    // One read of up to size bytes: >0 data, 0 closed, -1 time-out or error.
    long ReadSome(char* buffer, std::size_t size, std::chrono::steady_clock::time_point deadline);
    int FFd;
    std::string FPending;  // read past a terminator, kept for the next call
};

// A news server on 127.0.0.1 at an ephemeral port. Every accepted
// connection runs the script on a thread of its own. The destructor closes
// every socket and joins every thread.
class TLoopbackNewsServer {
public:
    using TScript = std::function<void(TPeerSocket&)>;

    explicit TLoopbackNewsServer(TScript script);
    ~TLoopbackNewsServer();
    TLoopbackNewsServer(const TLoopbackNewsServer&) = delete;
    TLoopbackNewsServer& operator=(const TLoopbackNewsServer&) = delete;

    int Port() const { return FPort; }
    int Accepted() const { return FAccepted; }
    // Sessions whose script has returned.
    int Finished() const { return FFinished; }
    bool WaitAccepted(int count, std::chrono::milliseconds timeout = 5s) const;
    bool WaitFinished(int count, std::chrono::milliseconds timeout = 5s) const;

private:
    struct TSession {
        explicit TSession(int fd) : FSocket(fd) {}
        TPeerSocket FSocket;
        std::thread FThread;
        std::atomic<bool> FDone{false};
    };
    void AcceptLoop();
    void JoinDone();

    TScript FScript;
    int FListenFd = -1;
    int FPort = 0;
    std::atomic<bool> FStopping{false};
    std::atomic<int> FAccepted{0};
    std::atomic<int> FFinished{0};
    std::mutex FMutex;
    std::list<std::unique_ptr<TSession>> FSessions;
    std::thread FAcceptThread;
};

// A script: greets with "200 ready", then answers each line with "111 "
// and the line, until the newsreader closes.
void GreetThenAnswer(TPeerSocket& s);

// A port on 127.0.0.1 nobody listens on (bound once, then released).
int UnusedPort();

// Sends text cut at the given offsets, pausing between the pieces so each
// arrives in a read of its own.
void SendInPieces(TPeerSocket& socket, std::string_view text, const std::vector<std::size_t>& cuts,
                  std::chrono::milliseconds pause = 30ms);

// Open descriptors of this process.
int OpenDescriptorCount();

}  // namespace varnel::test
