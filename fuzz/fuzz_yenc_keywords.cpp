// The yEnc keyword lines and the integer conversion they use: the parses
// take any bytes without throwing, and name a bad keyword only by a piece of
// the line that holds its '='; the conversions parse or throw the conversion
// error, nothing else.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "base/integer_text.h"
#include "transcode/yenc_keywords.h"

namespace {

void CheckBadKeyword(std::string_view line, std::string_view bad) {
    if (bad.empty()) return;
    if (bad.data() < line.data() || bad.data() + bad.size() > line.data() + line.size()) std::abort();
    if (bad.find('=') == std::string_view::npos) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view line(reinterpret_cast<const char*>(data), size);
    varnel::TYHeader header;
    CheckBadKeyword(line, varnel::ParseHeader(line, header));
    varnel::TYPartHeader part;
    CheckBadKeyword(line, varnel::ParsePartHeader(line, part));
    varnel::TYTrailer trailer;
    CheckBadKeyword(line, varnel::ParseTrailer(line, trailer));
    (void)varnel::IsBeginLine(line);
    try {
        (void)varnel::StrToInt32(line);
    } catch (const varnel::TConvertError&) {
    }
    try {
        (void)varnel::YEncStrToInt(line);
    } catch (const varnel::TConvertError&) {
    }
    return 0;
}
