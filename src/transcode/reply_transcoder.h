#pragma once

// Public face of the reply transcoder, fixed so the relay can be built against
// it. The transcoder issue owns the implementation and the private part.

#include <cstdint>

#include "byte_string.h"
#include "indicator_flags.h"
#include "transcode_indicator.h"

namespace varnel {

// Turns the news server's reply lines into what the newsreader gets: every
// yEnc block as UUencode, everything else unchanged. One per connection, fed
// every reply line in order; owned and driven by the connection's relay.
class TReplyTranscoder {
public:
    explicit TReplyTranscoder(TTranscodeIndicator& indicator);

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
    TTranscodeIndicator& FIndicator;
    TIndicatorFlags FFlags;
    std::int64_t FDecodedCount = 0;
    std::int64_t FExpectedSize = 0;
    TByteString FDisplayName;
};

}  // namespace varnel
