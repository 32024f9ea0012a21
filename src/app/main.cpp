// Varnel's entry: picks window or console mode from the command line.
#include <cstdio>
#include <string>
#include <vector>

#include "command_line.h"
#include "console_mode.h"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    varnel::TCommandLineResult commandLine = varnel::ParseCommandLine(args);
    if (!commandLine.Error.empty()) {
        std::fprintf(stderr, "%s\n", commandLine.ErrorWithUsage().c_str());
        return 2;
    }
    if (commandLine.Overrides.Console) {
        varnel::TConsoleSettings settings = varnel::LoadConsoleSettings(commandLine.Overrides);
        return varnel::RunConsoleMode(settings, stdout, stderr);
    }
    std::fprintf(stderr, "varnel: the window is not built yet; run \"varnel /console /address:HOST\" instead\n");
    return 1;
}
