/*
 * Paces widget repaints on one single-shot timer shared by the GUI thread. A request shows the
 * change at once when the widget is hidden or the last tick lies a full interval back. Otherwise
 * the pacer joins the clock's waiting list, which the timeout drains in one pass, holding each
 * pacer at most once. A pacer's destructor takes it off that list, so a tick never reaches a
 * destroyed pacer.
 */
#include "indicators/paint_pacer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <utility>
#include <vector>

namespace varnel {

namespace {

// The GUI thread's one clock: the pacers waiting for the interval's end.
class PaintClock {
public:
    void request(PaintPacer& pacer) {
        if (!timer()->isActive()) {
            // An unstarted clock counts as a full interval ago, so the very first request shows at
            // once.
            const auto since = std::chrono::milliseconds(
                m_sinceTick.isValid() ? m_sinceTick.elapsed() : PaintPacer::kInterval.count());
            if (since >= PaintPacer::kInterval) {
                m_sinceTick.start();
                pacer.showNow();
                return;
            }
            // Example: a request 30 ms after a tick starts the timer for 70 ms, and later requests
            // only join the list.
            timer()->start(PaintPacer::kInterval - since);
        }
        if (std::find(m_waiting.begin(), m_waiting.end(), &pacer) == m_waiting.end())
            m_waiting.push_back(&pacer);
    }

    void forget(const PaintPacer& pacer) { std::erase(m_waiting, &pacer); }

private:
    // Made with the application, which takes it along when it goes.
    QTimer* timer() {
        if (m_timer.isNull()) {
            m_timer = new QTimer(QCoreApplication::instance());
            m_timer->setSingleShot(true);
            QObject::connect(m_timer, &QTimer::timeout, [this] { tick(); });
        }
        return m_timer;
    }

    void tick() {
        m_sinceTick.start();
        // The list is swapped out before the calls, so a show that requests again joins a fresh
        // list for the next tick.
        const std::vector<PaintPacer*> due = std::exchange(m_waiting, {});
        for (PaintPacer* pacer : due) pacer->showNow();
    }

    QPointer<QTimer> m_timer;
    QElapsedTimer m_sinceTick;
    std::vector<PaintPacer*> m_waiting;
};

PaintClock& Clock() {
    static PaintClock clock;
    return clock;
}

}  // namespace

PaintPacer::PaintPacer(QWidget& widget, std::function<void()> show)
    : m_widget(widget), m_show(show ? std::move(show) : [&widget] { widget.update(); }) {}

PaintPacer::~PaintPacer() {
    Clock().forget(*this);
}

void PaintPacer::request() {
    if (!m_widget.isVisible()) {
        showNow();
        return;
    }
    Clock().request(*this);
}

}  // namespace varnel
