#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "relay/socket.h"
#include "relay/tls_client.h"
#include "relay/transport.h"

namespace varnel {

// The relay's connection to the news server, plain or TLS, over one
// non-blocking socket: the server's side of the relay's transports. Owned
// and used by its relay loop alone.
//
// With TLS a read may have to write first and a write to read (a key
// update, a session ticket): ReadEvents() and WriteEvents() say what the
// poll must wait for so that neither direction ever blocks the other.
class TUpstream final : public TTransport {
public:
    enum class TStep { Done, WantRead, WantWrite, Failed };

    TUpstream();
    ~TUpstream();
    TUpstream(const TUpstream&) = delete;
    TUpstream& operator=(const TUpstream&) = delete;

    void Attach(TSocket socket);
    int Fd() const { return FSocket.Fd(); }
    // With TLS after its handshake, sends close_notify first, without
    // waiting for the server's: the server frees its connection at once.
    void Close();

    // Starts a TLS client session on the attached socket: SNI and the
    // certificate's name checked against host. Throws std::bad_alloc.
    void StartTls(const TTlsClientContext& context, const std::string& host);
    SSL* Session() const { return FSession.get(); }
    // One step of the handshake; reason says why on Failed.
    TStep Handshake(std::string& reason);

    // WouldBlock: poll for ReadEvents() or WriteEvents(). A Read ends
    // (TFlow::Ended) when the server closed the connection or it failed;
    // Failure() tells which. With TLS it reads records until the buffer is full or none is left;
    // a close or failure met after some bytes sets Ended() and shows as
    // TFlow::Ended at the next call (the socket itself may never be readable
    // again: OpenSSL has taken the close from it already).
    TTransfer Read(char* buffer, std::size_t size) override;
    bool Ended() const { return FEnded; }
    // Why the connection ended, when it failed rather than closed: "TLS
    // failed: the server sent the alert \"handshake failure\"", "server
    // connection failed: connection reset by peer". Empty for a close.
    const std::string& Failure() const { return FFailure; }
    TTransfer Write(const char* bytes, std::size_t size) override;
    short ReadEvents() const { return FReadWants; }
    short WriteEvents() const { return FWriteWants; }
    // TLS holds bytes already taken from the socket: read before polling.
    bool Buffered() const;
    // Plain connections: tells the server nothing more will come (a
    // newsreader that closed its sending side), while its replies still
    // flow. TLS has no such half-close that servers honour: nothing then.
    void ShutdownWrite();

private:
    // One SSL_read: as Read.
    TTransfer ReadRecord(char* buffer, std::size_t size);
    // After a TLS call failed with SSL_get_error's error: why, from the
    // alerts seen and OpenSSL's error queue.
    void TlsFailed(int error);
    void Failed(int error);
    // OpenSSL's message callback: the alerts either side sends.
    static void TlsMessage(int writing, int version, int contentType, const void* bytes, std::size_t length,
                           SSL* session, void* upstream);

    TSocket FSocket;
    TSslSession FSession;
    short FReadWants;
    short FWriteWants;
    bool FEnded = false;
    std::string FFailure;
    bool FFatal = false;  // OpenSSL forbids a close_notify after a fatal error
    bool FRenegotiationRefused = false;
    int FAlertReceived = -1;  // the description of the server's last alert
};

}  // namespace varnel
