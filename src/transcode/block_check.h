#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "base/byte_string.h"

namespace varnel {

// How one decoded yEnc block compares with what its keyword lines promise.
enum class TBlockResult {
    Correct,       // the CRC matches (and the size, where it could be checked)
    CrcMismatch,   // the size is right or unknown, the CRC is not
    SizeMismatch,  // fewer or more bytes than the part's range or the file's size
    Incomplete,    // the article ended before "=yend"
    NotChecked,    // no CRC to compare with, or one that is not 8 hex digits
    // Not a verdict: a keyword line of the block held a number that could not
    // be read, and the line was read as if that keyword were absent. Reported
    // when the line is read, whatever the check option.
    BadValue,
};

// The report on one finished block. Numbers are what the keyword lines said
// and what was decoded; the name is the file's, as the poster wrote it.
struct TBlockCheck {
    TBlockResult Result = TBlockResult::NotChecked;
    std::uint32_t ExpectedCrc = 0;
    std::uint32_t ComputedCrc = 0;
    std::int64_t ExpectedSize = 0;
    std::int64_t DecodedSize = 0;
    // False when the part's range cannot give a size ("end" below "begin",
    // or no "=ypart" line): the CRC alone decides.
    bool SizeChecked = true;
    TByteString FileName;     // at most kBlockNameLimit bytes of the header's
    std::int64_t Part = -1;   // -1 for a single-part file
    std::int64_t Total = -1;  // -1 when the header gave none
    // The block ends the file: a single part, or the part that reaches the
    // file's size (the one whose UU text closes the stream).
    bool ClosesFile = false;
    // BadValue: the keyword as written ("size=5x"), at most kBadValueLimit
    // bytes, each outside printable ASCII replaced by '?'.
    TByteString BadValue;
};

// The server chooses a name's length; every check is copied to the window
// and the log, and this much is enough to tell the file.
inline constexpr std::size_t kBlockNameLimit = 256;
inline constexpr std::size_t kBadValueLimit = 64;

// A part's damage is worth the user's attention, and so is a bad value in
// its keyword lines; "not checked" is not.
constexpr bool IsBlockError(TBlockResult result) {
    return result == TBlockResult::CrcMismatch || result == TBlockResult::SizeMismatch ||
           result == TBlockResult::Incomplete || result == TBlockResult::BadValue;
}

// "holiday.part03.rar (3/12)", "holiday.part03.rar (3)" or, for a single
// part, the name alone.
std::string BlockLabel(const TBlockCheck& check);

// The verdict as the console prints it: "CRC ok", "CRC mismatch: expected
// 1a2b3c4d, got 5e6f7a8b", "size mismatch: expected 768000 bytes, got 767872",
// "incomplete", "not checked" or "bad yEnc value size=5x (ignored)". When
// the size could not be checked, a verdict on the CRC says so.
std::string BlockResultText(const TBlockCheck& check);

// A CRC as yEnc writes it: exactly eight hex digits, either case.
std::optional<std::uint32_t> ParseYEncCrc(TByteView text);

// Running CRC-32 (the zlib/yEnc one): start at 0, feed the bytes in order.
std::uint32_t Crc32Update(std::uint32_t crc, const void* bytes, std::size_t count);

}  // namespace varnel
