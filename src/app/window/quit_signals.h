#pragma once

#include <QObject>

class QSocketNotifier;

namespace varnel {

// SIGTERM and SIGINT as a Qt signal on the GUI thread: the handler only
// writes a byte to a pipe, which the event loop reads. One per process,
// made by the window program's entry; destroying it restores the default
// handling.
class TQuitSignals final : public QObject {
    Q_OBJECT
public:
    explicit TQuitSignals(QObject* parent = nullptr);
    ~TQuitSignals() override;
    TQuitSignals(const TQuitSignals&) = delete;
    TQuitSignals& operator=(const TQuitSignals&) = delete;

signals:
    void received();

private:
    QSocketNotifier* FNotifier = nullptr;
};

}  // namespace varnel
