/*
 * Turns one stored value into one text line, and one text line back into a key, a value or a
 * removal, throwing TSettingsError with a sentence naming what is wrong. Formatting picks the
 * plainest form that reads back to the same type and bytes: quoted text, dword:, hex: or
 * hex(type):. Parsing trims the line, treats blanks and comments as Blank, then takes the quoted
 * name, '=' and one value form.
 */
#include "settings/settings_text.h"

#include <cstdio>

#include "settings/settings_key.h"

namespace varnel {
namespace {

// Lowercase only, so output is lowercase hex; HexValue accepts either case when reading back.
constexpr char kHexDigits[] = "0123456789abcdef";

// Control bytes and DEL become \xHH so a value never breaks its line; bytes from 0x80 up pass
// unchanged.
bool NeedsEscape(unsigned char byte) {
    return byte < 0x20 || byte == 0x7f;
}

void AppendQuoted(std::string& out, std::string_view text) {
    out.push_back('"');
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out.push_back('\\');
            out.push_back(c);
        } else if (NeedsEscape(byte)) {
            out += "\\x";
            out.push_back(kHexDigits[byte >> 4]);
            out.push_back(kHexDigits[byte & 0xf]);
        } else {
            out.push_back(c);
        }
    }
    out.push_back('"');
}

// A REG_SZ that prints as "text": exactly one zero, at the end.
bool IsPlainString(const TRegistryValue& value) {
    // The first zero must be the last byte: "ab\0" passes, while "a\0b\0" finds a zero at 1, not
    // 3, and falls to the hex(type) form; empty data fails too.
    return value.Type == REG_SZ && !value.Data.empty() && value.Data.find('\0') == value.Data.size() - 1;
}

// Returns -1 for any other character, and every caller checks for that before using the digit.
int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

[[noreturn]] void Fail(const std::string& what) {
    throw TSettingsError(what);
}

// Reads a quoted text at the front of `rest` and removes it from there.
std::string TakeQuoted(std::string_view& rest) {
    if (rest.empty() || rest.front() != '"') Fail("expected a quoted name or text");
    std::string text;
    // i starts past the opening quote; when the loop breaks it indexes the closing quote, so
    // remove_prefix(i + 1) drops that quote as well.
    std::size_t i = 1;
    for (;; ++i) {
        if (i >= rest.size()) Fail("missing closing quote");
        const char c = rest[i];
        if (c == '"') break;
        if (c != '\\') {
            text.push_back(c);
            continue;
        }
        if (++i >= rest.size()) Fail("missing closing quote");
        if (rest[i] == '\\' || rest[i] == '"') {
            text.push_back(rest[i]);
        } else if (rest[i] == 'x' && i + 2 < rest.size() && HexValue(rest[i + 1]) >= 0 &&
                   HexValue(rest[i + 2]) >= 0) {
            text.push_back(static_cast<char>(HexValue(rest[i + 1]) * 16 + HexValue(rest[i + 2])));
            i += 2;
        } else {
            Fail("unknown escape '\\" + std::string(1, rest[i]) + "'");
        }
    }
    rest.remove_prefix(i + 1);
    return text;
}

// "aa,bb,cc": each byte as two hex digits.
TByteString ParseHexBytes(std::string_view text) {
    // Empty text gives no bytes, so "hex:" alone is an empty value; "01,02" gives two bytes, while
    // "01,02," fails on the trailing comma and "0102" on the missing one.
    TByteString bytes;
    while (!text.empty()) {
        if (text.size() < 2 || HexValue(text[0]) < 0 || HexValue(text[1]) < 0)
            Fail("expected two hex digits per byte");
        bytes.push_back(static_cast<char>(HexValue(text[0]) * 16 + HexValue(text[1])));
        text.remove_prefix(2);
        if (!text.empty()) {
            if (text.front() != ',' || text.size() == 1) Fail("expected ',' between bytes");
            text.remove_prefix(1);
        }
    }
    return bytes;
}

