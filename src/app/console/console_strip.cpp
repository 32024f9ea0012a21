/*
 * Turns the rows' indicator calls and the connections' events into console lines. Each TRow keeps
 * one connection's name, progress and lights, and calls Redraw on every change. In live mode
 * Redraw gathers every row's Status into a block for TConsoleOutput; otherwise rows report through
 * plain Event lines instead. Event puts the time before each line except indented ones, and
 * server-supplied text passes through PrintableName first. A row removes itself from FRows in its
 * destructor.
 */
#include "app/console/console_strip.h"

#include <algorithm>
#include <ctime>
#include <string_view>
#include <utility>
#include <vector>

#include "base/utf8_text.h"
#include "relay/allowed_clients.h"
#include "service/activity_text.h"
#include "settings/settings_text.h"
#include "settings/settings_values.h"

namespace varnel {

// Decodes one UTF-8 step at a time. A valid, non-control code point is copied as its bytes;
// anything else becomes a single '?' for the step.Length bytes it spans. Example: "a\x07b" becomes
// "a?b".
std::string PrintableName(const std::string& name) {
    std::string text;
    text.reserve(name.size());
    std::string_view rest(name);
    while (!rest.empty()) {
        const TUtf8Step step = NextUtf8(rest);
        if (step.Valid && !IsControlCharacter(step.CodePoint))
            text.append(rest.substr(0, step.Length));
        else
            text.push_back('?');
        rest.remove_prefix(step.Length);
    }
    return text;
}

class TConsoleStrip::TRow final : public TIndicatorRow {
public:
    TRow(TConsoleStrip& strip, int serial) : FStrip(strip), FSerial(serial) {}
    // Unregisters itself so the strip never keeps a pointer to a destroyed row.
    ~TRow() override { FStrip.Removed(*this); }

    void LayoutIndicator(const TShowOptions& options, const TByteString& displayName) override {
        FOptions = options;
        // The options are kept for Status; without ShowFilename no name is shown.
        FName = options.ShowFilename ? PrintableName(SpacedPartName(displayName)) : std::string();
        FStrip.Redraw();
    }
    void ShowIndicatorName(const TByteString& displayName) override {
        FName = PrintableName(SpacedPartName(displayName));
        // Resets the quarter so progress under this new name is reported again from its first
        // quarter.
        FQuarter = -1;
        if (!FStrip.FLive) FStrip.Event(Label() + ": " + FName);
        FStrip.Redraw();
    }
    void ClearIndicatorName() override {
        FName.clear();
        FStrip.Redraw();
    }
    void SetProgressPosition(int position) override {
        FPosition = position;
        // Example: positions 10, 20, 30 and 100 print at 10 (quarter 0), 30 (quarter 1) and 100
        // (quarter 4). Position 20 stays in quarter 0, and position 0 never prints.
        if (!FStrip.FLive && FOptions.ShowProgressBar && position > 0 && position / 25 != FQuarter) {
            FQuarter = position / 25;
            FStrip.Event(Label() + ": " + (FName.empty() ? std::string("decoding") : FName) + " " +
                         std::to_string(position) + "%");
        }
        FStrip.Redraw();
    }
    void SetSendLight(bool on) override {
        FSend = on;
        FStrip.Redraw();
    }
    void SetReceiveLight(bool on) override {
        FReceive = on;
        FStrip.Redraw();
    }
    // The verdict has a line of its own (ConnectionEvent) or goes on its article's.
    void ShowBlockCheck(const TBlockCheck&) override {}

