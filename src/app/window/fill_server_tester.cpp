/*
 * Runs one fill server check on a std::thread and hands its outcome back on this object's thread
 * through a queued call. A non-null m_check marks a test as running. The queued call joins the
 * thread and clears the check before it emits finished.
 */
#include "app/window/fill_server_tester.h"

#include <QMetaObject>
#include <system_error>

#include "service/fill_server_check.h"

namespace varnel {

FillServerTester::FillServerTester(QObject* parent) : QObject(parent) {}

FillServerTester::~FillServerTester() {
    // Cancelling first makes Run return early, so the join does not wait out a whole test.
    if (m_check) m_check->Cancel();
    if (m_thread.joinable()) m_thread.join();
}

void FillServerTester::start(const TFillServer& server, const std::map<std::string, std::string>& pins) {
    if (m_check) return;
    m_check = std::make_unique<TFillServerCheck>(server, pins);
    try {
        startThread();
    } catch (const std::system_error& error) {
        // When no thread could be made, clearing the check makes isRunning false again, and the
        // failure is reported at once.
        m_check.reset();
        emit finished(
            false, QStringLiteral("Could not start the test: %1").arg(QString::fromLocal8Bit(error.what())));
    }
}

void FillServerTester::startThread() {
    m_thread = std::thread([this, check = m_check.get()] {
        const TFillCheckResult result = check->Run();
        // Posted to this object: gone with it, when it is destroyed first.
        QMetaObject::invokeMethod(
            this,
            [this, ready = result.Ready, text = QString::fromStdString(result.Text)] {
                // Posting this call is the worker's last step, so the join returns promptly.
                m_thread.join();
                m_check.reset();
                emit finished(ready, text);
            },
            Qt::QueuedConnection);
    });
}

}  // namespace varnel
