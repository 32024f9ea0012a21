#pragma once

// The command line: the three overrides of the stored settings and the
// program's own mode switches.

#include <string>
#include <vector>

#include "base/byte_string.h"

namespace varnel {

struct TVersionRecord;

// The overrides; "present" means a non-empty address, a port >= 0, TLS >= 0
// or a CA file given.
struct TCommandLineOverrides {
    TByteString CmdLineAddress;
    int CmdLineRemotePort = -1;
    int CmdLineLocalPort = -1;
    int CmdLineTls = -1;        // "/tls" 1, "/tls:off" 0, -1 when not given
    int CmdLineMime = -1;       // "/mime" 1, "/mime:off" 0, -1 when not given
    TByteString CmdLineCaFile;  // "/cafile:PATH"
    bool CmdLineCaFileGiven = false;
    bool Console = false;   // "/console": run without a window
    bool Settings = false;  // "/settings": list the stored settings
    bool Help = false;      // "--help" or "-h": print the usage text, nothing else
    bool Version = false;   // "--version" or "-v": print the product version, nothing else
};

struct TCommandLineResult {
    TCommandLineOverrides Overrides;  // what was set before the first error
    std::string Error;                // empty when the parse succeeded
    // Error, CR LF, CR LF and the usage text; empty when no error.
    std::string ErrorWithUsage() const;
};

// The usage text alone, its lines ending in LF and the last without one:
// what "--help" prints, and the part of a command-line error box that wants
// a fixed-width font.
std::string UsageText();

// What "--version" prints: the product name and version (" beta" for a
// prerelease), then the copyright line; LF after each. Without a record:
// this build's own.
std::string VersionText(const TVersionRecord& record);
std::string VersionText();

// args: the process arguments after the program name, already split.
TCommandLineResult ParseCommandLine(const std::vector<std::string>& args);

}  // namespace varnel
