#pragma once

#include <QObject>
#include <QString>
#include <map>
#include <memory>
#include <string>
#include <thread>

#include "settings/settings_values.h"

namespace varnel {

class TFillServerCheck;

// Runs one fill server's test connection on a thread of its own, so the
// window never waits for a server; the outcome comes back on the GUI
// thread as a signal. One test at a time.
class FillServerTester final : public QObject {
    Q_OBJECT
public:
    explicit FillServerTester(QObject* parent = nullptr);
    // A test under way is cancelled and its thread joined, which takes no
    // longer than a poll's wake-up.
    ~FillServerTester() override;
    FillServerTester(const FillServerTester&) = delete;
    FillServerTester& operator=(const FillServerTester&) = delete;

    bool isRunning() const { return m_check != nullptr; }
    // pins: the certificates the user trusts, as stored. Nothing while a
    // test runs.
    void start(const TFillServer& server, const std::map<std::string, std::string>& pins);

signals:
    // ready: connected, greeted and, with a user, logged in.
    void finished(bool ready, const QString& text);

private:
    void startThread();

    std::unique_ptr<TFillServerCheck> m_check;
    std::thread m_thread;
};

}  // namespace varnel
