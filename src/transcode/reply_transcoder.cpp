#include "transcode/reply_transcoder.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <utility>

#include "transcode/base64_encoder.h"
#include "transcode/uu_encoder.h"
#include "transcode/yenc_decode.h"

namespace varnel {

namespace {

constexpr TByteView kCrLf = "\r\n";
constexpr std::size_t kDisplayNameLimit = 42;
// Enough to tell "=ybegin" from anything else.
constexpr std::size_t kLineHoldMinimum = 8;
// A long data line is decoded this much at a time, so the decode buffer
// stays small whatever the chunk.
constexpr std::size_t kDecodeSlice = 4096;
// Line room above this is given back once the burst that needed it is over.
constexpr std::size_t kRoomKeptAfterBurst = 16 * 1024;
// Inside Feed, decoded bytes wait for the end of the chunk up to this many,
// which also keeps the decode buffer within kRoomKeptAfterBurst.
constexpr std::size_t kEmitRun = kRoomKeptAfterBurst;

// The CR of the first CR LF in [from, end), or null, where from starts a line
// or follows a byte that is not a CR. Looking for the LF and then at the byte
// before it takes one memchr per line.
const char* FindLineEnd(const char* from, const char* end) {
    if (end - from < 2) return nullptr;
    const char* search = from + 1;  // an LF at `from` has no CR before it here
    while (search < end) {
        auto* lf =
            static_cast<const char*>(std::memchr(search, '\n', static_cast<std::size_t>(end - search)));
        if (!lf) return nullptr;
        if (lf[-1] == '\r') return lf - 1;
        search = lf + 1;
    }
    return nullptr;
}

std::size_t Offset(TByteView view, const char* at) {
    return static_cast<std::size_t>(at - view.data());
}

}  // namespace

TReplyTranscoder::TReplyTranscoder(TTranscodeIndicator& indicator, std::size_t lineHoldLimit)
    : FIndicator(indicator),
      FSimdLevel(BestSimdLevel()),
      FLineHoldLimit(std::max(lineHoldLimit, kLineHoldMinimum)) {}

void TReplyTranscoder::SetOptions(const TTranscodeOptions& options) {
    FOptions = options;
}

// ---- Lines ----

void TReplyTranscoder::TranscodeLine(TByteView line, TByteString& out) {
    if (FArticlePhase == TArticlePhase::Header) {
        HeaderLine(line, out);
        return;
    }
    if (FArticlePhase == TArticlePhase::MimeBody && !FInBlock && !(FOptions.Decode && IsBeginLine(line))) {
        MimeText(line, out);
        return;
    }
    // An empty line changes nothing, not even inside a block; the whole UU
    // lines decoded before it still go out ahead of it. A base64 part has
    // no room for it.
    if (line.empty()) {
        if (FInBlock) EmitWholeLines(out);
        if (!FBlockAsMime) out.append(kCrLf);
        return;
    }
    switch (Kind(line)) {
        case TLineKind::Text:
            out.append(line);
            out.append(kCrLf);
            EndOfLineOutsideBlock();
            return;
        case TLineKind::Header:
            OpenBlock(line);
            break;
        case TLineKind::PartHeader:
            ReadPartHeader(line);
            break;
        case TLineKind::Trailer:
            ReportBadValue(ParseTrailer(line, FTrailer));
            EmitBlockEnd({}, out);
            return;
        case TLineKind::ArticleEnd:
            // The article ended without "=yend": the block ends here and the
            // "." still has to reach the newsreader.
            EmitBlockEnd(line, out);
            return;
        case TLineKind::Data:
            // Out before the run would pass kEmitRun: the buffer then keeps
            // one size from article to article instead of outgrowing the
            // room kept at each block's end.
            if (FFeeding && FDecodeBuffer.Size() + line.size() > kEmitRun) EmitWholeLines(out);
            DecodeDataLine(line);
            break;
    }
    if (!FFeeding || FDecodeBuffer.Size() >= kEmitRun) EmitWholeLines(out);
    UpdateProgress();
}

TReplyTranscoder::TLineKind TReplyTranscoder::Kind(TByteView line) const {
    if (!FInBlock) return FOptions.Decode && IsBeginLine(line) ? TLineKind::Header : TLineKind::Text;
    if (line.front() == '=') {
        if (FMultiPart && line.starts_with("=ypart")) return TLineKind::PartHeader;
        if (line.starts_with("=yend")) return TLineKind::Trailer;
        // A data line that starts with an escape; a stray "=ybegin" or a
        // single-part "=ypart" is data too.
        return TLineKind::Data;
    }
    return line == "." ? TLineKind::ArticleEnd : TLineKind::Data;
}

void TReplyTranscoder::OpenBlock(TByteView line) {
    FDecodeBuffer.Clear();
    FInBlock = true;
    FMultiPart = false;
    FBeginLineDue = false;
    FPartHeaderRead = false;
    FChecking = FOptions.CheckCrc;
    FCrc = 0;
    FCrcDone = 0;
    FBlockAsMime = FArticlePhase == TArticlePhase::MimeBody;
    FPartStartDue = FBlockAsMime;
    const TByteView badValue = ParseHeader(line, FHeader);
    FExpectedSize = FHeader.Size;
    FDisplayName = FHeader.Name;
    if (FDisplayName.size() > kDisplayNameLimit) {
        FDisplayName.resize(kDisplayNameLimit - 2);
        FDisplayName.append("..");
    }
    FIndicator.ShowIndicatorName(FDisplayName);
    FDecodedCount = 0;
    if (FHeader.Part <= 0) {
        // A single part must not inherit the part range of an earlier post.
        FPartHeader.Reset();
        FBeginLineDue = true;
    } else {
        FBeginLineDue = FHeader.Part == 1;
        FMultiPart = true;
    }
    ReportBadValue(badValue);
}

void TReplyTranscoder::ReadPartHeader(TByteView line) {
    const TByteView badValue = ParsePartHeader(line, FPartHeader);
    SetExpectedPartSize();
    // Only the block's first part line labels the name: a repeated one would
    // otherwise grow it without bound.
    if (!std::exchange(FPartHeaderRead, true)) LabelPart();
    ReportBadValue(badValue);
}

void TReplyTranscoder::LabelPart() {
    FDisplayName.push_back('(');
    FDisplayName.append(std::to_string(FHeader.Part));
    if (FHeader.Total > 0) {
        FDisplayName.push_back('/');
        FDisplayName.append(std::to_string(FHeader.Total));
    }
    FDisplayName.push_back(')');
    FIndicator.ShowIndicatorName(FDisplayName);
}

void TReplyTranscoder::SetExpectedPartSize() {
    // Wrapping arithmetic: the offsets come off the wire and may be anything.
    FExpectedSize = static_cast<std::int64_t>(static_cast<std::uint64_t>(FPartHeader.PartEnd) -
                                              static_cast<std::uint64_t>(FPartHeader.PartBegin) + 1u);
}

void TReplyTranscoder::DecodeDataLine(TByteView line) {
    // The server doubled a leading dot (NNTP); the data starts after it.
    if (line.front() == '.') line.remove_prefix(1);
    // Every decoded byte uses at least one input byte, so the line's length
    // is room enough.
    const auto* src = reinterpret_cast<const unsigned char*>(line.data());
    const std::size_t decoded =
        YEncDecode(FSimdLevel, src, src + line.size(), FDecodeBuffer.Reserve(line.size()));
    FDecodeBuffer.Commit(decoded);
    FDecodedCount += static_cast<std::int64_t>(decoded);
}

TByteView TReplyTranscoder::TakeBeginLineName() {
    if (!FBeginLineDue) return {};
    FBeginLineDue = false;
    return FHeader.Name;
}

void TReplyTranscoder::EmitWholeLines(TByteString& out) {
    const std::size_t unit = FBlockAsMime ? kBase64LineBytes : kUULineBytes;
    const std::size_t whole = FDecodeBuffer.Size() / unit * unit;
    if (whole == 0) return;
    AddToCrc();
    if (FBlockAsMime) {
        EmitBase64(whole, out);
    } else {
        UUEncodeBlock(FSimdLevel, FDecodeBuffer.View().substr(0, whole), out, TakeBeginLineName(), false);
    }
    FDecodeBuffer.DropFront(whole);
    FCrcDone = FDecodeBuffer.Size();
}

void TReplyTranscoder::AddToCrc() {
    const std::size_t upTo = FDecodeBuffer.Size();
    if (!FChecking || upTo <= FCrcDone) return;
    const TByteView fresh = FDecodeBuffer.View().substr(FCrcDone, upTo - FCrcDone);
    FCrc = Crc32Update(FCrc, fresh.data(), fresh.size());
    FCrcDone = upTo;
}

void TReplyTranscoder::EmitBlockEnd(TByteView line, TByteString& out) {
    FInBlock = false;
    AddToCrc();
    // Only the part that ends at the file's size closes the UU stream.
    const bool closing = !FMultiPart || FHeader.Size == FPartHeader.PartEnd;
    FCheck.ClosesFile = closing;
    ReportBlock(line.empty());
    if (FBlockAsMime) {
        EndMimeBlock(line, out);
    } else {
        UUEncodeBlock(FSimdLevel, FDecodeBuffer.View(), out, TakeBeginLineName(), closing);
        if (!line.empty()) {
            out.append(line);
            out.append(kCrLf);
        } else if (closing) {
            // The "=yend" line's own place. A part that leaves the stream open
            // writes nothing here: strict decoders read an empty line inside the
            // stream as a data line and corrupt the file.
            out.append(kCrLf);
        }
    }
    FDecodeBuffer.Clear();
    FCrcDone = 0;
    FDecodeBuffer.ShrinkAbove(kRoomKeptAfterBurst);
    EndOfLineOutsideBlock();
}

// After the line's name is shown: showing a name clears the row's mark.
void TReplyTranscoder::ReportBadValue(TByteView keyword) {
    if (keyword.empty()) return;
    TBlockCheck report;
    report.Result = TBlockResult::BadValue;
    report.FileName.assign(TByteView(FHeader.Name).substr(0, kBlockNameLimit));
    report.Part = FMultiPart ? FHeader.Part : -1;
    report.Total = FMultiPart ? FHeader.Total : -1;
    // The poster's bytes go to a terminal and a log as they are.
    for (const char c : keyword.substr(0, kBadValueLimit))
        report.BadValue.push_back(c > ' ' && c < 0x7F ? c : '?');
    FIndicator.ShowBlockCheck(report);
}

// complete: the block ended at its "=yend" line, which FTrailer now holds.
void TReplyTranscoder::ReportBlock(bool complete) {
    if (!FChecking) return;
    FChecking = false;
    JudgeBlock(complete);
    FIndicator.ShowBlockCheck(FCheck);
}

void TReplyTranscoder::JudgeBlock(bool complete) {
    TBlockCheck& check = FCheck;
    check.FileName.assign(TByteView(FHeader.Name).substr(0, kBlockNameLimit));
    check.Part = FMultiPart ? FHeader.Part : -1;
    check.Total = FMultiPart ? FHeader.Total : -1;
    check.ComputedCrc = FCrc;
    check.ExpectedCrc = 0;
    check.DecodedSize = FDecodedCount;
    if (!FMultiPart) {
        check.SizeChecked = FHeader.Size >= 0;
        check.ExpectedSize = FHeader.Size;
    } else {
        // A range that starts at 1 or later cannot overflow here.
        check.SizeChecked =
            FPartHeaderRead && FPartHeader.PartBegin >= 1 && FPartHeader.PartEnd >= FPartHeader.PartBegin;
        check.ExpectedSize = check.SizeChecked ? FPartHeader.PartEnd - FPartHeader.PartBegin + 1 : 0;
    }
    if (!complete) {
        check.Result = TBlockResult::Incomplete;
        return;
    }
    if (check.SizeChecked && check.DecodedSize != check.ExpectedSize) {
        check.Result = TBlockResult::SizeMismatch;
        return;
    }
    // The part's own CRC, and for a single part also the file's: any one
    // that is given but unreadable leaves the block unchecked.
    const std::array<TByteView, 2> given = {FTrailer.PCrc32,
                                            FMultiPart ? TByteView() : TByteView(FTrailer.Crc32)};
    check.Result = TBlockResult::NotChecked;
    for (const TByteView text : given) {
        if (text.empty()) continue;
        const auto expected = ParseYEncCrc(text);
        if (!expected) {
            check.Result = TBlockResult::NotChecked;
            return;
        }
        if (check.Result == TBlockResult::CrcMismatch) continue;
        check.ExpectedCrc = *expected;
        check.Result = *expected == FCrc ? TBlockResult::Correct : TBlockResult::CrcMismatch;
    }
}

void TReplyTranscoder::EndOfLineOutsideBlock() {
    FMultiPart = false;
    FIndicator.ResetIndicatorProgress();
    FIndicator.ClearIndicatorName();
    FDisplayName.clear();
}

void TReplyTranscoder::UpdateProgress() {
    // Inside Feed the progress is told once per chunk, at its end.
    if (!FFeeding) ShowProgress();
}

void TReplyTranscoder::ShowProgress() {
    FIndicator.UpdateIndicatorProgress(FDecodedCount, FExpectedSize);
}

// ---- Framing ----

void TReplyTranscoder::Feed(TByteView chunk, TByteString& out) {
    struct TFeeding {
        bool& Flag;
        explicit TFeeding(bool& flag) : Flag(flag) { Flag = true; }
        ~TFeeding() { Flag = false; }
        TFeeding(const TFeeding&) = delete;
        TFeeding& operator=(const TFeeding&) = delete;
    } feeding(FFeeding);
    while (!chunk.empty()) {
        if (FLongLine != TLongLine::None) {
            chunk = FeedLongLine(chunk, out);
        } else if (!FHeldLine.empty()) {
            chunk = FeedHeldLine(chunk, out);
        } else {
            chunk = FeedLines(chunk, out);
        }
    }
    // What the chunk's lines decoded leaves now, in whole UU lines as ever.
    if (FInBlock) {
        EmitWholeLines(out);
        ShowProgress();
    }
    ReleaseBurstRoom();
}

// The chunk starts a line. Lines that end in it go straight from the chunk.
TByteView TReplyTranscoder::FeedLines(TByteView chunk, TByteString& out) {
    const char* next = chunk.data();
    const char* const end = next + chunk.size();
    for (;;) {
        if (!FInBlock && FArticlePhase == TArticlePhase::None) next = PassTextLines(next, end, out);
        const char* lineEnd = FindLineEnd(next, end);
        if (!lineEnd) break;
        const TByteView line(next, static_cast<std::size_t>(lineEnd - next));
        if (line.size() <= FLineHoldLimit) {
            TranscodeLine(line, out);
        } else {
            // Handled as if it had come in pieces, whatever the chunk.
            LongLinePiece(StartLongLine(line, out), out);
            EndLongLine(out);
        }
        next = lineEnd + 2;
    }
    const TByteView rest(next, static_cast<std::size_t>(end - next));
    if (rest.empty()) return {};
    if (!Fits(rest.size(), rest.back())) return StartLongLine(rest, out);
    FHeldLine.assign(rest);
    return {};
}

// Outside a block every whole line goes on as it came, so the lines up to the
// next one that may open a block go in one append: a listing or a text
// article costs no work per line. from starts a line; returns where the
// lines left to look at one by one start.
const char* TReplyTranscoder::PassTextLines(const char* from, const char* end, TByteString& out) {
    constexpr TByteView kHeaderStart = "\r\n=ybegin";
    const TByteView rest(from, static_cast<std::size_t>(end - from));
    const char* runEnd = nullptr;
    if (FOptions.Decode) {
        if (rest.starts_with(kHeaderStart.substr(2))) return from;
        // memmem: a fast search; the view's own find stops at every CR.
        if (const void* header = ::memmem(from, rest.size(), kHeaderStart.data(), kHeaderStart.size()))
            runEnd = static_cast<const char*>(header) + 2;
    }
    if (!runEnd) {
        // Up to the last line end: every CR LF in the chunk ends a line.
        const std::size_t last = rest.rfind(kCrLf);
        if (last == TByteView::npos) return from;
        runEnd = from + last + 2;
    }
    out.append(from, static_cast<std::size_t>(runEnd - from));
    EndOfLineOutsideBlock();
    return runEnd;
}

// FHeldLine holds the start of a line, and the chunk goes on with it.
TByteView TReplyTranscoder::FeedHeldLine(TByteView chunk, TByteString& out) {
    if (FHeldLine.back() == '\r' && chunk.front() == '\n') {
        FHeldLine.pop_back();
        TranscodeLine(FHeldLine, out);
        FHeldLine.clear();
        return chunk.substr(1);
    }
    const char* lineEnd = FindLineEnd(chunk.data(), chunk.data() + chunk.size());
    const std::size_t piece = lineEnd ? Offset(chunk, lineEnd) : chunk.size();
    const std::size_t length = FHeldLine.size() + piece;
    if (lineEnd ? length <= FLineHoldLimit : Fits(length, chunk.back())) {
        FHeldLine.append(chunk.substr(0, piece));
        if (!lineEnd) return {};
        TranscodeLine(FHeldLine, out);
        FHeldLine.clear();
        return chunk.substr(piece + 2);
    }
    // Past the bound: the line goes on in pieces from its first
    // FLineHoldLimit bytes, of which FHeldLine may hold all and a CR more.
    const std::size_t topUp = FHeldLine.size() < FLineHoldLimit ? FLineHoldLimit - FHeldLine.size() : 0;
    FHeldLine.append(chunk.substr(0, topUp));
    const TByteView beyond = StartLongLine(FHeldLine, out);
    if (!beyond.empty()) FeedLongLine(beyond, out);
    FHeldLine.clear();
    return chunk.substr(topUp);
}

// Whether a line start of length bytes that ends in last may wait whole: a
// CR just past the bound may still turn out to start the line's CR LF.
bool TReplyTranscoder::Fits(std::size_t length, char last) const {
    return length <= FLineHoldLimit || (length == FLineHoldLimit + 1 && last == '\r');
}

// Line is the start of a line longer than the bound and holds no CR LF.
// Settles the line's handling on its first FLineHoldLimit bytes and handles
// them; returns the rest of line, for FeedLongLine.
TByteView TReplyTranscoder::StartLongLine(TByteView line, TByteString& out) {
    const TByteView head = line.substr(0, FLineHoldLimit);
    // No header holds such a line: it passes as it came, and so does the rest.
    if (FArticlePhase == TArticlePhase::Header) EndHeader(false, out);
    switch (Kind(head)) {
        case TLineKind::Text:
            FLongLine = TLongLine::PassOn;
            if (FArticlePhase == TArticlePhase::MimeBody) {
                // The server's doubled dot; quoted-printable writes its own.
                if (head.front() == '.') {
                    LongLinePiece(head.substr(1), out);
                    return line.substr(head.size());
                }
            }
            break;
        case TLineKind::Data:
            FLongLine = TLongLine::Decode;
            FEscapeHeld = false;
            // Only the line's own first byte can be the server's doubled dot.
            if (head.front() == '.') {
                LongLinePiece(head.substr(1), out);
                return line.substr(head.size());
            }
            break;
        default:
            // A keyword line: what it says past the bound is lost, a name cut.
            TranscodeLine(head, out);
            FLongLine = TLongLine::Drop;
            return line.substr(head.size());
    }
    LongLinePiece(head, out);
    return line.substr(head.size());
}

// A long line goes on in the chunk; it may end there.
TByteView TReplyTranscoder::FeedLongLine(TByteView chunk, TByteString& out) {
    if (FCrHeld) {
        FCrHeld = false;
        if (chunk.front() == '\n') {
            EndLongLine(out);
            return chunk.substr(1);
        }
        LongLinePiece("\r", out);
    }
    if (const char* lineEnd = FindLineEnd(chunk.data(), chunk.data() + chunk.size())) {
        LongLinePiece(chunk.substr(0, Offset(chunk, lineEnd)), out);
        EndLongLine(out);
        return chunk.substr(Offset(chunk, lineEnd) + 2);
    }
    if (chunk.back() == '\r') {
        FCrHeld = true;
        chunk.remove_suffix(1);
    }
    LongLinePiece(chunk, out);
    return {};
}

void TReplyTranscoder::LongLinePiece(TByteView piece, TByteString& out) {
    switch (FLongLine) {
        case TLongLine::PassOn:
            if (FArticlePhase == TArticlePhase::MimeBody) {
                OpenTextSection(out);
                FQuoted.Piece(piece, false, out);
            } else {
                out.append(piece);
            }
            break;
        case TLongLine::Decode:
            DecodePiece(piece, out);
            break;
        case TLongLine::Drop:
        case TLongLine::None:
            break;
    }
}

// The same bytes as DecodeDataLine gives for the whole line, a piece at a
// time: an escape that ends a piece is held for the first byte of the next.
void TReplyTranscoder::DecodePiece(TByteView piece, TByteString& out) {
    while (!piece.empty()) {
        TByteView slice = piece.substr(0, kDecodeSlice);
        piece.remove_prefix(slice.size());
        unsigned char* room = FDecodeBuffer.Reserve(slice.size());
        std::size_t decoded = 0;
        if (FEscapeHeld) {
            room[decoded++] = static_cast<unsigned char>(static_cast<unsigned char>(slice.front()) - 106);
            slice.remove_prefix(1);
            FEscapeHeld = false;
        }
        // The slice starts between escapes, and pairs of '=' are escape and
        // data, so an odd run of '=' at its end ends in an escape.
        const std::size_t notEscape = slice.find_last_not_of('=');
        const std::size_t run = slice.size() - (notEscape == TByteView::npos ? 0 : notEscape + 1);
        if (run % 2 == 1) {
            FEscapeHeld = true;
            slice.remove_suffix(1);
        }
        const auto* src = reinterpret_cast<const unsigned char*>(slice.data());
        decoded += YEncDecode(FSimdLevel, src, src + slice.size(), room + decoded);
        FDecodeBuffer.Commit(decoded);
        FDecodedCount += static_cast<std::int64_t>(decoded);
        EmitWholeLines(out);
    }
    UpdateProgress();
}

void TReplyTranscoder::EndLongLine(TByteString& out) {
    switch (FLongLine) {
        case TLongLine::PassOn:
            if (FArticlePhase == TArticlePhase::MimeBody) {
                FQuoted.Piece({}, true, out);
            } else {
                out.append(kCrLf);
            }
            EndOfLineOutsideBlock();
            break;
        case TLongLine::Decode:
            if (FEscapeHeld) {
                // A '=' that ends the line escapes a zero.
                DecodePiece(TByteView("\0", 1), out);
            } else {
                UpdateProgress();
            }
            break;
        case TLongLine::Drop:
        case TLongLine::None:
            break;
    }
    FLongLine = TLongLine::None;
    FDecodeBuffer.ShrinkAbove(kRoomKeptAfterBurst);
}

void TReplyTranscoder::ReleaseBurstRoom() {
    if (FHeldLine.empty() && FHeldLine.capacity() > kRoomKeptAfterBurst) TByteString().swap(FHeldLine);
    if (FHeaderHeld.empty() && FHeaderHeld.capacity() > kRoomKeptAfterBurst) TByteString().swap(FHeaderHeld);
}

}  // namespace varnel
