/*
 * Keeps one indicator row per open connection, keyed by connection number, creating it on Opened
 * and destroying it on Closed. Every other event goes to that connection's row, filtered by the
 * show options. Each entry also remembers the last name and light states, so SetOptions can lay
 * rows out again with their name and light calls go out only on a change.
 */
#include "service/indicator_rows.h"

#include "service/activity_text.h"

namespace varnel {

TIndicatorRows::TIndicatorRows(TIndicatorStrip& strip, const TShowOptions& options)
    : FStrip(strip), FOptions(options) {}

// Newest first, as connections stopped one by one leave.
TIndicatorRows::~TIndicatorRows() {
    while (!FRows.empty()) FRows.erase(std::prev(FRows.end()));
}

void TIndicatorRows::ConnectionEvent(const TConnectionEvent& event) {
    if (event.Kind() == TConnectionEventKind::Opened) {
        TShown shown;
        shown.Row = FStrip.CreateIndicator();
        // Laid out with no name; the name arrives in a later Name event.
        shown.Row->LayoutIndicator(FOptions, TByteString());
        // A second Opened for the same number replaces the row and destroys the old one.
        FRows[event.Connection] = std::move(shown);
        return;
    }
    const auto it = FRows.find(event.Connection);
    // Events for a connection with no row, such as ones after its Closed, are dropped.
    if (it == FRows.end()) return;
    TShown& shown = it->second;
    TIndicatorRow& row = *shown.Row;
    switch (event.Kind()) {
        case TConnectionEventKind::Closed:
            FRows.erase(it);
            return;
        case TConnectionEventKind::Name: {
            const TByteString& name = event.Get<TNameEvent>().Name;
            // Kept even while names are hidden, so a later SetOptions can show it.
            shown.Name = name;
            if (!FOptions.ShowFilename) return;
            if (name.empty())
                row.ClearIndicatorName();
            else
                row.ShowIndicatorName(name);
            return;
        }
        case TConnectionEventKind::Progress:
            if (FOptions.ShowProgressBar) row.SetProgressPosition(event.Get<TProgressEvent>().Position);
            return;
        case TConnectionEventKind::State: {
            const TStateEvent& state = event.Get<TStateEvent>();
            // Sent whatever the options say; the row decides whether to use it.
            row.ShowIndicatorState(ActivityStateText(state), state.Activity);
            return;
        }
        case TConnectionEventKind::Lights:
            if (FOptions.ShowLights) {
                const TLightsEvent& lights = event.Get<TLightsEvent>();
                ShowLights(shown, lights.Send, lights.Receive);
            }
            return;
        case TConnectionEventKind::BlockChecked:
            row.ShowBlockCheck(event.Get<TBlockCheckedEvent>().Check);
            return;
        default:
            return;
    }
}

void TIndicatorRows::ShowLights(TShown& shown, bool send, bool receive) {
    // Only a change reaches the row, so repeated Lights events cost no control updates.
    if (send != shown.SendLit) shown.Row->SetSendLight(send);
    if (receive != shown.ReceiveLit) shown.Row->SetReceiveLight(receive);
    shown.SendLit = send;
    shown.ReceiveLit = receive;
}

void TIndicatorRows::SetOptions(const TShowOptions& options) {
    FOptions = options;
    for (auto& [connection, shown] : FRows) {
        // A light lit now would stay lit while hidden: the next change shows it again.
        ShowLights(shown, false, false);
        shown.Row->LayoutIndicator(options, shown.Name);
    }
}

}  // namespace varnel
