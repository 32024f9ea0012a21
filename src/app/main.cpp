// Varnel's entry: the window by default, the console mode with /console,
// the settings listing with /settings.
#include <cstdio>

#if defined(VARNEL_HAVE_CONSOLE) || defined(VARNEL_HAVE_WINDOW)
#include <unistd.h>

#include <iostream>
#include <string>
#include <vector>

#include "command_line.h"
#include "settings_command.h"
#endif
#ifdef VARNEL_HAVE_CONSOLE
#include "console_mode.h"
#endif
#ifdef VARNEL_HAVE_WINDOW
#include "window_mode.h"
#endif

int main(int argc, char** argv) {
#if defined(VARNEL_HAVE_CONSOLE) || defined(VARNEL_HAVE_WINDOW)
    const std::vector<std::string> args(argv + 1, argv + argc);
    const varnel::TCommandLineResult commandLine = varnel::ParseCommandLine(args);
#ifdef VARNEL_HAVE_WINDOW
    // The window shows command-line errors in its own dialog.
    const bool windowMode = !commandLine.Overrides.Console && !commandLine.Overrides.Settings;
    if (windowMode && varnel::DisplayAvailable()) {
        return varnel::RunWindowMode(argc, argv);
    }
#endif
    if (!commandLine.Error.empty()) {
        std::fprintf(stderr, "%s\n", commandLine.ErrorWithUsage().c_str());
        return 2;
    }
    if (commandLine.Overrides.Settings) {
        return varnel::RunSettingsCommand(std::cin, isatty(STDIN_FILENO) == 0, std::cout, std::cerr);
    }
#ifdef VARNEL_HAVE_CONSOLE
    if (commandLine.Overrides.Console) {
        std::string problem;
        const varnel::TConsoleSettings settings = varnel::LoadConsoleSettings(commandLine.Overrides, problem);
        if (!problem.empty()) {
            std::fprintf(stderr, "%s\n", problem.c_str());
        }
        return varnel::RunConsoleMode(settings, stdout, stderr);
    }
#endif
#ifdef VARNEL_HAVE_WINDOW
    return varnel::RunWindowMode(argc, argv);  // says there is no display
#endif
#endif
    (void)argc;
    (void)argv;
    std::fprintf(stderr, "varnel: this build has no window; run \"varnel /console\" to relay without one\n");
    return 2;
}
