#pragma once

#include <cstddef>
#include <cstdint>

#include "base/byte_string.h"
#include "base/simd_level.h"
#include "transcode/block_check.h"
#include "transcode/decode_buffer.h"
#include "transcode/mime_header.h"
#include "transcode/mime_parts.h"
#include "transcode/mime_verdicts.h"
#include "transcode/transcode_indicator.h"
#include "transcode/transcode_options.h"
#include "transcode/yenc_keywords.h"

namespace varnel {

// Turns the news server's replies into what the newsreader gets: every yEnc
// block as UUencode, everything else unchanged. One per connection; its relay
// feeds it the server's bytes in the order they arrive.
//
// With Attachments MIME, the relay also says where each article reply's
// data begins (BeginArticle). The header of a HEAD or ARTICLE reply is then
// held whole (up to kHeaderHoldLimit) and judged (JudgeHeader): an article
// whose subject says yEnc gets a multipart header, and its body (ARTICLE, or
// a BODY whose HEAD was judged so before) goes out as text parts for the
// poster's lines and a base64 part for each yEnc block, streamed as the UU
// output is. Every verdict goes to the shared table for the BODY replies
// that follow.
//
// It follows no NNTP dialogue: a block opens at any "=ybegin" line (one that
// carries a keyword, see IsBeginLine) while decoding is on and closes at its "=yend" or at the "." that ends
// the article. Decoded bytes leave as soon as whole 45-byte UU lines are ready, so at most 44 are held back.
// The parts of a multi-part post, joined in order, form one UU stream: part 1 writes the begin line, the part
// that ends at the file's size writes the closing lines.
//
// While Check CRC is on, each block's decoded bytes are checked against its
// CRC and size as they leave, and the verdict goes to the indicator when the
// block ends. The text the newsreader gets is the same either way. A number
// in a keyword line that cannot be read is taken as if its keyword were
// absent, and reported to the indicator as the line is read.
class TReplyTranscoder {
public:
    // A line up to this long is held until its CR LF and transcoded whole.
    static constexpr std::size_t kLineHoldLimit = 64 * 1024;
    // An article header up to this long is held to be judged for MIME; a
    // longer one passes as it came, and its article is not written as MIME.
    static constexpr std::size_t kHeaderHoldLimit = 64 * 1024;

    enum class TArticleReply { Article, Head, Body };

    // lineHoldLimit is for tests that need the long-line handling on short
    // lines; it is at least 8, enough to tell a keyword line by its start.
    explicit TReplyTranscoder(TTranscodeIndicator& indicator, std::size_t lineHoldLimit = kLineHoldLimit);
    TReplyTranscoder(const TReplyTranscoder&) = delete;
    TReplyTranscoder& operator=(const TReplyTranscoder&) = delete;

    // Takes effect from the next line. The relay changes options only between
    // reads; a long line already under way keeps the handling its start chose.
    void SetOptions(const TTranscodeOptions& options);

    // Where verdicts are remembered and recalled; null: nowhere, and a BODY
    // reply is never written as MIME.
    void SetVerdicts(TMimeVerdicts* verdicts) { FVerdicts = verdicts; }

    // An article reply's status line has been fed, and its data block
    // follows. messageId: the status line's; without one the article is not
    // written as MIME.
    void BeginArticle(TArticleReply reply, TByteView messageId, const TArticleKeys& keys);

    // The server's bytes as they arrive, cut anywhere. Appends the text for
    // them to out. Only CR LF ends a line: a lone CR or LF is part of it, and
    // a CR that ends one chunk and an LF that starts the next end a line.
    //
    // Two modes, switched per line:
    //  - Held: the start of a line without its CR LF waits in FHeldLine, and
    //    the whole line goes through TranscodeLine once its CR LF comes. Lines
    //    that end within the chunk skip FHeldLine altogether. Every line up
    //    to kLineHoldLimit bytes is handled so, and a line whose CR LF never
    //    comes (the server closed) never reaches out.
    //  - Long: a line longer than kLineHoldLimit is handled in pieces as they
    //    arrive (also when it ends within one chunk, so that the text never
    //    depends on where the reads cut), its kind told by its first
    //    kLineHoldLimit bytes. Outside
    //    a block it passes on unchanged. Inside a block a data line decodes
    //    piece by piece: a '=' that ends a piece escapes the first byte of the
    //    next, and a doubled leading dot was dropped with the first piece. A
    //    keyword line is parsed from its first kLineHoldLimit bytes (a name is
    //    cut there) and the rest is dropped. A CR that ends a piece waits for
    //    the next byte to tell whether it ends the line. What a long line
    //    gave before the server closed has reached out.
    // So what a connection holds is bounded whatever the server sends.
    //
    // The progress of a block still open goes to the indicator once, at the
    // chunk's end, rather than after each of its lines.
    void Feed(TByteView chunk, TByteString& out);

    // One reply line without its CR LF. Appends the text for it, line ends
    // included, to out.
    void TranscodeLine(TByteView line, TByteString& out);

