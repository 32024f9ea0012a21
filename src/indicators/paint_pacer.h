#pragma once

#include <chrono>
#include <functional>

class QWidget;

namespace varnel {

// Keeps a widget's changes to one showing per interval, on a clock that all
// pacers of the GUI thread share: the first change after a quiet interval
// shows at once, the ones after it when the interval is over, every
// waiting widget in the same pass, so the window is painted once per tick
// however many rows changed. A connection that reports fifty times a second
// costs its row ten paints. While the widget is hidden nothing is painted,
// so a change is applied at once there (Qt paints it whole when it shows).
class PaintPacer {
public:
    static constexpr std::chrono::milliseconds kInterval{100};

    // show: applies the latest change to the widget (by default, update()).
    explicit PaintPacer(QWidget& widget, std::function<void()> show = {});
    ~PaintPacer();
    PaintPacer(const PaintPacer&) = delete;
    PaintPacer& operator=(const PaintPacer&) = delete;

    // The widget has a change to show.
    void request();
    // Applies the latest change now (the shared clock's tick).
    void showNow() { m_show(); }

private:
    QWidget& m_widget;
    std::function<void()> m_show;
};

}  // namespace varnel
