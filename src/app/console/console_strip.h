#pragma once

#include <cstdio>
#include <list>
#include <memory>
#include <string>

#include "app/console/console_output.h"
#include "relay/connection_event.h"
#include "service/indicator_row.h"

namespace varnel {

// The indicator strip of the console mode: one line per open connection.
// On a terminal the lines are a live block redrawn in place below the
// event lines; otherwise every event is a plain line of its own (opened,
// file, each quarter of its progress, closed). The relay service makes its
// rows (every Show option on) before it hands the strip the connections'
// events, which become the lines (opened, closed, articles, blocks, notes,
// failures, the listener's notices). Owned by the console mode, it outlives
// the service; runs on the thread that serves the hand-off, like the
// window's rows, and never waits for the output (see TConsoleOutput).
class TConsoleStrip final : public TIndicatorStrip, public TConnectionEventSink {
public:
    TConsoleStrip(std::FILE* out, bool live);
    ~TConsoleStrip() override;
    TConsoleStrip(const TConsoleStrip&) = delete;
    TConsoleStrip& operator=(const TConsoleStrip&) = delete;

    std::unique_ptr<TIndicatorRow> CreateIndicator() override;
    void ConnectionEvent(const TConnectionEvent& event) override;

    // Prints a line above the live block, its time first unless it is
    // indented (it goes on the line before).
    void Event(const std::string& text);
    static std::string TimePrefix();

private:
    class TRow;
    friend class TRow;

    void Removed(TRow& row);
    void Redraw();
    void ShowConnectFailure(const std::string& label, const TConnectFailure& failure);

    bool FLive;
    TConsoleOutput FOutput;
    int FSerial = 0;
    std::list<TRow*> FRows;  // oldest first, as the window stacks them
};

// Names come from the news server: every control character (C0, DEL, C1,
// raw or as UTF-8) and every byte run that is not well-formed UTF-8 becomes
// one '?', so a name can never steer the terminal.
std::string PrintableName(const std::string& name);

}  // namespace varnel
