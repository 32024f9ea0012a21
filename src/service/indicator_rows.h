#pragma once

#include <cstddef>
#include <map>
#include <memory>

#include "base/byte_string.h"
#include "relay/connection_event.h"
#include "service/indicator_row.h"

namespace varnel {

// The GUI side of the indicators: one row per open connection, made from
// the strip when the connection opens and gone when it closes, showing
// what its events say as far as the Show options let it. The only place
// the Show options are applied: relays report everything. GUI thread only;
// the strip outlives it.
class TIndicatorRows final : public TConnectionEventSink {
public:
    TIndicatorRows(TIndicatorStrip& strip, const TShowOptions& options);
    ~TIndicatorRows() override;
    TIndicatorRows(const TIndicatorRows&) = delete;
    TIndicatorRows& operator=(const TIndicatorRows&) = delete;

    void ConnectionEvent(const TConnectionEvent& event) override;
    // Lays every row out again with the options, lights off, the name the
    // connection shows now where Show Filename is on.
    void SetOptions(const TShowOptions& options);
    const TShowOptions& Options() const { return FOptions; }
    std::size_t Count() const { return FRows.size(); }

private:
    struct TShown {
        std::unique_ptr<TIndicatorRow> Row;
        TByteString Name;  // the connection's, shown or not
        bool SendLit = false;
        bool ReceiveLit = false;
    };

    void ShowLights(TShown& shown, bool send, bool receive);

    TIndicatorStrip& FStrip;
    TShowOptions FOptions;
    std::map<int, TShown> FRows;  // by connection number: oldest first
};

}  // namespace varnel
