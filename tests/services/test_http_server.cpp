#include "test_http_server.h"

#include <QHostAddress>
#include <QTcpSocket>

namespace varnel::test {

TTestHttpServer::TTestHttpServer() {
    FServer.listen(QHostAddress::LocalHost, 0);
    connect(&FServer, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* socket = FServer.nextPendingConnection()) {
            socket->setParent(this);
            connect(socket, &QTcpSocket::disconnected, this, [this] { ++ClientsGone; });
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
                QByteArray* buffer = &FBuffers[socket];
                buffer->append(socket->readAll());
                const qsizetype end = buffer->indexOf("\r\n\r\n");
                if (end < 0) return;
                const qsizetype lineEnd = buffer->indexOf("\r\n");
                Requests.append({buffer->left(lineEnd), buffer->mid(lineEnd + 2, end - lineEnd)});
                buffer->clear();
                if (OnRequest) OnRequest();
                Serve(socket);
            });
        }
    });
}

TTestHttpServer::~TTestHttpServer() {
    FServer.close();
    for (QTcpSocket* socket : findChildren<QTcpSocket*>()) socket->abort();
}

QString TTestHttpServer::BaseAddress() const {
    return QStringLiteral("http://127.0.0.1:%1").arg(FServer.serverPort());
}

void TTestHttpServer::Answer(int status, const QByteArray& reason, const QByteArray& body,
                             const QByteArray& extraHeaders) {
    FStall = false;
    FResponse = "HTTP/1.1 " + QByteArray::number(status) + " " + reason + "\r\n" +
                "Content-Length: " + QByteArray::number(body.size()) + "\r\n" +
                "Content-Type: text/html\r\nConnection: close\r\n" + extraHeaders + "\r\n" + body;
}

void TTestHttpServer::Serve(QTcpSocket* socket) {
    if (FStall) return;
    socket->write(FResponse);
    socket->disconnectFromHost();
}

QByteArray TTestHttpServer::TRequest::Header(const QByteArray& name) const {
    for (const QByteArray& line : Head.split('\n')) {
        const qsizetype colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed().compare(name, Qt::CaseInsensitive) == 0) {
            return line.mid(colon + 1).trimmed();
        }
    }
    return {};
}

quint16 ClosedPort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

}  // namespace varnel::test
