#include "app/window/single_instance.h"

#include <unistd.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>

namespace varnel {

namespace {

const QByteArray kShowRequest = QByteArrayLiteral("show\n");
const QByteArray kShownAnswer = QByteArrayLiteral("shown\n");
constexpr int kHandOverWaitMs = 2000;
constexpr qint64 kRequestLimit = 64;  // a request's or an answer's line

}  // namespace

QString TSingleInstance::SocketName() {
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    const QString folder = !runtime.isEmpty() && QFileInfo(runtime).isDir() ? runtime : QDir::tempPath();
    return QDir(folder).filePath(QStringLiteral("varnel-%1.instance").arg(::getuid()));
}

bool TSingleInstance::HandOverToRunning(const QString& name) {
    // Without a runtime folder the socket lies in the shared temp folder,
    // where another user could have put one of theirs.
    const QFileInfo socketFile(name);
    if (socketFile.exists() && socketFile.ownerId() != ::getuid()) {
        return false;
    }
    // One deadline for the whole exchange, and an answer of one short line:
    // a peer that dribbles bytes cannot hold the start up.
    const QDeadlineTimer deadline(kHandOverWaitMs);
    QLocalSocket socket;
    socket.connectToServer(name);
    if (!socket.waitForConnected(static_cast<int>(deadline.remainingTime()))) {
        return false;
    }
    socket.write(kShowRequest);
    if (!socket.waitForBytesWritten(static_cast<int>(deadline.remainingTime()))) {
        return false;
    }
    while (!socket.canReadLine()) {
        if (socket.bytesAvailable() > kRequestLimit || deadline.hasExpired() ||
            !socket.waitForReadyRead(static_cast<int>(deadline.remainingTime()))) {
            return false;
        }
    }
    return socket.readLine() == kShownAnswer;
}

TSingleInstance::TSingleInstance(QObject* parent) : QObject(parent), FServer(new QLocalServer(this)) {
    FServer->setSocketOptions(QLocalServer::UserAccessOption);
    connect(FServer, &QLocalServer::newConnection, this, &TSingleInstance::answer);
}

TSingleInstance::~TSingleInstance() = default;

bool TSingleInstance::Listen(const QString& name) {
    if (FServer->listen(name)) {
        return true;
    }
    if (FServer->serverError() != QAbstractSocket::AddressInUseError) {
        return false;
    }
    // Nobody answered before this was called, so the socket is a crashed
    // run's leftover (or a start racing this one: ask it once more).
    if (HandOverToRunning(name)) {
        return false;
    }
    QLocalServer::removeServer(name);
    return FServer->listen(name);
}

void TSingleInstance::answer() {
    while (QLocalSocket* socket = FServer->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            if (!socket->canReadLine()) {
                // The request is one short line; a peer that sends more
                // without a line end is not a second start of ours.
                if (socket->bytesAvailable() > kRequestLimit) socket->disconnectFromServer();
                return;
            }
            if (socket->readLine() == kShowRequest) {
                emit activationRequested();
                socket->write(kShownAnswer);
                socket->flush();
            }
            socket->disconnectFromServer();
        });
    }
}

}  // namespace varnel
