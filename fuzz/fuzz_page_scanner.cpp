// The daily page scanner on any page: it ends, and keeps to its caps.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "services/motd_page_scanner.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto windows = varnel::ScanMOTDPage(std::string_view(reinterpret_cast<const char*>(data), size));
    if (windows.size() > varnel::kMOTDWindowLimit) std::abort();
    for (const auto& window : windows)
        if (window.Labels.size() > varnel::kMOTDLabelLimit) std::abort();
    return 0;
}
