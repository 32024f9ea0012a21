#pragma once

// The header of an article Varnel writes as MIME: whether it is one, decided
// from the header alone so that HEAD and ARTICLE always agree, and the
// header rewritten for it. The boundary depends on the Message-ID alone.

#include <array>
#include <cstddef>
#include <cstdint>

#include "base/byte_string.h"

namespace varnel {

inline constexpr std::size_t kCharsetLimit = 40;

// What a header says for MIME output: whether the article becomes a
// multipart one, and the charset its text parts carry (empty: none given).
struct TMimeVerdict {
    bool Mime = false;
    std::array<char, kCharsetLimit> Charset{};
    std::uint8_t CharsetLength = 0;

    TByteView CharsetView() const { return {Charset.data(), CharsetLength}; }
};

// Whether a subject asks for MIME output: it holds "yEnc" in any case.
bool SubjectSaysYEnc(TByteView subject);

// header: the header's lines with their CR LF, without the empty line that
// ends it. Mime when the Subject holds "yEnc", the Content-Type is not
// already multipart/* and the Content-Transfer-Encoding leaves the body's
// lines readable (none, 7bit, 8bit or binary). The charset is the Content-
// Type's, when it is a plain token of at most kCharsetLimit bytes.
TMimeVerdict JudgeHeader(TByteView header);

// "=_Varnel_" and 16 hex digits of a hash of the Message-ID: "=_" occurs
// neither in base64 nor in quoted-printable, which are all the parts hold.
inline constexpr std::size_t kBoundaryLength = 25;
using TMimeBoundary = std::array<char, kBoundaryLength>;
TMimeBoundary MimeBoundaryOf(TByteView messageId);
inline TByteView BoundaryView(const TMimeBoundary& boundary) {
    return {boundary.data(), boundary.size()};
}

// Appends header rewritten: its Content-Type and Content-Transfer-Encoding
// fields dropped, every other field byte for byte, then MIME-Version (unless
// the header has one) and the multipart Content-Type with boundary.
void AppendMimeHeader(TByteView header, TByteView boundary, TByteString& out);

}  // namespace varnel
