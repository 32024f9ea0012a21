#include "transcode/yenc_keywords.h"

#include "base/integer_text.h"

namespace varnel {

void TYHeader::Reset() {
    *this = TYHeader{};
}
void TYPartHeader::Reset() {
    *this = TYPartHeader{};
}
void TYTrailer::Reset() {
    *this = TYTrailer{};
}

namespace {

bool IsBlankOrControl(char c) {
    return static_cast<unsigned char>(c) <= 0x20;
}

void Trim(TByteView& text) {
    while (!text.empty() && IsBlankOrControl(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsBlankOrControl(text.back())) text.remove_suffix(1);
}

// Calls fill(key, value) for each keyword of the line until a token without
// '='. fill returns false for a number it could not read; the first such
// keyword comes back as written, key, '=' and value.
template <typename Fill>
TByteView ForEachKeyword(TByteView line, Fill fill) {
    TByteView key;
    TByteView value;
    TByteView firstBad;
    while (ParseKeyword(line, key, value)) {
        if (!fill(key, value) && firstBad.empty())
            firstBad = TByteView(key.data(), key.size() + 1 + value.size());
    }
    return firstBad;
}

// A bad number leaves the field as it was: as if the keyword were absent.
bool ReadNumber(TByteView value, std::int64_t& field) {
    const auto number = TryYEncStrToInt(value);
    if (number) field = *number;
    return number.has_value();
}

bool StartsWord(TByteView line, std::size_t at) {
    return line[at - 1] == ' ' || line[at - 1] == '\t';
}

}  // namespace

bool ParseKeyword(TByteView& rest, TByteView& key, TByteView& value) {
    Trim(rest);
    // yEnc writes name= last so that a name may hold spaces: it takes the
    // rest of the line, any keyword after it included.
    if (rest.starts_with("name=")) {
        key = rest.substr(0, 4);
        value = rest.substr(5);
        rest = {};
        return true;
    }
    TByteView token = rest;
    if (const auto space = rest.find(' '); space != TByteView::npos) {
        token = rest.substr(0, space);
        rest.remove_prefix(space + 1);
    } else {
        rest = {};
    }
    const auto equals = token.find('=');
    if (equals == TByteView::npos) return false;
    key = token.substr(0, equals);
    value = token.substr(equals + 1);
    return true;
}

bool IsBeginLine(TByteView line) {
    constexpr TByteView kStart = "=ybegin";
    if (line.size() <= kStart.size() || !line.starts_with(kStart) || !StartsWord(line, kStart.size() + 1))
        return false;
    for (const TByteView keyword : {"line=", "size=", "part=", "total=", "name="}) {
        for (std::size_t at = line.find(keyword, kStart.size() + 1); at != TByteView::npos;
             at = line.find(keyword, at + 1)) {
            if (StartsWord(line, at)) return true;
        }
    }
    return false;
}

TByteView ParseHeader(TByteView line, TYHeader& header) {
    header.Reset();
    return ForEachKeyword(line, [&header](TByteView key, TByteView value) {
        if (key == "line") return ReadNumber(value, header.Line);
        if (key == "size") return ReadNumber(value, header.Size);
        if (key == "name") {
            header.Name.assign(value);
            return true;
        }
        if (key == "part") return ReadNumber(value, header.Part);
        if (key == "total") return ReadNumber(value, header.Total);
        return true;
    });
}

TByteView ParsePartHeader(TByteView line, TYPartHeader& partHeader) {
    partHeader.Reset();
    return ForEachKeyword(line, [&partHeader](TByteView key, TByteView value) {
        if (key == "begin") return ReadNumber(value, partHeader.PartBegin);
        if (key == "end") return ReadNumber(value, partHeader.PartEnd);
        return true;
    });
}

TByteView ParseTrailer(TByteView line, TYTrailer& trailer) {
    trailer.Reset();
    return ForEachKeyword(line, [&trailer](TByteView key, TByteView value) {
        if (key == "size") return ReadNumber(value, trailer.Size);
        if (key == "part") return ReadNumber(value, trailer.Part);
        if (key == "crc32")
            trailer.Crc32.assign(value);
        else if (key == "pcrc32")
            trailer.PCrc32.assign(value);
        return true;
    });
}

}  // namespace varnel
