#include "transcode/yenc_keywords.h"

#include "transcode/integer_text.h"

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

// Calls fill(key, value) for each keyword of the line until a token without '='.
template <typename Fill>
void ForEachKeyword(TByteView line, Fill fill) {
    TByteView key;
    TByteView value;
    while (ParseKeyword(line, key, value)) fill(key, value);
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

void ParseHeader(TByteView line, TYHeader& header) {
    header.Reset();
    ForEachKeyword(line, [&header](TByteView key, TByteView value) {
        if (key == "line")
            header.Line = YEncStrToInt(value);
        else if (key == "size")
            header.Size = YEncStrToInt(value);
        else if (key == "name")
            header.Name.assign(value);
        else if (key == "part")
            header.Part = YEncStrToInt(value);
        else if (key == "total")
            header.Total = YEncStrToInt(value);
    });
}

void ParsePartHeader(TByteView line, TYPartHeader& partHeader) {
    partHeader.Reset();
    ForEachKeyword(line, [&partHeader](TByteView key, TByteView value) {
        if (key == "begin")
            partHeader.PartBegin = YEncStrToInt(value);
        else if (key == "end")
            partHeader.PartEnd = YEncStrToInt(value);
    });
}

void ParseTrailer(TByteView line, TYTrailer& trailer) {
    trailer.Reset();
    ForEachKeyword(line, [&trailer](TByteView key, TByteView value) {
        if (key == "size")
            trailer.Size = YEncStrToInt(value);
        else if (key == "part")
            trailer.Part = YEncStrToInt(value);
        else if (key == "crc32")
            trailer.Crc32.assign(value);
        else if (key == "pcrc32")
            trailer.PCrc32.assign(value);
    });
}

}  // namespace varnel
