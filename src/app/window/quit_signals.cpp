/*
 * Turns SIGTERM and SIGINT into the received signal. The handler writes one byte into a
 * non-blocking pipe. A socket notifier on the read end drains it and emits on the event loop. The
 * pipe lives in a global, so only one instance can own it.
 */
#include "app/window/quit_signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <csignal>

namespace varnel {

namespace {

// -1 marks that no pipe is open.
int gPipe[2] = {-1, -1};

extern "C" void OnQuitSignal(int) {
    const char byte = 'q';
    // Async-signal-safe; a full pipe already says "quit".
    [[maybe_unused]] const ssize_t written = ::write(gPipe[1], &byte, 1);
}

}  // namespace

QuitSignals::QuitSignals(QObject* parent) : QObject(parent) {
    // On failure no handler is installed and m_notifier stays null, which the destructor checks.
    if (::pipe2(gPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        return;  // the default handling stays: the program ends unsaved
    }
    m_notifier = new QSocketNotifier(gPipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, [this] {
        char bytes[16];
        // The read end is non-blocking, so the loop ends once the pipe is empty. Several quick
        // signals then give one emission.
        while (::read(gPipe[0], bytes, sizeof bytes) > 0) {
        }
        emit received();
    });
    struct sigaction action {};
    action.sa_handler = OnQuitSignal;
    sigemptyset(&action.sa_mask);
    // SA_RESTART restarts system calls that the signal interrupts, instead of failing them with
    // EINTR.
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
}

QuitSignals::~QuitSignals() {
    if (m_notifier == nullptr) {
        return;
    }
    // Default handling returns before the pipe closes, so the handler never writes to a closed
    // descriptor.
    std::signal(SIGTERM, SIG_DFL);
    std::signal(SIGINT, SIG_DFL);
    delete m_notifier;
    ::close(gPipe[0]);
    ::close(gPipe[1]);
    gPipe[0] = gPipe[1] = -1;
}

}  // namespace varnel
