#pragma once

#include <cstddef>
#include <cstdint>

#include "byte_string.h"
#include "decode_buffer.h"
#include "indicator_flags.h"
#include "simd_level.h"
#include "transcode_indicator.h"
#include "yenc_keywords.h"

namespace varnel {

// Turns the news server's reply lines into what the newsreader gets: every
// yEnc block as UUencode, everything else unchanged. One per connection, fed
// every reply line in order; owned and driven by the connection's relay.
//
// It follows no NNTP dialogue: a block opens at any "=ybegin" line while
// decoding is on and closes at its "=yend" or at the "." that ends the
// article. Decoded bytes leave as soon as whole 45-byte UU lines are ready, so
// at most 44 are held back. The parts of a multi-part post, joined in order,
// form one UU stream: part 1 writes the begin line, the part that ends at the
// file's size writes the closing lines.
class TReplyTranscoder {
public:
    explicit TReplyTranscoder(TTranscodeIndicator& indicator);
    TReplyTranscoder(const TReplyTranscoder&) = delete;
    TReplyTranscoder& operator=(const TReplyTranscoder&) = delete;

    // Takes effect from the next line; the relay changes flags only between lines.
    void SetFlags(const TIndicatorFlags& flags);
    const TIndicatorFlags& Flags() const { return FFlags; }

    // One reply line without its CR LF. Appends the text for it, line ends
    // included, to out. Throws the integer conversion error for a bad number
    // in a yEnc keyword line.
    void TranscodeLine(TByteView line, TByteString& out);

    const TByteString& DisplayName() const { return FDisplayName; }
    std::int64_t DecodedCount() const { return FDecodedCount; }
    std::int64_t ExpectedSize() const { return FExpectedSize; }

private:
    // Classification: each returns the part of the line still to be sent
    // (empty when the line was consumed) and may decode into FDecodeBuffer.
    TByteView ClassifyInBlock(TByteView line);
    TByteView ClassifyOutsideBlock(TByteView line);
    void OpenBlock(TByteView line);
    void ReadPartHeader(TByteView line);
    void DecodeDataLine(TByteView line, std::size_t start);

    // Emission.
    void EmitWholeLines(TByteString& out);
    void EmitBlockEnd(TByteView line, TByteString& out);
    void EndOfLineOutsideBlock();
    TByteView TakeBeginLineName();

    TTranscodeIndicator& FIndicator;
    TIndicatorFlags FFlags;
    const TSimdLevel FSimdLevel;

    TYHeader FHeader;
    TYPartHeader FPartHeader;
    TYTrailer FTrailer;
    bool FInBlock = false;
    bool FMultiPart = false;
    bool FBeginLineDue = false;
    TDecodeBuffer FDecodeBuffer;  // decoded, not yet written; under 45 bytes between lines
    bool FBlockFinished = false;
    std::int64_t FDecodedCount = 0;
    std::int64_t FExpectedSize = 0;
    TByteString FDisplayName;
};

}  // namespace varnel
