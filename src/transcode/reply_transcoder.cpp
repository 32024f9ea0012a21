#include "reply_transcoder.h"

namespace varnel {

// Placeholder until the yEnc transcoder lands: every line passes unchanged.
TReplyTranscoder::TReplyTranscoder(TTranscodeIndicator& indicator) : FIndicator(indicator) {}

void TReplyTranscoder::SetFlags(const TIndicatorFlags& flags) { FFlags = flags; }

void TReplyTranscoder::TranscodeLine(TByteView line, TByteString& out) {
    out.append(line);
    out.append("\r\n");
}

}  // namespace varnel
