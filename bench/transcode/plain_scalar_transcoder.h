#pragma once

#include <string>
#include <string_view>

namespace varnel::bench {

// The straightforward way to turn yEnc data lines into UU lines: one byte at
// a time in, one group of three at a time out. Kept only as the yardstick the
// real transcoder is measured against in the same run; it skips keyword lines
// and writes no begin or closing lines.
class TPlainScalarTranscoder {
public:
    TPlainScalarTranscoder();
    void TranscodeLine(std::string_view line, std::string& out);

private:
    std::string FBuffer;
};

}  // namespace varnel::bench
