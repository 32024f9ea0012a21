#pragma once

#include <QStringList>

#include "app/cmdline/command_line.h"

namespace varnel {

// The program in window mode, from the application's start to its end: the
// command line is parsed here, once, and the window is handed the settings
// it overrides. Without a display it says so on stderr and returns non-zero.
int RunWindowMode(int argc, char** argv);

// Arguments as a later start hands them over, parsed as the entry parses
// its own.
TCommandLineResult ParseArguments(const QStringList& arguments);

}  // namespace varnel
