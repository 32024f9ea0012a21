#pragma once

#include <QObject>

class QSocketNotifier;

namespace varnel {

// SIGTERM and SIGINT as a Qt signal on the GUI thread: the handler only
// writes a byte to a pipe, which the event loop reads. One per process,
// made by the window program's entry; destroying it restores the default
// handling.
class QuitSignals final : public QObject {
    Q_OBJECT
public:
    explicit QuitSignals(QObject* parent = nullptr);
    ~QuitSignals() override;
    QuitSignals(const QuitSignals&) = delete;
    QuitSignals& operator=(const QuitSignals&) = delete;

signals:
    void received();

private:
    QSocketNotifier* m_notifier = nullptr;
};

}  // namespace varnel
