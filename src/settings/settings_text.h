#pragma once

// The text form of stored values that `varnel /settings` prints and reads
// back, one value a line, after the registry editor's export files:
//
//   [\Software\Hollimer\Varnel]
//   "Show Hints"=dword:00000001
//   "Address0"="news.example.net"
//   "Odd"=hex(4):01,02,03,04,05
//   "Stale"=-
//
// Strings escape \ " and control bytes (\\ \" \xHH); other bytes stand as
// they are. A value that a plain form would not give back byte for byte
// (a string with a zero inside or no terminating zero, a DWORD that is not 4
// bytes, any other type) is written as hex(type) with every byte. "=-" on
// reading removes the value. Lines starting with ';' or '#' are comments.

#include <string>
#include <string_view>

#include "settings/registry_value.h"

namespace varnel {

std::string FormatKeyLine(const std::string& keyPath);
std::string FormatValueLine(const TRegistryValue& value);

struct TSettingsLine {
    enum class TKind { Blank, Key, Value, Remove };
    TKind Kind = TKind::Blank;
    std::string KeyPath;   // Key
    TRegistryValue Value;  // Value; Remove uses only its name
};

// Throws TSettingsError with a message that says what is wrong.
TSettingsLine ParseSettingsLine(std::string_view line);

}  // namespace varnel
