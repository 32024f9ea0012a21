#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

class QLocalServer;

namespace varnel {

// One window per user: the first window-mode start listens on a local
// socket of the user's own; a later one connects, hands over its arguments
// (the running window applies them and comes to the front) and ends. The
// console and /settings modes never take part.
class SingleInstance final : public QObject {
    Q_OBJECT
public:
    // The socket's path: in $XDG_RUNTIME_DIR (the user's own folder) when
    // set, else in the temporary folder; named with the user id either way.
    static QString socketName();

    // Asks a running window to take `arguments` and come to the front. True
    // when one answered.
    static bool handOverToRunning(const QStringList& arguments = {}, const QString& name = socketName());

    explicit SingleInstance(QObject* parent = nullptr);
    ~SingleInstance() override;
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // Starts answering later starts. A socket left by a run that crashed is
    // removed when nobody answers on it. False when listening failed (the
    // program then runs on, only without the hand-over).
    bool listen(const QString& name = socketName());

signals:
    // A later start asked for the window, with its arguments.
    void activationRequested(const QStringList& arguments);

private:
    void answer();

    QLocalServer* m_server;
};

}  // namespace varnel
