/*
 * Runs the loopback test server. Each accepted connection buffers bytes until a blank line ends
 * the request head. The server then records the request line and header lines, calls the OnRequest
 * hook, writes the canned response and closes the connection, unless it is stalled. answer
 * replaces the response and ends a stall. The destructor aborts the connections that are still
 * open, and ClosedPort finds a local port with no listener.
 */
#include "test_http_server.h"

#include <QHostAddress>
#include <QTcpSocket>

namespace varnel::test {

TestHttpServer::TestHttpServer() {
    // Port 0 lets the system pick a free port, which baseAddress reads back.
    m_server.listen(QHostAddress::LocalHost, 0);
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
        // Every pending connection is taken in one pass. Each socket is parented to the server, so
        // the destructor finds it with findChildren.
        while (QTcpSocket* socket = m_server.nextPendingConnection()) {
            socket->setParent(this);
            connect(socket, &QTcpSocket::disconnected, this, [this] { ++ClientsGone; });
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
                QByteArray* buffer = &m_buffers[socket];
                buffer->append(socket->readAll());
                // Only the head is parsed. For "GET / HTTP/1.1\r\nHost: x\r\n\r\n", lineEnd is 14
                // and end is 23, so Head is mid(16, 9), which is "Host: x\r\n".
                const qsizetype end = buffer->indexOf("\r\n\r\n");
                if (end < 0) return;
                const qsizetype lineEnd = buffer->indexOf("\r\n");
                Requests.append({buffer->left(lineEnd), buffer->mid(lineEnd + 2, end - lineEnd)});
                buffer->clear();
                if (OnRequest) OnRequest();
                serve(socket);
            });
        }
    });
}

TestHttpServer::~TestHttpServer() {
    m_server.close();
    for (QTcpSocket* socket : findChildren<QTcpSocket*>()) socket->abort();
}

QString TestHttpServer::baseAddress() const {
    return QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort());
}

void TestHttpServer::answer(int status, const QByteArray& reason, const QByteArray& body,
                            const QByteArray& extraHeaders) {
    // Choosing an answer ends any earlier stall, so later requests are served again.
    m_stall = false;
    m_response = "HTTP/1.1 " + QByteArray::number(status) + " " + reason + "\r\n" +
                 "Content-Length: " + QByteArray::number(body.size()) + "\r\n" +
                 "Content-Type: text/html\r\nConnection: close\r\n" + extraHeaders + "\r\n" + body;
}

void TestHttpServer::serve(QTcpSocket* socket) {
    // A stalled server keeps the socket open and writes nothing, so only the client's stall
    // time-out ends the request.
    if (m_stall) return;
    socket->write(m_response);
    socket->disconnectFromHost();
}

// Head lines end in CR LF. Splitting on LF and trimming drops the CR. The first line whose name
// matches, ignoring case, wins, and a missing header gives an empty array.
QByteArray TestHttpServer::TRequest::header(const QByteArray& name) const {
    for (const QByteArray& line : Head.split('\n')) {
        const qsizetype colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed().compare(name, Qt::CaseInsensitive) == 0) {
            return line.mid(colon + 1).trimmed();
        }
    }
    return {};
}

// Listens briefly on a port the system chooses and closes it again, so nothing listens on the
// returned port when the function returns.
quint16 ClosedPort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

}  // namespace varnel::test