    const TByteString& DisplayName() const { return FDisplayName; }
    std::int64_t DecodedCount() const { return FDecodedCount; }
    std::int64_t ExpectedSize() const { return FExpectedSize; }
    // Bytes of room the line and decode buffers hold now, used or not.
    std::size_t BufferRoom() const {
        return FHeldLine.capacity() + FDecodeBuffer.Capacity() + FHeaderHeld.capacity();
    }

private:
    enum class TLineKind { Text, Header, PartHeader, Trailer, Data, ArticleEnd };
    enum class TLongLine { None, PassOn, Decode, Drop };

    // What a non-empty line is, told by its first bytes and the block state.
    TLineKind Kind(TByteView line) const;
    void OpenBlock(TByteView line);
    void ReadPartHeader(TByteView line);
    void LabelPart();
    void SetExpectedPartSize();
    void DecodeDataLine(TByteView line);

    // Emission.
    void EmitWholeLines(TByteString& out);
    void EmitBlockEnd(TByteView line, TByteString& out);
    void AddToCrc();  // what the decode buffer holds past FCrcDone
    void ReportBadValue(TByteView keyword);
    void ReportBlock(bool complete);
    void JudgeBlock(bool complete);
    void EndOfLineOutsideBlock();
    void UpdateProgress();  // after a line or piece; inside Feed only at the chunk's end
    void ShowProgress();
    TByteView TakeBeginLineName();

    // Framing: each takes the chunk from where the last one stopped and
    // returns what it left for the next.
    TByteView FeedLines(TByteView chunk, TByteString& out);
    const char* PassTextLines(const char* from, const char* end, TByteString& out);
    TByteView FeedHeldLine(TByteView chunk, TByteString& out);
    TByteView FeedLongLine(TByteView chunk, TByteString& out);
    bool Fits(std::size_t length, char last) const;
    TByteView StartLongLine(TByteView line, TByteString& out);
    void LongLinePiece(TByteView piece, TByteString& out);
    void DecodePiece(TByteView piece, TByteString& out);
    void EndLongLine(TByteString& out);
    void ReleaseBurstRoom();

    // MIME output (reply_transcoder_mime.cpp).
    enum class TArticlePhase { None, Header, MimeBody };
    enum class TMimeSection { None, Text, Attachment };
    bool MimeWanted() const { return FOptions.Decode && FOptions.Attachments == TAttachments::Mime; }
    void HeaderLine(TByteView line, TByteString& out);
    void EndHeader(bool judged, TByteString& out);
    void MimeText(TByteView line, TByteString& out);
    void OpenTextSection(TByteString& out);
    void StartAttachment(TByteString& out);
    void EmitBase64(std::size_t count, TByteString& out);
    void EndMimeBlock(TByteView line, TByteString& out);
    void EndMimeBody(TByteString& out);

    TTranscodeIndicator& FIndicator;
    TTranscodeOptions FOptions;
    const TSimdLevel FSimdLevel;
    const std::size_t FLineHoldLimit;

    TYHeader FHeader;
    TYPartHeader FPartHeader;
    TYTrailer FTrailer;
    bool FInBlock = false;
    bool FMultiPart = false;
    bool FBeginLineDue = false;
    TDecodeBuffer FDecodeBuffer;  // decoded, not yet written; under 45 bytes between pieces
    std::int64_t FDecodedCount = 0;
    std::int64_t FExpectedSize = 0;
    TByteString FDisplayName;
    bool FPartHeaderRead = false;  // the block's first "=ypart" adds "(part/total)"

    // Check of the block under way. The CRC covers the decode buffer's first
    // FCrcDone bytes and everything that left it before them.
    bool FChecking = false;
    std::uint32_t FCrc = 0;
    std::size_t FCrcDone = 0;
    TBlockCheck FCheck;
    // Inside Feed, decoded bytes leave in runs of a read's worth rather than
    // per line: the CRC is several times faster on long runs.
    bool FFeeding = false;

    TByteString FHeldLine;  // the start of a line whose CR LF has not come; at most FLineHoldLimit + 1 bytes
    TLongLine FLongLine = TLongLine::None;
    bool FCrHeld = false;      // a long line's last piece ended in a CR
    bool FEscapeHeld = false;  // a long data line's last piece ended in an escape

    // MIME output.
    TMimeVerdicts* FVerdicts = nullptr;
    TArticlePhase FArticlePhase = TArticlePhase::None;
    TArticleReply FArticleReply = TArticleReply::Article;
    TArticleKeys FArticleKeys;
    bool FHasBoundary = false;
    TMimeBoundary FBoundary{};
    TMimeVerdict FVerdict;
    TByteString FHeaderHeld;  // the header's lines so far, at most kHeaderHoldLimit bytes
    TMimeSection FSection = TMimeSection::None;
    bool FAnySection = false;
    std::size_t FBlankLines = 0;  // empty lines between parts, written if text follows
    bool FBlockAsMime = false;    // the open block goes out as base64
    bool FPartStartDue = false;   // its part's headers wait for its "=ypart" line or its first data
    TByteString FPartName;
    TQuotedPrintableWriter FQuoted;
};

}  // namespace varnel
