#pragma once

#include <cstdio>

#include "byte_string.h"
#include "command_line.h"
#include "indicator_flags.h"

namespace varnel {

// What Start needs, as the window would have it after loading the settings.
struct TConsoleSettings {
    TByteString RemoteAddress;
    int RemotePort = 119;
    int LocalPort = 119;
    bool RunLocally = true;
    TIndicatorFlags Flags;
};

// The settings the console mode starts with: the overrides over the stored
// settings. Until the settings store is part of the build this is the
// overrides over the window's design defaults.
TConsoleSettings LoadConsoleSettings(const TCommandLineOverrides& overrides);

// Runs the relay without a window until SIGINT or SIGTERM. Returns the
// process exit code: 0 after a clean stop, 1 when there is no server to
// connect to or listening fails (message on err).
int RunConsoleMode(const TConsoleSettings& settings, std::FILE* out, std::FILE* err);

}  // namespace varnel
