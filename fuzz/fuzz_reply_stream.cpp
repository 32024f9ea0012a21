// The streaming reply core: the server's bytes cut into random pieces must
// give exactly what the same bytes fed whole give.
//
// Input: byte 0 picks the flags and a small line hold limit (so the long-line
// handling runs on short inputs), byte 1 seeds the cuts, the rest is the reply.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "transcode/integer_text.h"
#include "transcode/reply_transcoder.h"
#include "transcode/transcode_indicator.h"

namespace {

struct TRun {
    std::string Out;
    bool Threw = false;
};

TRun Transcode(const std::string& reply, varnel::TIndicatorFlags flags, std::size_t holdLimit,
               unsigned cutSeed) {
    varnel::TNullTranscodeIndicator indicator;
    varnel::TReplyTranscoder transcoder(indicator, holdLimit);
    transcoder.SetFlags(flags);
    TRun run;
    std::size_t at = 0;
    unsigned state = cutSeed | 1u;
    try {
        while (at < reply.size()) {
            std::size_t piece = reply.size() - at;
            if (cutSeed != 0) {
                state = state * 1103515245u + 12345u;
                piece = std::min<std::size_t>(piece, 1 + (state >> 16) % 97);
            }
            transcoder.Feed(std::string_view(reply).substr(at, piece), run.Out);
            at += piece;
        }
    } catch (const varnel::TConvertError&) {
        // A bad number in a keyword line ends the reply wherever it is cut.
        run.Threw = true;
    }
    return run;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const std::uint8_t choice = data[0];
    const varnel::TIndicatorFlags flags{(choice & 1) != 0, (choice & 2) != 0, (choice & 4) != 0,
                                        (choice & 8) == 0};
    const std::size_t holdLimit =
        (choice & 0x10) ? 8 + (choice >> 5) * 9 : varnel::TReplyTranscoder::kLineHoldLimit;
    const std::string reply(reinterpret_cast<const char*>(data + 2), size - 2);
    const TRun whole = Transcode(reply, flags, holdLimit, 0);
    const TRun pieces = Transcode(reply, flags, holdLimit, data[1] + 1u);
    if (whole.Threw != pieces.Threw) std::abort();
    // Up to an error, what reached the newsreader is the same.
    if (!whole.Threw && whole.Out != pieces.Out) std::abort();
    return 0;
}
