/*
 * Runs a writer thread that drains a shared text queue and the latest status block to one
 * descriptor, so callers of Line and Block only ever take the mutex and never write. Line waits on
 * FRoom while the writer empties the queue, but counts lines as skipped while WriteAll marks the
 * output blocked. Run swaps the queue out, redraws the block in live mode and hands the text to
 * WriteAll. The destructor sets a deadline and wakes both waits. A failed write sets FGone, after
 * which Line and Block drop everything.
 */
#include "app/console/console_output.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace varnel {

namespace {

// A pipe that polls writable takes this much without blocking.
constexpr std::size_t kWritePiece = PIPE_BUF;

// Example: a count of 3 gives "(3 lines skipped: the output was not read)" followed by a newline.
std::string SkippedNote(std::size_t count) {
    std::string note(1, '(');
    note.append(std::to_string(count)).append(" lines skipped: the output was not read)\n");
    return note;
}

}  // namespace

// FThread is declared last in the class, so every other member is initialised before Run starts on
// the new thread.
TConsoleOutput::TConsoleOutput(int fd, bool live, std::size_t queueLimit)
    : FFd(fd), FLive(live), FQueueLimit(queueLimit), FThread([this] { Run(); }) {}

TConsoleOutput::~TConsoleOutput() {
    {
        std::lock_guard lock(FMutex);
        FStopping = true;
        // WriteAll turns this deadline into its poll timeout; once it has passed, the writer gives
        // up on whatever is still unwritten.
        FDeadline = std::chrono::steady_clock::now() + kFinalWait;
    }
    FChanged.notify_one();
    // FChanged only wakes a writer idle in Run; the wake event also breaks a poll that WriteAll is
    // waiting in.
    FWake.Signal();
    FThread.join();
}

void TConsoleOutput::Line(const std::string& text) {
    {
        std::unique_lock lock(FMutex);
        const auto fits = [&] { return FQueued.size() + text.size() + 1 <= FQueueLimit; };
        // A writer that is writing soon takes the queue: wait for it. Only an
        // output that takes nothing has lines dropped.
        FRoom.wait(lock, [&] { return FGone || FBlocked || FQueued.empty() || fits(); });
        // After the writer has failed, lines are discarded without waiting and without being
        // counted.
        if (FGone) return;
        // Example with the 16 KiB limit: 16380 queued bytes plus a 5-byte text need 16386, so this
        // is reached only while the writer is blocked and the line is just counted. A text longer
        // than the limit on an empty queue is counted too.
        if (!fits()) {
            ++FSkipped;
            return;
        }
        // The note goes in before the next line that fits, so it stands where the lines were lost.
        if (FSkipped > 0) {
            FQueued += SkippedNote(FSkipped);
            FSkipped = 0;
        }
        FQueued.append(text).push_back('\n');
    }
    FChanged.notify_one();
}

void TConsoleOutput::Block(std::vector<std::string> lines) {
    // Without live mode a block is never drawn, so it is not even stored.
    if (!FLive) return;
    {
        std::lock_guard lock(FMutex);
        if (FGone) return;
        // A block the writer has not yet taken is overwritten; only the newest one is drawn.
        FBlock = std::move(lines);
        FBlockDue = true;
    }
    FChanged.notify_one();
}

void TConsoleOutput::Run() {
    // Kept across rounds so the block is redrawn below every batch of new lines, not only when it
    // changes.
    std::vector<std::string> block;  // the one on the terminal
    for (;;) {
        std::string text;
        {
            std::unique_lock lock(FMutex);
            FChanged.wait(lock,
                          [this] { return FStopping || !FQueued.empty() || FBlockDue || FSkipped > 0; });
            // While stopping, the loop runs until the queue, the block and the skip count are all
            // drained; FGone ends it at once.
            if (FGone || (FQueued.empty() && !FBlockDue && FSkipped == 0)) return;
            text.swap(FQueued);
            // Skipped lines with nothing queued after them still get their note.
            if (FSkipped > 0 && text.empty()) {
                text = SkippedNote(FSkipped);
                FSkipped = 0;
            }
            if (FBlockDue) block = std::move(FBlock);
            FBlockDue = false;
        }
        // The queue is empty now, so Line calls waiting for room can go on.
        FRoom.notify_all();
        if (FLive) {
            // Up to the block's first line and clear from there, then the
            // lines and the block again below them.
            std::string drawn;
            // ESC[nA moves the cursor up n lines, \r returns to column 0 and ESC[J clears to the
            // end of the screen. For example, with 3 drawn rows the old block is wiped before the
            // new lines and the new block are written.
            if (FDrawnLines > 0)
                drawn.append("\033[").append(std::to_string(FDrawnLines)).append("A\r\033[J");
            drawn += text;
            // ESC[K clears whatever an older, longer line left to the right.
            for (const std::string& line : block) drawn.append(line).append("\033[K\n");
            FDrawnLines = static_cast<int>(block.size());
            text.swap(drawn);
        }
        if (!WriteAll(text)) {
            {
                std::lock_guard lock(FMutex);
                FGone = true;
                FQueued.clear();
                // Frees the queue's memory too; from now on Line returns at once, and the notify
                // wakes those already waiting.
                FQueued.shrink_to_fit();
            }
            FRoom.notify_all();
            return;
        }
    }
}

void TConsoleOutput::SetBlocked(bool blocked) {
    {
        std::lock_guard lock(FMutex);
        FBlocked = blocked;
    }
    // Only a switch to blocked can satisfy a waiting Line, so only then are the waiters woken.
    if (blocked) FRoom.notify_all();
}

bool TConsoleOutput::WriteAll(const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        // -1 waits without end until the destructor sets a deadline; after that each wait is
        // bounded by the time left, e.g. 1500 ms.
        int timeout = -1;
        {
            std::lock_guard lock(FMutex);
            if (FStopping) {
                const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                    FDeadline - std::chrono::steady_clock::now());
                if (left.count() <= 0) return false;
                timeout = static_cast<int>(left.count());
            }
        }
        constexpr short kSettled = POLLOUT | POLLHUP | POLLERR | POLLNVAL;
        // The first poll uses timeout 0 to see whether the output takes data now; only if it does
        // not is the output marked blocked while the second poll waits.
        short ready = PollWithWake(FFd, POLLOUT, FWake, 0);
        if (!(ready & kSettled)) {
            // The output takes nothing now: lines are dropped until it does.
            SetBlocked(true);
            ready = PollWithWake(FFd, POLLOUT, FWake, timeout);
            SetBlocked(false);
        }
        if (ready & (POLLERR | POLLNVAL)) return false;
        if (!(ready & (POLLOUT | POLLHUP))) continue;  // woken for the stop: wait on with a deadline
        // Each write is at most PIPE_BUF bytes; a short write only advances done, and the loop
        // polls again for the rest.
        const std::size_t piece = std::min(kWritePiece, text.size() - done);
        const ssize_t written = ::write(FFd, text.data() + done, piece);
        // An interrupted or would-block write is retried after polling again.
        if (written < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (written <= 0) return false;  // EPIPE and the like: nobody reads any more
        done += static_cast<std::size_t>(written);
    }
    return true;
}

}  // namespace varnel
