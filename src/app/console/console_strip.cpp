#include "app/console/console_strip.h"

#include <algorithm>

#include "settings/settings_text.h"
#include "settings/settings_values.h"

namespace varnel {

std::string PrintableName(const std::string& name) {
    std::string text = name;
    for (char& c : text) {
        auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) c = '?';
    }
    return text;
}

class TConsoleStrip::TRow final : public TIndicatorRow {
public:
    TRow(TConsoleStrip& strip, int serial) : FStrip(strip), FSerial(serial) {}
    ~TRow() override { FStrip.Removed(*this); }

    void LayoutIndicator(const TIndicatorFlags& flags, const TByteString& displayName) override {
        FFlags = flags;
        FName = flags.FShowFilename ? PrintableName(displayName) : std::string();
        FStrip.Redraw();
    }
    void ShowIndicatorName(const TByteString& displayName) override {
        FName = PrintableName(displayName);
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
        if (!FStrip.FLive && FFlags.FShowProgressBar && position > 0 && position / 25 != FQuarter) {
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

    void ShowConnectFailure(const TConnectFailure& failure) override {
        FStrip.Event(Label() + ": " + PrintableName(ConnectFailureText(failure)));
        if (!failure.Certificate) return;
        const std::string& fingerprint = failure.Certificate->Fingerprint;
        const std::string place = ServerPlace(failure.Host, failure.Port);
        FStrip.Event("  Certificate " + fingerprint + ", subject " + PrintableName(failure.Certificate->Subject) +
                     ", issuer " + PrintableName(failure.Certificate->Issuer));
        FStrip.Event("  To trust it, give these two lines to varnel /settings:");
        FStrip.Event("  " + FormatKeyLine(kTrustedCertificatesKeyPath));
        FStrip.Event("  " + FormatValueLine({place, REG_SZ, StringData(fingerprint)}));
    }

    std::string Label() const { return std::string("Connection ").append(std::to_string(FSerial)); }
    std::string Status() const {
        std::string line("#");
        line.append(std::to_string(FSerial));
        if (FFlags.FShowLights) {
            line += FSend ? " >" : "  ";
            line += FReceive ? "<" : " ";
        }
        if (FFlags.FShowProgressBar) {
            int filled = FPosition / 5;
            line.append(" [").append(filled, '#').append(20 - filled, '.').append("] ");
            line.append(std::to_string(FPosition)).append("%");
        }
        if (!FName.empty()) line += " " + FName;
        return line;
    }

private:
    TConsoleStrip& FStrip;
    int FSerial;
    TIndicatorFlags FFlags;
    std::string FName;
    int FPosition = 0;
    int FQuarter = -1;
    bool FSend = false;
    bool FReceive = false;
};

TConsoleStrip::TConsoleStrip(std::FILE* out, bool live) : FOut(out), FLive(live) {}

TConsoleStrip::~TConsoleStrip() { ClearBlock(); }

std::unique_ptr<TIndicatorRow> TConsoleStrip::CreateIndicator() {
    auto row = std::make_unique<TRow>(*this, ++FSerial);
    Added(*row);
    return row;
}

void TConsoleStrip::Added(TRow& row) {
    FRows.push_back(&row);
    Event(row.Label() + " opened");
}

void TConsoleStrip::Removed(TRow& row) {
    FRows.remove(&row);
    Event(row.Label() + " closed");
}

void TConsoleStrip::ClearBlock() {
    if (!FLive || FDrawnLines == 0) return;
    // Up to the block's first line, then clear from there to the end.
    std::fprintf(FOut, "\033[%dA\r\033[J", FDrawnLines);
    FDrawnLines = 0;
}

void TConsoleStrip::Event(const std::string& text) {
    ClearBlock();
    std::fprintf(FOut, "%s\n", text.c_str());
    Redraw();
}

void TConsoleStrip::Redraw() {
    if (!FLive) {
        std::fflush(FOut);
        return;
    }
    ClearBlock();
    for (TRow* row : FRows) std::fprintf(FOut, "%s\033[K\n", row->Status().c_str());
    FDrawnLines = static_cast<int>(FRows.size());
    std::fflush(FOut);
}

}  // namespace varnel
