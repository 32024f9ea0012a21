// The yEnc keyword lines and the integer conversion they use: any bytes
// either parse or throw the conversion error, nothing else.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "transcode/integer_text.h"
#include "transcode/yenc_keywords.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view line(reinterpret_cast<const char*>(data), size);
    try {
        varnel::TYHeader header;
        varnel::ParseHeader(line, header);
    } catch (const varnel::TConvertError&) {
    }
    try {
        varnel::TYPartHeader part;
        varnel::ParsePartHeader(line, part);
    } catch (const varnel::TConvertError&) {
    }
    try {
        varnel::TYTrailer trailer;
        varnel::ParseTrailer(line, trailer);
    } catch (const varnel::TConvertError&) {
    }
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
