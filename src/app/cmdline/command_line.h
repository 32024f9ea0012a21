#pragma once

// The command line: the three overrides of the stored settings and the
// program's own mode switches.

#include <optional>
#include <string>
#include <vector>

#include "base/byte_string.h"

namespace varnel {

struct TVersionRecord;

// The overrides, each empty when the command line did not give it.
struct TCommandLineOverrides {
    std::optional<TByteString> Address;  // "/address:HOST", never empty
    std::optional<int> RemotePort;       // 1..65535
    std::optional<int> LocalPort;        // 1..65535
    std::optional<bool> Tls;             // "/tls" (or ":on") true, "/tls:off" false
    std::optional<TByteString> CaFile;   // "/cafile:PATH"; an empty path: the system's store alone
    std::optional<bool> Mime;            // "/mime" (or ":on") true, "/mime:off" false
    bool Console = false;                // "/console": run without a window
    bool Settings = false;               // "/settings": list the stored settings
    bool Help = false;                   // "--help" or "-h": print the usage text, nothing else
    bool Version = false;                // "--version" or "-v": print the product version, nothing else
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
