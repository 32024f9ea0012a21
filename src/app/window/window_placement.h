#pragma once

class QWidget;

namespace varnel {

struct TStoredSettings;

// The window's place and size as the settings store keeps them ("Top",
// "Left", "Width", "Height", "Maximized"), in the client area's pixels: a
// frame's corner, not known before the window shows, would come back a
// title bar higher at every restart.

// Before the first showing: maximized if it was, the client area where it
// was, at its kept size (the layout's least size holds below it; the
// screen fit that follows holds above).
void RestorePlacement(QWidget& window, const TStoredSettings& settings);

// Into settings; a maximized window keeps the size it comes back to.
void StorePlacement(const QWidget& window, TStoredSettings& settings);

}  // namespace varnel
