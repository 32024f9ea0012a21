// Varnel's entry: picks window, console or settings mode from the command line.
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "command_line.h"
#include "console_mode.h"
#include "settings_command.h"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    varnel::TCommandLineResult commandLine = varnel::ParseCommandLine(args);
    if (!commandLine.Error.empty()) {
        std::fprintf(stderr, "%s\n", commandLine.ErrorWithUsage().c_str());
        return 2;
    }
    if (commandLine.Overrides.Settings)
        return varnel::RunSettingsCommand(std::cin, ::isatty(0) == 0, std::cout, std::cerr);
    if (commandLine.Overrides.Console) {
        std::string problem;
        varnel::TConsoleSettings settings = varnel::LoadConsoleSettings(commandLine.Overrides, problem);
        if (!problem.empty()) std::fprintf(stderr, "%s\n", problem.c_str());
        return varnel::RunConsoleMode(settings, stdout, stderr);
    }
    std::fprintf(stderr, "varnel: the window is not built yet; run \"varnel /console /address:HOST\" instead\n");
    return 1;
}
