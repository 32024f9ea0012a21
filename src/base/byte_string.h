#pragma once

#include <string>
#include <string_view>

namespace varnel {

// Protocol data, lines, names and decoded file bytes: any byte value, NUL
// included. std::string is counted, so it holds them all.
using TByteString = std::string;
using TByteView = std::string_view;

}  // namespace varnel
