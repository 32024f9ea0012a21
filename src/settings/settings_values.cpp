#include "settings/settings_values.h"

#include <algorithm>
#include <cctype>
#include <string_view>

namespace varnel {

std::string AddressValueName(int index) {
    return "Address" + std::to_string(index);
}

bool IsCertificateFingerprint(const std::string& text) {
    constexpr std::string_view kPrefix = "sha256:";
    if (text.size() != kPrefix.size() + 64 || !text.starts_with(kPrefix)) return false;
    return std::all_of(text.begin() + kPrefix.size(), text.end(),
                       [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; });
}

}  // namespace varnel
