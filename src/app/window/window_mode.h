#pragma once

namespace varnel {

// True when Qt can open a window here: an X or Wayland display, or a
// platform plugin chosen outright (QT_QPA_PLATFORM, e.g. offscreen).
bool DisplayAvailable();

// The program in window mode, from the application's start to its end.
// Without a display it says so on stderr and returns non-zero.
int RunWindowMode(int argc, char** argv);

}  // namespace varnel
