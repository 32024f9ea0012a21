// The reply transcoder's MIME output: an article header held and judged,
// the body's text and yEnc blocks written as the parts of a multipart body.

#include <string>
#include <utility>

#include "transcode/base64_encoder.h"
#include "transcode/reply_transcoder.h"
#include "transcode/yenc_keywords.h"

namespace varnel {

namespace {

constexpr TByteView kCrLf = "\r\n";
// Empty lines between two parts are kept this far, for a text part that follows.
constexpr std::size_t kBlankLinesKept = 16;

}  // namespace

void TReplyTranscoder::BeginArticle(TArticleReply reply, TByteView messageId, const TArticleKeys& keys) {
    FArticlePhase = TArticlePhase::None;
    FSection = TMimeSection::None;
    FAnySection = false;
    FBlankLines = 0;
    if (!MimeWanted() || messageId.empty()) return;
    FArticleReply = reply;
    FArticleKeys = keys;
    FBoundary = MimeBoundaryOf(messageId);
    if (reply != TArticleReply::Body) {
        FHeaderHeld.clear();
        FArticlePhase = TArticlePhase::Header;
        return;
    }
    const std::optional<TMimeVerdict> verdict = FVerdicts ? FVerdicts->Recall(keys) : std::nullopt;
    if (verdict && verdict->Mime) {
        FVerdict = *verdict;
        FArticlePhase = TArticlePhase::MimeBody;
    }
}

// HEAD's header ends at its ".", ARTICLE's at its empty line.
void TReplyTranscoder::HeaderLine(TByteView line, TByteString& out) {
    if (line.empty() || line == ".") {
        EndHeader(true, out);
        if (line == ".") FArticlePhase = TArticlePhase::None;
        out.append(line).append(kCrLf);
        return;
    }
    if (FHeaderHeld.size() + line.size() + kCrLf.size() > kHeaderHoldLimit) {
        EndHeader(false, out);
        TranscodeLine(line, out);
        return;
    }
    FHeaderHeld.append(line).append(kCrLf);
}

// judged: the whole header is held; otherwise it passes as it came.
void TReplyTranscoder::EndHeader(bool judged, TByteString& out) {
    const TMimeVerdict verdict = judged ? JudgeHeader(FHeaderHeld) : TMimeVerdict{};
    if (verdict.Mime) {
        AppendMimeHeader(FHeaderHeld, BoundaryView(FBoundary), out);
    } else {
        out.append(FHeaderHeld);
    }
    if (FVerdicts) FVerdicts->Remember(FArticleKeys, verdict, TVerdictSource::Header);
    FHeaderHeld.clear();
    FVerdict = verdict;
    const bool body = verdict.Mime && FArticleReply == TArticleReply::Article;
    FArticlePhase = body ? TArticlePhase::MimeBody : TArticlePhase::None;
}

// A line of a MIME body outside any yEnc block.
void TReplyTranscoder::MimeText(TByteView line, TByteString& out) {
    if (line == ".") {
        EndMimeBody(out);
        out.append(line).append(kCrLf);
        EndOfLineOutsideBlock();
        return;
    }
    if (line.empty() && FSection != TMimeSection::Text) {
        if (FBlankLines < kBlankLinesKept) ++FBlankLines;
        return;
    }
    OpenTextSection(out);
    // The server's doubled dot; quoted-printable writes its own.
    if (!line.empty() && line.front() == '.') line.remove_prefix(1);
    FQuoted.Piece(line, true, out);
    EndOfLineOutsideBlock();
}

void TReplyTranscoder::OpenTextSection(TByteString& out) {
    if (FSection == TMimeSection::Text) return;
    AppendTextPartStart(BoundaryView(FBoundary), FVerdict.CharsetView(), out);
    FSection = TMimeSection::Text;
    FAnySection = true;
    for (; FBlankLines > 0; --FBlankLines) out.append(kCrLf);
}

// The part's headers wait for the block's first data, by when its "=ypart"
// line has told whether the part is the whole file.
void TReplyTranscoder::StartAttachment(TByteString& out) {
    if (!std::exchange(FPartStartDue, false)) return;
    const bool wholeFile =
        !FMultiPart || FHeader.Total == 1 ||
        (FPartHeaderRead && FPartHeader.PartBegin == 1 && FPartHeader.PartEnd == FHeader.Size);
    MakePartName(FHeader.Name, wholeFile ? 0 : FHeader.Part, FHeader.Total, FPartName);
    AppendAttachmentStart(BoundaryView(FBoundary), FPartName, wholeFile, out);
    FSection = TMimeSection::Attachment;
    FAnySection = true;
    FBlankLines = 0;
}

void TReplyTranscoder::EmitBase64(std::size_t count, TByteString& out) {
    StartAttachment(out);
    Base64EncodeLines(FSimdLevel, FDecodeBuffer.View().substr(0, count), out);
}

// line: the "." that ended the article inside the block, or empty at "=yend".
// A block cut short stays a whole part, and a text part says so.
void TReplyTranscoder::EndMimeBlock(TByteView line, TByteString& out) {
    EmitBase64(FDecodeBuffer.Size(), out);
    FBlockAsMime = false;
    if (line.empty()) return;
    OpenTextSection(out);
    const std::string note = "Varnel: " + FPartName +
                             " ended before its =yend line; the attachment holds the " +
                             std::to_string(FDecodedCount) + " bytes that came.";
    FQuoted.Piece(note, true, out);
    EndMimeBody(out);
    out.append(line).append(kCrLf);
}

void TReplyTranscoder::EndMimeBody(TByteString& out) {
    // A multipart body has at least one part.
    if (!FAnySection) OpenTextSection(out);
    AppendClosingDelimiter(BoundaryView(FBoundary), out);
    FArticlePhase = TArticlePhase::None;
    FSection = TMimeSection::None;
    FAnySection = false;
    FBlankLines = 0;
}

}  // namespace varnel
