// The command line: arguments separated by NUL bytes. Any of them parse or
// give an error text; the overrides stay in their ranges.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/cmdline/command_line.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string> args(1);
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == 0)
            args.emplace_back();
        else
            args.back().push_back(static_cast<char>(data[i]));
    }
    const varnel::TCommandLineResult result = varnel::ParseCommandLine(args);
    if (!result.Error.empty() && result.ErrorWithUsage().find(result.Error) != 0) std::abort();
    return 0;
}
