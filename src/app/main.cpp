// Varnel's entry: the window by default, the console mode with /console,
// the settings listing with /settings, and the usual --help and --version.
// It links no Qt: the window is a program of its own that this one becomes.
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "app/cmdline/command_line.h"
#include "app/console/console_mode.h"
#include "app/display.h"
#include "relay/socket.h"
#include "settings/settings_command.h"
#ifdef VARNEL_HAVE_WINDOW
#include "app/window_program.h"
#endif

int main(int argc, char** argv) {
    // Ten connections take three descriptors each and more; the window
    // program started below inherits the limit. Where it cannot be raised
    // the soft one stays, and a newsreader past it is told why.
    varnel::RaiseOpenFileLimit();
    const std::vector<std::string> args(argv + 1, argv + argc);
    const varnel::TCommandLineResult commandLine = varnel::ParseCommandLine(args);
    const varnel::TCommandLineOverrides& modes = commandLine.Overrides;
    if (commandLine.Error.empty() && (modes.Help || modes.Version)) {
        const std::string text = modes.Help ? varnel::UsageText() + "\n" : varnel::VersionText();
        std::fputs(text.c_str(), stdout);
        return std::fflush(stdout) == 0 && std::ferror(stdout) == 0 ? 0 : 1;
    }
    const bool windowMode = !modes.Console && !modes.Settings && !modes.Help && !modes.Version;
#ifdef VARNEL_HAVE_WINDOW
    // The window program's entry parses the same arguments and shows their
    // errors in its own dialog; without a display they go to stderr like the
    // console's.
    if (windowMode && varnel::DisplayAvailable()) return varnel::ExecWindowProgram(argv);
#endif
    if (!commandLine.Error.empty()) {
        std::fprintf(stderr, "%s\n", commandLine.ErrorWithUsage().c_str());
        return 2;
    }
    if (commandLine.Overrides.Settings)
        return varnel::RunSettingsCommand(std::cin, isatty(STDIN_FILENO) == 0, std::cout, std::cerr);
    if (windowMode) {
#ifdef VARNEL_HAVE_WINDOW
        std::fputs(varnel::kNoDisplayMessage, stderr);
        return 2;
#else
        std::fprintf(stderr,
                     "varnel: this build has no window; run \"varnel /console\" to relay without one\n");
        return 2;
#endif
    }
    std::string problem;
    const varnel::TConsoleSettings settings = varnel::LoadConsoleSettings(commandLine.Overrides, problem);
    if (!problem.empty()) std::fprintf(stderr, "%s\n", problem.c_str());
    // The problem named the TLS value that cannot be read, and how to say it.
    if (settings.RelayBlocked) return 1;
    return varnel::RunConsoleMode(settings, stdout, stderr);
}
