#include "service/indicator_rows.h"

#include "service/activity_text.h"

namespace varnel {

TIndicatorRows::TIndicatorRows(TIndicatorStrip& strip, const TConnectionOptions& options)
    : FStrip(strip), FOptions(options) {}

// Newest first, as connections stopped one by one leave.
TIndicatorRows::~TIndicatorRows() {
    while (!FRows.empty()) FRows.erase(std::prev(FRows.end()));
}

void TIndicatorRows::ConnectionEvent(const TConnectionEvent& event) {
    if (event.Kind == TConnectionEventKind::Opened) {
        TShown shown;
        shown.Row = FStrip.CreateIndicator();
        shown.Row->LayoutIndicator(FOptions, TByteString());
        FRows[event.Connection] = std::move(shown);
        return;
    }
    const auto it = FRows.find(event.Connection);
    if (it == FRows.end()) return;
    TShown& shown = it->second;
    TIndicatorRow& row = *shown.Row;
    switch (event.Kind) {
        case TConnectionEventKind::Closed:
            FRows.erase(it);
            return;
        case TConnectionEventKind::Name:
            shown.Name = event.Text;
            if (!FOptions.ShowFilename) return;
            if (event.Text.empty())
                row.ClearIndicatorName();
            else
                row.ShowIndicatorName(event.Text);
            return;
        case TConnectionEventKind::Progress:
            if (FOptions.ShowProgressBar) row.SetProgressPosition(event.Position);
            return;
        case TConnectionEventKind::State:
            row.ShowIndicatorState(ActivityStateText(event));
            return;
        case TConnectionEventKind::Lights:
            if (FOptions.ShowLights) ShowLights(shown, event.SendLight, event.ReceiveLight);
            return;
        case TConnectionEventKind::BlockChecked:
            row.ShowBlockCheck(event.Check);
            return;
        default:
            return;
    }
}

void TIndicatorRows::ShowLights(TShown& shown, bool send, bool receive) {
    if (send != shown.SendLit) shown.Row->SetSendLight(send);
    if (receive != shown.ReceiveLit) shown.Row->SetReceiveLight(receive);
    shown.SendLit = send;
    shown.ReceiveLit = receive;
}

void TIndicatorRows::SetOptions(const TConnectionOptions& options) {
    FOptions = options;
    for (auto& [connection, shown] : FRows) {
        // A light lit now would stay lit while hidden: the next change shows it again.
        ShowLights(shown, false, false);
        shown.Row->LayoutIndicator(options, shown.Name);
    }
}

}  // namespace varnel
