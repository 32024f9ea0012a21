#pragma once

// A tiny HTTP/1.1 server for the services' tests: listens on 127.0.0.1 on an
// ephemeral port, records each request and answers every one with the same
// chosen raw response, or never answers (a stalled server). Runs on the
// test's thread, served by the same event loop the client waits in.

#include <functional>

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QTcpServer>

class QTcpSocket;

namespace varnel::test {

class TestHttpServer : public QObject {
    Q_OBJECT
public:
    TestHttpServer();
    ~TestHttpServer() override;

    bool listening() const { return m_server.isListening(); }
    QString baseAddress() const;

    // Status line, Content-Length, Connection: close, the extra header lines
    // (each ending in CR LF) and the body.
    void answer(int status, const QByteArray& reason, const QByteArray& body,
                const QByteArray& extraHeaders = {});
    void stall() { m_stall = true; }

    struct TRequest {
        QByteArray Line;  // "GET /path HTTP/1.1"
        QByteArray Head;  // the header lines
        QByteArray header(const QByteArray& name) const;
    };
    QList<TRequest> Requests;
    int ClientsGone = 0;  // connections the client closed (or the server, after answering)
    std::function<void()> OnRequest;

private:
    void serve(QTcpSocket* socket);

    QTcpServer m_server;
    QHash<QTcpSocket*, QByteArray> m_buffers;  // requests read so far, per connection
    QByteArray m_response;
    bool m_stall = false;
};

// A 127.0.0.1 port on which nothing listens.
quint16 ClosedPort();

}  // namespace varnel::test
