#pragma once

// The command line: the three overrides of the stored settings and the
// program's own mode switches.

#include <string>
#include <vector>

#include "byte_string.h"

namespace varnel {

// The three overrides; "present" means a non-empty address or a port >= 0.
struct TCommandLineOverrides {
    TByteString CmdLineAddress;
    int CmdLineRemotePort = -1;
    int CmdLineLocalPort = -1;
    bool Console = false;   // "/console": run without a window
    bool Settings = false;  // "/settings": list the stored settings
};

struct TCommandLineResult {
    TCommandLineOverrides Overrides;  // what was set before the first error
    std::string Error;                // empty when the parse succeeded
    // Error, CR LF, CR LF and the usage text; empty when no error.
    std::string ErrorWithUsage() const;
};

// args: the process arguments after the program name, already split.
TCommandLineResult ParseCommandLine(const std::vector<std::string>& args);

}  // namespace varnel
