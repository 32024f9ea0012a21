/*
 * Reads an article's header field by field to decide whether it becomes multipart MIME, and writes
 * the header rewritten for that. NextField splits off one field, folded lines included;
 * JudgeHeader and AppendMimeHeader both walk the header through ForEachField. MimeBoundaryOf
 * derives the boundary from the Message-ID by a fixed hash, so the same Message-ID always gives
 * the same boundary. No state lives between calls.
 */
#include "transcode/mime_header.h"

#include "transcode/ascii_case.h"

namespace varnel {

namespace {

constexpr TByteView kCrLf = "\r\n";

struct TField {
    TByteView Whole;  // every line of it, CR LF included
    TByteView Name;
    TByteView Value;  // after the colon, folds and the last CR LF included
};

// The field that starts at the front of header, which rest then starts
// after. A field goes on over the lines that start with a blank.
TField NextField(TByteView& rest) {
    std::size_t end = 0;
    // Each pass moves end past one CR LF and stops unless the next line starts with a blank: "A:
    // 1\r\n 2\r\nB: 3\r\n" yields a first field ending just before 'B'. A last line without CR LF
    // runs to the end.
    for (;;) {
        const std::size_t lineEnd = rest.find(kCrLf, end);
        end = lineEnd == TByteView::npos ? rest.size() : lineEnd + 2;
        if (end >= rest.size() || (rest[end] != ' ' && rest[end] != '\t')) break;
    }
    TField field;
    field.Whole = rest.substr(0, end);
    // A line without a colon leaves Name and Value empty, so it matches no field name below and
    // AppendMimeHeader copies it unchanged.
    const std::size_t colon = field.Whole.find(':');
    if (colon != TByteView::npos) {
        field.Name = field.Whole.substr(0, colon);
        field.Value = field.Whole.substr(colon + 1);
    }
    // For a nonempty rest, end is at least 1, so ForEachField always moves on and finishes.
    rest.remove_prefix(end);
    return field;
}

template <typename TVisit>
void ForEachField(TByteView header, TVisit&& visit) {
    while (!header.empty()) visit(NextField(header));
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

TByteView Trimmed(TByteView text) {
    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
    return text;
}

bool IsTokenChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           TByteView("!#$%&'*+-.^_`{|}~").find(c) != TByteView::npos;
}

// The charset parameter of a Content-Type value; empty when there is none
// or it is no plain token that fits.
TByteView CharsetOf(TByteView value) {
    // Each ';' starts a parameter; "text/plain; format=flowed; charset=\"utf-8\"" yields utf-8.
    // The first charset parameter decides: an unusable one returns empty without looking further.
    for (std::size_t semicolon = value.find(';'); semicolon != TByteView::npos;
         semicolon = value.find(';', semicolon + 1)) {
        TByteView parameter = value.substr(semicolon + 1);
        parameter = Trimmed(parameter.substr(0, parameter.find(';')));
        const std::size_t equals = parameter.find('=');
        if (equals == TByteView::npos || !SameAscii(Trimmed(parameter.substr(0, equals)), "charset"))
            continue;
        TByteView charset = Trimmed(parameter.substr(equals + 1));
        // Quotes are removed only when they enclose the whole value; no backslash escapes are
        // undone.
        if (charset.size() >= 2 && charset.front() == '"' && charset.back() == '"')
            charset = charset.substr(1, charset.size() - 2);
        if (charset.empty() || charset.size() > kCharsetLimit) return {};
        for (const char c : charset)
            if (!IsTokenChar(c)) return {};
        return charset;
    }
    return {};
}

// A body encoded as a whole (quoted-printable, base64) hides its yEnc lines.
bool LinesReadable(TByteView encoding) {
    // A parenthesised comment is dropped first, so "8bit (x)" counts as 8bit; an empty value
    // counts as readable.
    encoding = Trimmed(encoding.substr(0, encoding.find('(')));
    return encoding.empty() || SameAscii(encoding, "7bit") || SameAscii(encoding, "8bit") ||
           SameAscii(encoding, "binary");
}

}  // namespace

bool SubjectSaysYEnc(TByteView subject) {
    return ContainsAscii(subject, "yenc");
}

TMimeVerdict JudgeHeader(TByteView header) {
    bool yEnc = false;
    bool multipart = false;
    bool readable = true;
    TByteView charset;
    ForEachField(header, [&](const TField& field) {
        if (SameAscii(field.Name, "Subject")) {
            // With several Subject fields, any one naming yEnc is enough.
            yEnc = yEnc || SubjectSaysYEnc(field.Value);
        } else if (SameAscii(field.Name, "Content-Type")) {
            multipart = multipart || StartsWithAscii(Trimmed(field.Value), "multipart/");
            // multipart sticks once seen, while the charset comes from the last Content-Type
            // field.
            charset = CharsetOf(field.Value);
        } else if (SameAscii(field.Name, "Content-Transfer-Encoding")) {
            // One field with any other encoding makes the lines unreadable for good.
            readable = readable && LinesReadable(field.Value);
        }
    });
    TMimeVerdict verdict;
    verdict.Mime = yEnc && !multipart && readable;
    // CharsetOf never returns more than kCharsetLimit bytes, so the copy fits the array and the
    // length fits in a uint8_t.
    charset.copy(verdict.Charset.data(), charset.size());
    verdict.CharsetLength = static_cast<std::uint8_t>(charset.size());
    return verdict;
}

TMimeBoundary MimeBoundaryOf(TByteView messageId) {
    // FNV-1a: the same everywhere, whatever the platform's std::hash.
    std::uint64_t hash = 0xcbf29ce484222325u;
    for (const char c : messageId) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 0x100000001b3u;
    }
    constexpr TByteView kPrefix = "=_Varnel_";
    constexpr char kDigits[] = "0123456789abcdef";
    TMimeBoundary boundary{};
    kPrefix.copy(boundary.data(), kPrefix.size());
    // Writes the 16 places after the prefix from the right, lowest nibble last; 9 prefix
    // characters plus 16 digits make kBoundaryLength 25.
    for (std::size_t i = boundary.size(); i-- > kPrefix.size(); hash >>= 4)
        boundary[i] = kDigits[hash & 0xFu];
    return boundary;
}

void AppendMimeHeader(TByteView header, TByteView boundary, TByteString& out) {
    bool hasVersion = false;
    ForEachField(header, [&](const TField& field) {
        // These two are replaced by the multipart Content-Type written at the end, so the
        // originals must not survive.
        if (SameAscii(field.Name, "Content-Type") || SameAscii(field.Name, "Content-Transfer-Encoding"))
            return;
        hasVersion = hasVersion || SameAscii(field.Name, "MIME-Version");
        out.append(field.Whole);
    });
    // An existing MIME-Version is kept byte for byte and never doubled.
    if (!hasVersion) out.append("MIME-Version: 1.0\r\n");
    out.append("Content-Type: multipart/mixed; boundary=\"").append(boundary).append("\"\r\n");
}

}  // namespace varnel
