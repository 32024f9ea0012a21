/*
 * Names the store's address values and fill-server keys, maps a fill server's key path back to its
 * place, and checks a trusted certificate's stored fingerprint.
 */
#include "settings/settings_values.h"

#include <algorithm>
#include <cctype>
#include <string_view>

namespace varnel {

std::string AddressValueName(int index) {
    return "Address" + std::to_string(index);
}

std::string FillServerKeyPath(int place) {
    return std::string(kFillServersKeyPath) + "\\" + std::to_string(place);
}

int FillServerPlace(const std::string& keyPath) {
    std::string path = keyPath;
    // Lowering both this path and the parent below makes the match ignore case.
    for (char& c : path) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // Backslashes at either end do not matter, as in every key path.
    const auto first = path.find_first_not_of('\\');
    const auto last = path.find_last_not_of('\\');
    // An empty path or one of only backslashes belongs to no fill server.
    if (first == std::string::npos) return 0;
    path = path.substr(first, last - first + 1);
    // The parent loses its leading backslash to match the stripped path.
    std::string parent = std::string(kFillServersKeyPath).substr(1) + "\\";
    for (char& c : parent) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (!path.starts_with(parent)) return 0;
    const std::string_view digits = std::string_view(path).substr(parent.size());
    // "0", "03" and "123" give 0; "17" parses but fails the kMaxFillServers test, and "3\x" fails
    // on its non-digit.
    if (digits.empty() || digits.size() > 2 || digits.front() == '0') return 0;
    int place = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9') return 0;
        place = place * 10 + (c - '0');
    }
    return place <= kMaxFillServers ? place : 0;
}

std::optional<std::string> StoredFingerprint(const TRegistryValue& value) {
    constexpr std::string_view kPrefix = "sha256:";
    // The REG_SZ must end in its terminating zero, which the text then leaves out.
    if (value.Type != REG_SZ || value.Data.empty() || value.Data.back() != '\0') return std::nullopt;
    std::string text = value.Data.substr(0, value.Data.size() - 1);
    // Exactly 71 characters: the case-sensitive "sha256:" and 64 digits.
    if (text.size() != kPrefix.size() + 64 || !text.starts_with(kPrefix)) return std::nullopt;
    for (auto digit = text.begin() + kPrefix.size(); digit != text.end(); ++digit) {
        if (std::isxdigit(static_cast<unsigned char>(*digit)) == 0) return std::nullopt;
        *digit = static_cast<char>(std::tolower(static_cast<unsigned char>(*digit)));
    }
    return text;
}

}  // namespace varnel
