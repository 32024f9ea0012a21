/*
 * Turns yEnc data lines into UU lines: each call decodes one line a byte at a time into FBuffer,
 * then writes every full UU line the buffer holds, and bytes too few for a line wait in FBuffer
 * for the next call.
 */
#include "plain_scalar_transcoder.h"

#include "transcode/uu_encoder.h"

namespace varnel::bench {

TPlainScalarTranscoder::TPlainScalarTranscoder() {
    FBuffer.reserve(1024);
}

void TPlainScalarTranscoder::TranscodeLine(std::string_view line, std::string& out) {
    if (line.empty() || line.starts_with("=y") || line == ".") return;
    for (std::size_t i = line.front() == '.' ? 1 : 0; i < line.size(); ++i) {
        auto c = static_cast<unsigned char>(line[i]);
        if (c == '=') {
            ++i;
            // An escape takes the next byte less 64, and the less 42 below then applies to it as
            // to any byte.
            c = static_cast<unsigned char>(i < line.size() ? line[i] - 64 : -64);
        }
        FBuffer.push_back(static_cast<char>(c - 42));
    }
    std::size_t done = 0;
    for (; FBuffer.size() - done >= kUULineBytes; done += kUULineBytes) {
        out.push_back(UUChar(static_cast<int>(kUULineBytes)));
        for (std::size_t j = done; j < done + kUULineBytes; j += 3) {
            UUEncodeTriple(static_cast<unsigned char>(FBuffer[j]), static_cast<unsigned char>(FBuffer[j + 1]),
                           static_cast<unsigned char>(FBuffer[j + 2]), out);
        }
        out.append("\r\n");
    }
    FBuffer.erase(0, done);
}

}  // namespace varnel::bench
