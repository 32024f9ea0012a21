#pragma once

#include <memory>

#include "relay/indicator_row.h"

class QFrame;
class QProgressBar;
class QWidget;

namespace varnel {

class TIndicatorBox;
class TIndicatorLight;
class TIndicatorNamePanel;

// One connection's indicator row in the window: row panel, name panel,
// progress bar, light panel and the two lights. The window's TIndicatorRows
// owns the row and destroys it when its connection's close arrives; the row
// owns its six controls, which are parented only while placed, so taking
// them off (DetachIndicator) never frees them.
class TQtIndicatorRow final : public TIndicatorRow {
public:
    explicit TQtIndicatorRow(TIndicatorBox& box);
    ~TQtIndicatorRow() override;
    TQtIndicatorRow(const TQtIndicatorRow&) = delete;
    TQtIndicatorRow& operator=(const TQtIndicatorRow&) = delete;

    void LayoutIndicator(const TIndicatorFlags& flags, const TByteString& displayName) override;
    void ShowIndicatorName(const TByteString& displayName) override;
    void ClearIndicatorName() override;
    void SetProgressPosition(int position) override;
    void SetSendLight(bool on) override;
    void SetReceiveLight(bool on) override;
    void ShowIndicatorState(const TByteString& state) override;
    void ShowBlockCheck(const TBlockCheck& check) override;

    // Takes the six controls off their parents and empties the name.
    void DetachIndicator();

    // What the row shows, for the window's tests.
    const QFrame& RowPanel() const;
    const TIndicatorNamePanel& NamePanel() const;
    const QProgressBar& ProgressBar() const;
    const QWidget& LightPanel() const;
    const TIndicatorLight& SendLight() const;
    const TIndicatorLight& ReceiveLight() const;

private:
    friend class TIndicatorBox;

    TIndicatorBox* FBox;  // null once the box is gone
    std::unique_ptr<QFrame> FRowPanel;
    std::unique_ptr<TIndicatorNamePanel> FNamePanel;
    std::unique_ptr<QProgressBar> FProgressBar;
    std::unique_ptr<QWidget> FLightPanel;
    std::unique_ptr<TIndicatorLight> FSendLight;
    std::unique_ptr<TIndicatorLight> FReceiveLight;
};

}  // namespace varnel
