#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "relay/socket.h"

namespace varnel {

// The console's standard output, written by a thread of its own: a
// terminal or pipe that is slow, full or closed never holds up the thread
// that serves the rows' hand-offs, and through it a relay or the listener.
// Plain lines wait in a bounded queue; while it is full they are dropped
// and counted, and a note says how many. The live block is only ever the
// latest one: a block not yet drawn is replaced, never queued. Lines are
// dropped only while the output takes nothing (a pipe nobody reads); while
// it takes them (a regular file, a terminal) a full queue waits for the
// writer, and nothing is lost. A closed
// output (EPIPE) ends all writing and is no reason to stop. Owned by the
// console strip.
class TConsoleOutput {
public:
    static constexpr std::size_t kQueueLimit = 16 * 1024;
    // How long the destructor lets a blocked output take the last lines.
    static constexpr std::chrono::milliseconds kFinalWait{2000};

    TConsoleOutput(int fd, bool live, std::size_t queueLimit = kQueueLimit);
    ~TConsoleOutput();  // writes what waits (at most kFinalWait), then ends the thread
    TConsoleOutput(const TConsoleOutput&) = delete;
    TConsoleOutput& operator=(const TConsoleOutput&) = delete;

    // A line of its own; in live mode above the block.
    void Line(const std::string& text);
    // Live mode: the status block as it stands now, one string a line.
    void Block(std::vector<std::string> lines);

private:
    void Run();
    // False once the output is gone or the final wait ran out.
    bool WriteAll(const std::string& text);

    const int FFd;
    const bool FLive;
    const std::size_t FQueueLimit;

    void SetBlocked(bool blocked);

    std::mutex FMutex;
    std::condition_variable FChanged;
    std::condition_variable FRoom;  // Line waits here while the writer takes the queue
    std::string FQueued;            // whole plain lines, CR LF-free, each ending in "\n"
    std::size_t FSkipped = 0;       // lines dropped since the queue was last full
    std::vector<std::string> FBlock;
    bool FBlockDue = false;
    bool FStopping = false;
    bool FGone = false;
    bool FBlocked = false;  // the writer waits for an output that takes nothing now
    std::chrono::steady_clock::time_point FDeadline;

    TWakeEvent FWake;  // interrupts a wait for a blocked output at stop
    // The writer thread's own: how many block lines the terminal shows.
    int FDrawnLines = 0;
    std::thread FThread;
};

}  // namespace varnel
