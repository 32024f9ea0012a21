#include "settings/settings_values.h"

#include <algorithm>
#include <cctype>
#include <string_view>

namespace varnel {

std::string AddressValueName(int index) {
    return "Address" + std::to_string(index);
}

std::optional<std::string> StoredFingerprint(const TRegistryValue& value) {
    constexpr std::string_view kPrefix = "sha256:";
    if (value.Type != REG_SZ || value.Data.empty() || value.Data.back() != '\0') return std::nullopt;
    std::string text = value.Data.substr(0, value.Data.size() - 1);
    if (text.size() != kPrefix.size() + 64 || !text.starts_with(kPrefix)) return std::nullopt;
    for (auto digit = text.begin() + kPrefix.size(); digit != text.end(); ++digit) {
        if (std::isxdigit(static_cast<unsigned char>(*digit)) == 0) return std::nullopt;
        *digit = static_cast<char>(std::tolower(static_cast<unsigned char>(*digit)));
    }
    return text;
}

}  // namespace varnel
