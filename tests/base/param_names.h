#pragma once

// Test names for value-parameterized tests. Without a name generator CTest
// names a case after a dump of its bytes, heap addresses included, which
// changes from run to run.

#include <cctype>
#include <cstddef>
#include <string>
#include <string_view>

namespace varnel::test {

// The letters and digits of text, other runs as one '_', at most 40
// characters, then the case's index to keep the name unique.
inline std::string ParamName(std::string_view text, std::size_t index) {
    std::string name;
    for (char c : text) {
        if (name.size() >= 40) break;
        if (std::isalnum(static_cast<unsigned char>(c))) {
            name.push_back(c);
        } else if (!name.empty() && name.back() != '_') {
            name.push_back('_');
        }
    }
    if (!name.empty() && name.back() != '_') name.push_back('_');
    return name + std::to_string(index);
}

}  // namespace varnel::test
