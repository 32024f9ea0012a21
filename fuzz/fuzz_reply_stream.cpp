// The streaming reply core: the server's bytes cut into random pieces must
// give exactly what the same bytes fed whole give. Nothing the server sends
// may throw: a bad number in a keyword line is ordinary input, and an
// exception would end the newsreader's connection.
//
// Input: byte 0 picks the options and a small line hold limit (so the long-line
// handling runs on short inputs), byte 1 seeds the cuts, the rest is the reply.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "transcode/reply_transcoder.h"
#include "transcode/transcode_indicator.h"

namespace {

// The text and the block reports, bad values included, in order.
class TReportText final : public varnel::TTranscodeIndicator {
public:
    void ShowIndicatorName(const varnel::TByteString&) override {}
    void ClearIndicatorName() override {}
    void UpdateIndicatorProgress(std::int64_t, std::int64_t) override {}
    void ResetIndicatorProgress() override {}
    void ShowBlockCheck(const varnel::TBlockCheck& check) override {
        Text.append(varnel::BlockResultText(check)).push_back('\n');
    }
    std::string Text;
};

std::string Transcode(const std::string& reply, varnel::TTranscodeOptions options, std::size_t holdLimit,
                      unsigned cutSeed) {
    TReportText reports;
    varnel::TReplyTranscoder transcoder(reports, holdLimit);
    transcoder.SetOptions(options);
    std::string out;
    std::size_t at = 0;
    unsigned state = cutSeed | 1u;
    while (at < reply.size()) {
        std::size_t piece = reply.size() - at;
        if (cutSeed != 0) {
            state = state * 1103515245u + 12345u;
            piece = std::min<std::size_t>(piece, 1 + (state >> 16) % 97);
        }
        transcoder.Feed(std::string_view(reply).substr(at, piece), out);
        at += piece;
    }
    return out + '\0' + reports.Text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const std::uint8_t choice = data[0];
    const varnel::TTranscodeOptions options{.Decode = (choice & 8) == 0, .CheckCrc = (choice & 2) != 0};
    const std::size_t holdLimit =
        (choice & 0x10) ? 8 + (choice >> 5) * 9 : varnel::TReplyTranscoder::kLineHoldLimit;
    const std::string reply(reinterpret_cast<const char*>(data + 2), size - 2);
    if (Transcode(reply, options, holdLimit, 0) != Transcode(reply, options, holdLimit, data[1] + 1u))
        std::abort();
    return 0;
}
