#pragma once

// The pieces of a multipart body as the reply transcoder streams it: the
// delimiter and headers that open a text or an attachment part, the
// quoted-printable text of the poster's lines, the closing delimiter.
//
// Nothing written here can hold a delimiter line: text parts are
// quoted-printable, where '=' is always followed by two hex digits or the
// line's end, so "=_" never occurs; part headers never start with "--".

#include <cstddef>
#include <cstdint>

#include "base/byte_string.h"

namespace varnel {

// The longest file name an attachment's headers give; a longer yEnc name is cut.
inline constexpr std::size_t kPartNameLimit = 255;

// "--boundary" and a text/plain part's headers, charset omitted when empty.
void AppendTextPartStart(TByteView boundary, TByteView charset, TByteString& out);

// An attachment's file name: name (trailing blanks dropped, cut at
// kPartNameLimit), and for a part of a post that is not the whole file,
// ".003-of-012" (".003" when the total is unknown), so that the parts saved
// side by side sort in order.
void MakePartName(TByteView name, std::int64_t part, std::int64_t total, TByteString& partName);

// "--boundary" and an attachment part's headers: its Content-Type by the
// name's extension (application/octet-stream for a part that is not the
// whole file), name= and filename= quoted. A name that is not short
// printable ASCII (or holds a quote or backslash) is RFC 2231 encoded in
// filename*= (continued over lines when long), and name= gets an ASCII
// stand-in for the readers that know no RFC 2231.
void AppendAttachmentStart(TByteView boundary, TByteView partName, bool wholeFile, TByteString& out);

// "--boundary--": the multipart body's end.
void AppendClosingDelimiter(TByteView boundary, TByteString& out);

// Quoted-printable (RFC 2045 6.7) in lines of at most 76 characters, fed a
// line at a time or a long line in pieces. A '.' that would start a line is
// written as "=2E", so nothing needs NNTP's dot-stuffing.
class TQuotedPrintableWriter {
public:
    // lineEnds: the piece ends its line; the line's CR LF follows it.
    void Piece(TByteView piece, bool lineEnds, TByteString& out);

private:
    std::size_t FColumn = 0;
};

}  // namespace varnel
