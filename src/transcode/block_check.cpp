/*
 * Builds the console's text for a checked yEnc block and supplies the CRC pieces the check rests
 * on. BlockLabel and BlockResultText only read a TBlockCheck filled in elsewhere, ParseYEncCrc
 * reads a crc keyword's value, and Crc32Update is fed the decoded bytes in order, choosing a
 * kernel by run length. Nothing is shared between calls.
 */
#include "transcode/block_check.h"

#include <libdeflate.h>

#include <array>

#include "base/integer_text.h"
#include "transcode/crc32_fold.h"

namespace varnel {

namespace {

// Always eight lowercase digits, zero-padded and filled from the right one nibble at a time:
// 0x1A2B gives "00001a2b".
std::string Hex8(std::uint32_t value) {
    constexpr std::array<char, 16> kDigits = {'0', '1', '2', '3', '4', '5', '6', '7',
                                              '8', '9', 'a', 'b', 'c', 'd', 'e', 'f'};
    std::string text(8, '0');
    for (std::size_t i = 8; i-- > 0; value >>= 4) text[i] = kDigits[value & 0xFu];
    return text;
}

}  // namespace

std::string BlockLabel(const TBlockCheck& check) {
    std::string label(check.FileName);
    // A negative Part marks a single-part file, so no parenthesis follows.
    if (check.Part < 0) return label;
    label.append(" (").append(std::to_string(check.Part));
    // Total appears only when positive: part 3 with Total -1 gives "name (3)".
    if (check.Total > 0) label.append("/").append(std::to_string(check.Total));
    return label.append(")");
}

std::string BlockResultText(const TBlockCheck& check) {
    // Only the two CRC verdicts carry this note; a size mismatch implies the size was checked.
    const char* const sizeNote = check.SizeChecked ? "" : ", size not checked";
    switch (check.Result) {
        case TBlockResult::Correct:
            return std::string("CRC ok") + sizeNote;
        case TBlockResult::CrcMismatch:
            return "CRC mismatch: expected " + Hex8(check.ExpectedCrc) + ", got " + Hex8(check.ComputedCrc) +
                   sizeNote;
        case TBlockResult::SizeMismatch:
            return "size mismatch: expected " + std::to_string(check.ExpectedSize) + " bytes, got " +
                   std::to_string(check.DecodedSize);
        case TBlockResult::Incomplete:
            return "incomplete";
        case TBlockResult::BadValue:
            return "bad yEnc value " + check.BadValue + " (ignored)";
        case TBlockResult::NotChecked:
            break;
    }
    // NotChecked, and any value outside the enum, end here.
    return "not checked";
}

std::optional<std::uint32_t> ParseYEncCrc(TByteView text) {
    // Exactly eight characters; "1a2b" or a nine-digit value yields no value.
    if (text.size() != 8) return std::nullopt;
    std::uint32_t value = 0;
    for (char c : text) {
        const int digit = HexDigitValue(c);
        if (digit < 0) return std::nullopt;
        // Digits accumulate most significant first: "0000001f" gives 31.
        value = value << 4 | static_cast<std::uint32_t>(digit);
    }
    return value;
}

std::uint32_t Crc32Update(std::uint32_t crc, const void* bytes, std::size_t count) {
    // Short runs stay with libdeflate: the wide kernel pays off from a few
    // hundred bytes.
    constexpr std::size_t kFoldFrom = 512;
    // The folded kernel is tried only at 512 bytes or more and only when the processor has it;
    // both paths give the same running CRC.
    if (count >= kFoldFrom && Crc32FoldAvailable()) return Crc32UpdateFolded(crc, bytes, count);
    return libdeflate_crc32(crc, bytes, count);
}

}  // namespace varnel
