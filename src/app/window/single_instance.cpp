#include "app/window/single_instance.h"

#include <unistd.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <optional>

namespace varnel {

namespace {

// "show", then each argument in base64 after a blank, then LF: arguments
// may hold blanks and line ends of their own.
const QByteArray kShowRequest = QByteArrayLiteral("show");
const QByteArray kShownAnswer = QByteArrayLiteral("shown\n");
constexpr int kHandOverWaitMs = 2000;
constexpr qint64 kAnswerLimit = 64;
constexpr qint64 kRequestLimit = 16384;  // a request's line: a command line's worth

QByteArray ShowRequest(const QStringList& arguments) {
    QByteArray request = kShowRequest;
    for (const QString& argument : arguments) {
        request += ' ' + argument.toUtf8().toBase64();
    }
    return request + '\n';
}

// The arguments of a request line; nothing when the line is not one.
std::optional<QStringList> ParseShowRequest(QByteArray line) {
    if (!line.endsWith('\n')) return std::nullopt;
    line.chop(1);
    const QList<QByteArray> words = line.split(' ');
    if (words.front() != kShowRequest) return std::nullopt;
    QStringList arguments;
    for (qsizetype i = 1; i < words.size(); ++i) {
        const auto decoded =
            QByteArray::fromBase64Encoding(words[i], QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded) return std::nullopt;
        arguments << QString::fromUtf8(*decoded);
    }
    return arguments;
}

}  // namespace

QString SingleInstance::socketName() {
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    const QString folder = !runtime.isEmpty() && QFileInfo(runtime).isDir() ? runtime : QDir::tempPath();
    return QDir(folder).filePath(QStringLiteral("varnel-%1.instance").arg(::getuid()));
}

bool SingleInstance::handOverToRunning(const QStringList& arguments, const QString& name) {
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
    const QByteArray request = ShowRequest(arguments);
    if (request.size() > kRequestLimit) {
        return false;
    }
    socket.write(request);
    if (!socket.waitForBytesWritten(static_cast<int>(deadline.remainingTime()))) {
        return false;
    }
    while (!socket.canReadLine()) {
        if (socket.bytesAvailable() > kAnswerLimit || deadline.hasExpired() ||
            !socket.waitForReadyRead(static_cast<int>(deadline.remainingTime()))) {
            return false;
        }
    }
    return socket.readLine() == kShownAnswer;
}

SingleInstance::SingleInstance(QObject* parent) : QObject(parent), m_server(new QLocalServer(this)) {
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::answer);
}

SingleInstance::~SingleInstance() = default;

bool SingleInstance::listen(const QString& name) {
    if (m_server->listen(name)) {
        return true;
    }
    if (m_server->serverError() != QAbstractSocket::AddressInUseError) {
        return false;
    }
    // Nobody answered before this was called, so the socket is a crashed
    // run's leftover (or a start racing this one: ask it once more).
    if (handOverToRunning({}, name)) {
        return false;
    }
    QLocalServer::removeServer(name);
    return m_server->listen(name);
}

void SingleInstance::answer() {
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            if (!socket->canReadLine()) {
                // The request is one short line; a peer that sends more
                // without a line end is not a second start of ours.
                if (socket->bytesAvailable() > kRequestLimit) socket->disconnectFromServer();
                return;
            }
            if (const auto arguments = ParseShowRequest(socket->readLine(kRequestLimit + 1))) {
                emit activationRequested(*arguments);
                socket->write(kShownAnswer);
                socket->flush();
            }
            socket->disconnectFromServer();
        });
    }
}

}  // namespace varnel
