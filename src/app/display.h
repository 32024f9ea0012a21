#pragma once

// Whether a window can be opened here, asked by the varnel command before it
// hands over to the window program and by the window program itself.

#include <cstdlib>

namespace varnel {

// An X or Wayland display, or a Qt platform chosen outright
// (QT_QPA_PLATFORM, e.g. offscreen).
inline bool DisplayAvailable() {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0') return true;
    }
    return false;
}

inline constexpr const char* kNoDisplayMessage =
    "varnel: no display to open the window on (DISPLAY and WAYLAND_DISPLAY are not set); "
    "run 'varnel /console' to relay without a window\n";

}  // namespace varnel
