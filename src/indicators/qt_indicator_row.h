#pragma once

#include <memory>

#include "service/indicator_row.h"

class QFrame;
class QWidget;

namespace varnel {

class IndicatorBar;
class IndicatorBox;
class IndicatorLight;
class IndicatorNamePanel;

// One connection's indicator row in the window: row panel, name panel,
// progress bar, light panel and the two lights. The window's TIndicatorRows
// owns the row and destroys it when its connection's close arrives; the row
// owns its six controls, which are parented only while placed, so taking
// them off (DetachIndicator) never frees them.
class QtIndicatorRow final : public TIndicatorRow {
public:
    explicit QtIndicatorRow(IndicatorBox& box);
    ~QtIndicatorRow() override;  // detaches and destroys the controls
    QtIndicatorRow(const QtIndicatorRow&) = delete;
    QtIndicatorRow& operator=(const QtIndicatorRow&) = delete;

    void LayoutIndicator(const TShowOptions& options, const TByteString& displayName) override;
    void ShowIndicatorName(const TByteString& displayName) override;
    void ClearIndicatorName() override;
    void SetProgressPosition(int position) override;
    void SetSendLight(bool on) override;
    void SetReceiveLight(bool on) override;
    void ShowIndicatorState(const TByteString& state, TConnectionActivity activity) override;
    void ShowBlockCheck(const TBlockCheck& check) override;

    // Takes the six controls off their parents and empties the name.
    void detachIndicator();

    // What the row shows, for the window's tests.
    const QFrame& rowPanel() const;
    const IndicatorNamePanel& namePanel() const;
    const IndicatorBar& progressBar() const;
    const QWidget& lightPanel() const;
    const IndicatorLight& sendLight() const;
    const IndicatorLight& receiveLight() const;

private:
    friend class IndicatorBox;

    IndicatorBox* m_box;  // null once the box is gone
    std::unique_ptr<QFrame> m_rowPanel;
    std::unique_ptr<IndicatorNamePanel> m_namePanel;
    std::unique_ptr<IndicatorBar> m_progressBar;
    std::unique_ptr<QWidget> m_lightPanel;
    std::unique_ptr<IndicatorLight> m_sendLight;
    std::unique_ptr<IndicatorLight> m_receiveLight;
};

}  // namespace varnel
