#include "transcode/mime_parts.h"

#include <algorithm>
#include <string>

#include "base/utf8_text.h"
#include "transcode/mime_types.h"

namespace varnel {

namespace {

constexpr char kHex[] = "0123456789ABCDEF";
// A folded parameter line: a blank, the attribute and its value within 78.
constexpr std::size_t kParameterChunk = 60;

void AppendDelimiter(TByteView boundary, TByteString& out) {
    out.append("--").append(boundary).append("\r\n");
}

// Printable ASCII that a quoted string holds without a backslash.
bool PlainChar(char c) {
    return c >= 0x20 && c <= 0x7E && c != '"' && c != '\\';
}

// A name that every reader takes as it stands.
bool PlainName(TByteView name) {
    return name.size() <= kParameterChunk && std::all_of(name.begin(), name.end(), PlainChar);
}

bool ValidUtf8(TByteView text) {
    while (!text.empty()) {
        const TUtf8Step step = NextUtf8(text);
        if (!step.Valid) return false;
        text.remove_prefix(step.Length);
    }
    return true;
}

// RFC 2231's attribute-char: the bytes that need no %XX.
bool AttributeChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           TByteView("!#$&+-.^_`|~").find(c) != TByteView::npos;
}

// ' attribute="value"' for a plain name.
void AppendQuoted(TByteView attribute, TByteView value, TByteString& out) {
    out.append(" ").append(attribute).append("=\"").append(value).append("\"");
}

// For the readers that know no RFC 2231 (slrn's decoder takes the first
// name= it finds, and without one saves UNKNOWN.001): ' attribute="..."'
// with each character of name that is not a PlainChar as one '_', and,
// past kParameterChunk characters, the middle dropped so that the end
// (extension, part number) stays.
void AppendStandIn(TByteView attribute, TByteView name, TByteString& out) {
    constexpr std::size_t kEndKept = 20;
    const auto characterLength = [](TByteView rest) {
        const TUtf8Step step = NextUtf8(rest);
        return step.Valid ? step.Length : 1;
    };
    std::size_t count = 0;
    for (TByteView rest = name; !rest.empty(); ++count) rest.remove_prefix(characterLength(rest));
    const bool cut = count > kParameterChunk;
    const std::size_t dropFrom = cut ? kParameterChunk - kEndKept - 1 : count;
    const std::size_t dropTo = cut ? count - kEndKept : count;
    out.append(" ").append(attribute).append("=\"");
    std::size_t index = 0;
    for (TByteView rest = name; !rest.empty(); ++index) {
        const std::size_t length = characterLength(rest);
        const char c = rest.front();
        if (index < dropFrom || index >= dropTo)
            out.push_back(length == 1 && PlainChar(c) ? c : '_');
        else if (index == dropFrom)
            out.push_back('_');
        rest.remove_prefix(length);
    }
    out.append("\"");
}

// RFC 2231's 'attribute*=charset''%XX...', split into numbered lines of at
// most kParameterChunk characters when long.
void AppendExtended(TByteView attribute, TByteView value, TByteString& out) {
    // Every chunk marked encoded, the first with the charset.
    const TByteView charset = ValidUtf8(value) ? "UTF-8''" : "ISO-8859-1''";
    std::size_t chunkStart = out.size();
    int chunk = 0;
    bool split = false;
    const auto startChunk = [&] {
        if (chunk > 0) out.append(";\r\n");
        chunkStart = out.size();
        out.append(" ").append(attribute).append("*").append(std::to_string(chunk)).append("*=");
        if (chunk == 0) out.append(charset);
        ++chunk;
    };
    startChunk();
    for (const char c : value) {
        if (out.size() - chunkStart >= kParameterChunk) {
            startChunk();
            split = true;
        }
        if (AttributeChar(c)) {
            out.push_back(c);
        } else {
            const auto byte = static_cast<unsigned char>(c);
            out.push_back('%');
            out.push_back(kHex[byte >> 4]);
            out.push_back(kHex[byte & 0xF]);
        }
    }
    if (!split) {
        // One chunk: the plain 'attribute*=' form, which every reader knows.
        const std::size_t number = out.find('*', chunkStart);
        out.erase(number + 1, 2);  // "*0*" -> "*"
    }
}

void AppendDigits(std::int64_t number, std::size_t width, TByteString& out) {
    const std::string digits = std::to_string(number);
    if (digits.size() < width) out.append(width - digits.size(), '0');
    out.append(digits);
}

}  // namespace

void AppendTextPartStart(TByteView boundary, TByteView charset, TByteString& out) {
    AppendDelimiter(boundary, out);
    out.append("Content-Type: text/plain");
    if (!charset.empty()) out.append("; charset=").append(charset);
    out.append("\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\n");
}

void MakePartName(TByteView name, std::int64_t part, std::int64_t total, TByteString& partName) {
    while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) name.remove_suffix(1);
    partName.assign(name.substr(0, kPartNameLimit));
    if (partName.empty()) partName = "attachment";
    if (part <= 0) return;
    const std::size_t width = std::max<std::size_t>(3, total > 0 ? std::to_string(total).size() : 0);
    partName.push_back('.');
    AppendDigits(part, width, partName);
    if (total > 0) {
        partName.append("-of-");
        AppendDigits(total, width, partName);
    }
}

void AppendAttachmentStart(TByteView boundary, TByteView partName, bool wholeFile, TByteString& out) {
    AppendDelimiter(boundary, out);
    out.append("Content-Type: ").append(wholeFile ? MimeTypeOfName(partName) : kOctetStream).append(";\r\n");
    // A name that is not plain: the stand-in in Content-Type, where the
    // readers that know no RFC 2231 look, and the name itself only in
    // Content-Disposition, which the others read first. Side by side in one
    // field the two forms are a duplicate to a strict parser, and a reader
    // that takes the first would take the stand-in; Python's email parser
    // does one or the other by its policy.
    const bool plain = PlainName(partName);
    if (plain) {
        AppendQuoted("name", partName, out);
    } else {
        AppendStandIn("name", partName, out);
    }
    out.append("\r\nContent-Disposition: attachment;\r\n");
    if (plain) {
        AppendQuoted("filename", partName, out);
    } else {
        AppendExtended("filename", partName, out);
    }
    out.append("\r\nContent-Transfer-Encoding: base64\r\n\r\n");
}

void AppendClosingDelimiter(TByteView boundary, TByteString& out) {
    out.append("--").append(boundary).append("--\r\n");
}

void TQuotedPrintableWriter::Piece(TByteView piece, bool lineEnds, TByteString& out) {
    for (std::size_t i = 0; i < piece.size(); ++i) {
        const char c = piece[i];
        const bool blank = c == ' ' || c == '\t';
        const bool literal =
            (c > ' ' && c < 0x7F && c != '=') || (blank && !(lineEnds && i + 1 == piece.size()));
        const std::size_t width = literal ? 1 : 3;
        // Room for the token and the soft break's '='.
        if (FColumn + width > 75) {
            out.append("=\r\n");
            FColumn = 0;
        }
        if (literal && !(c == '.' && FColumn == 0)) {
            out.push_back(c);
            FColumn += 1;
        } else {
            const auto byte = static_cast<unsigned char>(c);
            out.push_back('=');
            out.push_back(kHex[byte >> 4]);
            out.push_back(kHex[byte & 0xF]);
            FColumn += 3;
        }
    }
    if (lineEnds) {
        out.append("\r\n");
        FColumn = 0;
    }
}

}  // namespace varnel
