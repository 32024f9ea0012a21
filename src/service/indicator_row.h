#pragma once

#include <memory>
#include <string>

#include "base/byte_string.h"
#include "relay/connection_event.h"
#include "transcode/block_check.h"

namespace varnel {

// What the rows show of a connection. The relays never see them.
struct TShowOptions {
    bool ShowProgressBar = true;
    bool ShowLights = true;
    bool ShowFilename = true;

    friend bool operator==(const TShowOptions&, const TShowOptions&) = default;
};

// One connection's indicator row: name, send and receive lights, progress
// bar. It only shows what it is told: every method runs on the GUI thread,
// called by TIndicatorRows, which has applied the Show options already.
// Destroying the row detaches and destroys its controls.
class TIndicatorRow {
public:
    virtual ~TIndicatorRow() = default;

    // Detaches the row and lays it out again from the options; shows the name
    // when options.ShowFilename is set. A re-laid row keeps its place.
    virtual void LayoutIndicator(const TShowOptions& options, const TByteString& displayName) = 0;
    virtual void ShowIndicatorName(const TByteString& displayName) = 0;
    virtual void ClearIndicatorName() = 0;
    // Position 0..100, already computed by the relay.
    virtual void SetProgressPosition(int position) = 0;
    virtual void SetSendLight(bool on) = 0;
    virtual void SetReceiveLight(bool on) = 0;
    // What the connection is doing, as plain text ("connecting to HOST…",
    // "idle", "5.1 MB/s"), for a row that shows no file; activity says which
    // of the three it is. Kept across re-layouts; a row that has no use for
    // it may ignore it.
    virtual void ShowIndicatorState(const TByteString& state, TConnectionActivity activity) {
        static_cast<void>(state);
        static_cast<void>(activity);
    }
    // A block has ended; comes before the name is cleared. A damaged part
    // stays marked until the next block's name comes.
    virtual void ShowBlockCheck(const TBlockCheck& check) = 0;
};

// The container the rows stack in (pnlProgressBarBox in the window).
class TIndicatorStrip {
public:
    virtual ~TIndicatorStrip() = default;
    // GUI thread. Creates the row's controls, not yet placed.
    virtual std::unique_ptr<TIndicatorRow> CreateIndicator() = 0;
};

}  // namespace varnel
