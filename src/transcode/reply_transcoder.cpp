#include "reply_transcoder.h"

#include <string>

#include "uu_encoder.h"
#include "yenc_decode.h"

namespace varnel {

namespace {

constexpr TByteView CrLf = "\r\n";
constexpr std::size_t DisplayNameLimit = 42;

}  // namespace

TReplyTranscoder::TReplyTranscoder(TTranscodeIndicator& indicator)
    : FIndicator(indicator), FSimdLevel(BestSimdLevel()) {}

void TReplyTranscoder::SetFlags(const TIndicatorFlags& flags) { FFlags = flags; }

void TReplyTranscoder::TranscodeLine(TByteView line, TByteString& out) {
    // An empty line changes nothing, not even inside a block.
    if (line.empty()) {
        out.append(CrLf);
        return;
    }
    const TByteView rest = FInBlock ? ClassifyInBlock(line) : ClassifyOutsideBlock(line);
    if (FInBlock) {
        EmitWholeLines(out);
        if (FFlags.FShowProgressBar) FIndicator.UpdateIndicatorProgress(FDecodedCount, FExpectedSize);
        return;
    }
    if (FBlockFinished) {
        EmitBlockEnd(rest, out);
    } else {
        out.append(rest);
        out.append(CrLf);
    }
    EndOfLineOutsideBlock();
}

TByteView TReplyTranscoder::ClassifyOutsideBlock(TByteView line) {
    if (FFlags.FDecode && line.starts_with("=ybegin")) {
        OpenBlock(line);
        return {};
    }
    return line;
}

TByteView TReplyTranscoder::ClassifyInBlock(TByteView line) {
    if (line.front() == '=') {
        if (FMultiPart && line.starts_with("=ypart")) {
            ReadPartHeader(line);
        } else if (line.starts_with("=yend")) {
            ParseTrailer(line, FTrailer);
            FBlockFinished = true;
            FInBlock = false;
        } else {
            // A data line that starts with an escape; a stray "=ybegin" or a
            // single-part "=ypart" is data too.
            DecodeDataLine(line, 0);
        }
        return {};
    }
    if (line == ".") {
        // The article ended without "=yend": the block ends here and the
        // "." still has to reach the newsreader.
        FBlockFinished = true;
        FInBlock = false;
        return line;
    }
    // The server doubled a leading dot (NNTP); the data starts after it.
    DecodeDataLine(line, line.front() == '.' ? 1 : 0);
    return {};
}

void TReplyTranscoder::OpenBlock(TByteView line) {
    FDecodeBuffer.Clear();
    FInBlock = true;
    FMultiPart = false;
    FBeginLineDue = false;
    ParseHeader(line, FHeader);
    FExpectedSize = FHeader.Size;
    FDisplayName = FHeader.Name;
    if (FDisplayName.size() > DisplayNameLimit) {
        FDisplayName.resize(DisplayNameLimit - 2);
        FDisplayName.append("..");
    }
    if (FFlags.FShowFilename) FIndicator.ShowIndicatorName(FDisplayName);
    FDecodedCount = 0;
    if (FHeader.Part <= 0) {
        // A single part must not inherit the part range of an earlier post.
        FPartHeader.Reset();
        FBeginLineDue = true;
    } else {
        FBeginLineDue = FHeader.Part == 1;
        FMultiPart = true;
    }
}

void TReplyTranscoder::ReadPartHeader(TByteView line) {
    ParsePartHeader(line, FPartHeader);
    FDisplayName.push_back('(');
    FDisplayName.append(std::to_string(FHeader.Part));
    if (FHeader.Total > 0) {
        FDisplayName.push_back('/');
        FDisplayName.append(std::to_string(FHeader.Total));
    }
    FDisplayName.push_back(')');
    if (FFlags.FShowFilename) FIndicator.ShowIndicatorName(FDisplayName);
    // Wrapping arithmetic: the offsets come off the wire and may be anything.
    FExpectedSize = static_cast<std::int64_t>(static_cast<std::uint64_t>(FPartHeader.PartEnd) -
                                              static_cast<std::uint64_t>(FPartHeader.PartBegin) + 1u);
}

void TReplyTranscoder::DecodeDataLine(TByteView line, std::size_t start) {
    const std::size_t count = line.size() - start;
    // Every decoded byte uses at least one input byte, so the line's length
    // is room enough.
    const auto* src = reinterpret_cast<const unsigned char*>(line.data()) + start;
    const std::size_t decoded = YEncDecode(FSimdLevel, src, src + count, FDecodeBuffer.Reserve(count));
    FDecodeBuffer.Commit(decoded);
    FDecodedCount += static_cast<std::int64_t>(decoded);
}

TByteView TReplyTranscoder::TakeBeginLineName() {
    if (!FBeginLineDue) return {};
    FBeginLineDue = false;
    return FHeader.Name;
}

void TReplyTranscoder::EmitWholeLines(TByteString& out) {
    const std::size_t whole = FDecodeBuffer.Size() / UULineBytes * UULineBytes;
    if (whole == 0) return;
    UUEncodeBlock(FSimdLevel, FDecodeBuffer.View().substr(0, whole), out, TakeBeginLineName(), false);
    FDecodeBuffer.DropFront(whole);
}

void TReplyTranscoder::EmitBlockEnd(TByteView line, TByteString& out) {
    FBlockFinished = false;
    // Only the part that ends at the file's size closes the UU stream.
    const bool closing = !FMultiPart || FHeader.Size == FPartHeader.PartEnd;
    UUEncodeBlock(FSimdLevel, FDecodeBuffer.View(), out, TakeBeginLineName(), closing);
    if (!line.empty()) {
        out.append(line);
        out.append(CrLf);
    } else if (closing) {
        // The "=yend" line's own place. A part that leaves the stream open
        // writes nothing here: strict decoders read an empty line inside the
        // stream as a data line and corrupt the file.
        out.append(CrLf);
    }
    FDecodeBuffer.Clear();
}

void TReplyTranscoder::EndOfLineOutsideBlock() {
    FMultiPart = false;
    if (FFlags.FShowProgressBar) FIndicator.ResetIndicatorProgress();
    if (FFlags.FShowFilename) FIndicator.ClearIndicatorName();
    FDisplayName.clear();
}

}  // namespace varnel