    std::string Label() const { return std::string("Connection ").append(std::to_string(FSerial)); }
    std::string Status() const {
        std::string line("#");
        line.append(std::to_string(FSerial));
        if (FOptions.ShowLights) {
            line += FSend ? " >" : "  ";
            line += FReceive ? "<" : " ";
        }
        if (FOptions.ShowProgressBar) {
            // One '#' per 5 percent across 20 cells: serial 3, sending and not receiving at 45%,
            // shows "#3 >  [#########...........] 45%".
            const auto filled = static_cast<std::size_t>(FPosition / 5);
            line.append(" [").append(filled, '#').append(20 - filled, '.').append("] ");
            line.append(std::to_string(FPosition)).append("%");
        }
        if (!FName.empty()) line += " " + FName;
        return line;
    }

private:
    TConsoleStrip& FStrip;
    int FSerial;
    TShowOptions FOptions;
    std::string FName;
    int FPosition = 0;
    int FQuarter = -1;
    bool FSend = false;
    bool FReceive = false;
};

namespace {

// From here on the strip writes past stdio: what stdio holds goes first.
int FlushedDescriptor(std::FILE* out) {
    std::fflush(out);
    return ::fileno(out);
}

}  // namespace

// A terminal always gets names, progress and lights.
TConsoleStrip::TConsoleStrip(std::FILE* out, bool live)
    : FLive(live), FOutput(FlushedDescriptor(out), live) {}

// The rows have gone with the service; the block goes, and the output then
// writes what waits.
TConsoleStrip::~TConsoleStrip() {
    // An empty block makes the writer move up over the drawn rows and clear them, leaving nothing
    // below the last line.
    FOutput.Block({});
}

std::unique_ptr<TIndicatorRow> TConsoleStrip::CreateIndicator() {
    // Serials start at 1 and are never reused. The strip keeps only a raw pointer, which the row's
    // destructor takes back out.
    auto row = std::make_unique<TRow>(*this, ++FSerial);
    FRows.push_back(row.get());
    return row;
}

void TConsoleStrip::Removed(TRow& row) {
    // Redraws so the block loses the removed row's line.
    FRows.remove(&row);
    Redraw();
}

void TConsoleStrip::ConnectionEvent(const TConnectionEvent& event) {
    const std::string label = "Connection " + std::to_string(event.Connection);
    switch (event.Kind()) {
        case TConnectionEventKind::Opened:
            Event(label + " opened");
            return;
        case TConnectionEventKind::Closed: {
            const std::string& reason = event.Get<TClosedEvent>().Reason;
            Event(label + " closed" + (reason.empty() ? "" : ": " + PrintableName(reason)));
        }
            return;
        case TConnectionEventKind::BlockChecked: {
            const TBlockCheckedEvent& block = event.Get<TBlockCheckedEvent>();
            // A check that is reported on its article's line prints nothing here.
            if (!block.OnArticleLine) Event(label + ": " + PrintableName(BlockCheckText(block.Check)));
        }
            return;
        case TConnectionEventKind::Article:
            Event(label + ": " + PrintableName(ArticleText(event.Get<TArticleEvent>().Report)));
            return;
        case TConnectionEventKind::Note:
            Event(label + ": " + PrintableName(event.Get<TNoteEvent>().Text));
            return;
        case TConnectionEventKind::ConnectFailed:
            ShowConnectFailure(label, event.Get<TConnectFailedEvent>().Failure);
            return;
        case TConnectionEventKind::Refused:
            Event(RefusedPeerMessage(event.Get<TRefusedEvent>().Address));
            return;
        case TConnectionEventKind::TurnedAway:
            Event(event.Get<TTurnedAwayEvent>().Reason);
            return;
        // Any other kind prints nothing.
        default:
            return;
    }
}

void TConsoleStrip::ShowConnectFailure(const std::string& label, const TConnectFailure& failure) {
    Event(label + ": " + PrintableName(ConnectFailureText(failure)));
    // Only a failure that carries a certificate gets the lines that follow.
    if (!failure.Certificate) return;
    const std::string& fingerprint = failure.Certificate->Fingerprint;
    const std::string place = ServerPlace(failure.Host, failure.Port);
    // These lines start with spaces, so Event prints them without a time and they can be copied
    // into the settings command as they are.
    Event("  Certificate " + fingerprint + ", subject " + PrintableName(failure.Certificate->Subject) +
          ", issuer " + PrintableName(failure.Certificate->Issuer));
    Event("  To trust it, give these two lines to varnel /settings:");
    Event("  " + FormatKeyLine(kTrustedCertificatesKeyPath));
    Event("  " + FormatValueLine({place, REG_SZ, StringData(fingerprint)}));
}

void TConsoleStrip::Event(const std::string& text) {
    // An indented line goes on the one before, and may be copied as it is.
    FOutput.Line(text.starts_with(' ') ? text : TimePrefix() + text);
}

// "14:03:27 ": each line carries its time, as the window's log does.
std::string TConsoleStrip::TimePrefix() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    char text[16] = "";
    // If localtime_r fails the prefix stays empty; 16 bytes hold "HH:MM:SS " and its terminator.
    if (::localtime_r(&now, &local)) std::strftime(text, sizeof text, "%H:%M:%S ", &local);
    return text;
}

void TConsoleStrip::Redraw() {
    // Without live mode, rows print Event lines instead of a block.
    if (!FLive) return;
    std::vector<std::string> block;
    block.reserve(FRows.size());
    // One line per row, oldest first, in FRows order.
    for (TRow* row : FRows) block.push_back(row->Status());
    FOutput.Block(std::move(block));
}

}  // namespace varnel
