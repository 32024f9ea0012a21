#pragma once

#include <cstddef>

namespace varnel {

// What one Read or Write did.
enum class TFlow {
    Bytes,       // Count bytes moved, at least one
    WouldBlock,  // nothing now: poll, then try again
    Ended,       // Read: the peer closed its sending side
    Failed,      // the connection failed; Error is the error number where there is one
};

struct TTransfer {
    TFlow Flow = TFlow::WouldBlock;
    std::size_t Count = 0;
    int Error = 0;
};

// A connection the relay moves bytes over without ever waiting: the
// newsreader's socket, and the server's (plain or TLS). The loop calls it
// once per read or write, never per byte.
class TTransport {
public:
    virtual TTransfer Read(char* buffer, std::size_t size) = 0;
    virtual TTransfer Write(const char* bytes, std::size_t size) = 0;

protected:
    ~TTransport() = default;
};

// The error numbers after which a non-blocking call is simply tried again
// later: nothing could move now, or a signal came first.
bool WouldBlock(int error);

// One recv or send on a non-blocking socket, as a transfer. A send never
// raises SIGPIPE: a peer that has gone fails it.
TTransfer ReadSocket(int fd, char* buffer, std::size_t size);
TTransfer WriteSocket(int fd, const char* bytes, std::size_t size);

// A plain socket someone else owns (the newsreader's, its entry's).
class TSocketTransport final : public TTransport {
public:
    explicit TSocketTransport(int fd) : FFd(fd) {}
    TTransfer Read(char* buffer, std::size_t size) override { return ReadSocket(FFd, buffer, size); }
    TTransfer Write(const char* bytes, std::size_t size) override { return WriteSocket(FFd, bytes, size); }

private:
    int FFd;
};

}  // namespace varnel