std::uint32_t ParseHexNumber(std::string_view text, std::size_t maxDigits) {
    // With 8 as maxDigits the largest input, ffffffff, still fits in 32 bits, so the loop cannot
    // overflow.
    if (text.empty() || text.size() > maxDigits)
        Fail("expected 1 to " + std::to_string(maxDigits) + " hex digits");
    std::uint32_t number = 0;
    for (const char c : text) {
        if (HexValue(c) < 0) Fail("expected hex digits, found '" + std::string(1, c) + "'");
        number = number * 16 + static_cast<std::uint32_t>(HexValue(c));
    }
    return number;
}

std::string_view Trimmed(std::string_view line) {
    // A trailing '\r' is dropped so lines of a CRLF file parse like LF ones.
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
        line.remove_suffix(1);
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    return line;
}

}  // namespace

std::string FormatKeyLine(const std::string& keyPath) {
    return "[" + keyPath + "]";
}

std::string FormatValueLine(const TRegistryValue& value) {
    std::string line;
    AppendQuoted(line, value.Name);
    line.push_back('=');
    if (IsPlainString(value)) {
        AppendQuoted(line, std::string_view(value.Data).substr(0, value.Data.size() - 1));
    } else if (value.Type == REG_DWORD && value.Data.size() == 4) {
        // Eight digits and the terminating zero.
        char digits[9];
        std::snprintf(digits, sizeof digits, "%08x", static_cast<unsigned>(DwordBits(value.Data)));
        line += "dword:";
        line += digits;
    } else {
        char type[24];
        // Any type other than REG_BINARY is named in hex: type 4 with five bytes prints as
        // hex(4):01,02,03,04,05.
        std::snprintf(type, sizeof type, "hex(%llx):", static_cast<unsigned long long>(value.Type));
        line += value.Type == REG_BINARY ? "hex:" : type;
        for (std::size_t i = 0; i < value.Data.size(); ++i) {
            const auto byte = static_cast<unsigned char>(value.Data[i]);
            if (i > 0) line.push_back(',');
            line.push_back(kHexDigits[byte >> 4]);
            line.push_back(kHexDigits[byte & 0xf]);
        }
    }
    return line;
}

TSettingsLine ParseSettingsLine(std::string_view line) {
    line = Trimmed(line);
    TSettingsLine parsed;
    // The default TSettingsLine already has Kind Blank.
    if (line.empty() || line.front() == ';' || line.front() == '#') return parsed;
    if (line.front() == '[') {
        // The path between the brackets is kept exactly, inner spaces included.
        if (line.back() != ']') Fail("a key line ends with ']'");
        parsed.Kind = TSettingsLine::TKind::Key;
        parsed.KeyPath = std::string(line.substr(1, line.size() - 2));
        return parsed;
    }
    parsed.Value.Name = TakeQuoted(line);
    if (line.empty() || line.front() != '=') Fail("expected '=' after the name");
    line.remove_prefix(1);
    parsed.Kind = TSettingsLine::TKind::Value;
    // Only an exact "-" removes; anything else after '=' must be one of the value forms.
    if (line == "-") {
        parsed.Kind = TSettingsLine::TKind::Remove;
    } else if (line.starts_with('"')) {
        parsed.Value.Type = REG_SZ;
        parsed.Value.Data = StringData(TakeQuoted(line));
        if (!line.empty()) Fail("unexpected text after the closing quote");
    } else if (line.starts_with("dword:")) {
        parsed.Value.Type = REG_DWORD;
        // dword:ffffffff reads as 0xffffffff and becomes -1 when cast to int32.
        parsed.Value.Data = DwordData(static_cast<std::int32_t>(ParseHexNumber(line.substr(6), 8)));
    } else if (line.starts_with("hex:")) {
        parsed.Value.Type = REG_BINARY;
        parsed.Value.Data = ParseHexBytes(line.substr(4));
    } else if (line.starts_with("hex(")) {
        const auto close = line.find("):");
        if (close == std::string_view::npos) Fail("expected hex(type):");
        parsed.Value.Type = ParseHexNumber(line.substr(4, close - 4), 8);
        parsed.Value.Data = ParseHexBytes(line.substr(close + 2));
    } else {
        Fail("expected \"text\", dword:, hex:, hex(type): or -");
    }
    return parsed;
}

}  // namespace varnel
