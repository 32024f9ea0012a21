#pragma once

namespace varnel {

// What the reply transcoder does with a connection's replies.
struct TTranscodeOptions {
    bool Decode = true;    // yEnc blocks become UU; off, every byte passes as it came
    bool CheckCrc = true;  // each decoded block checked against its CRC and size
};

}  // namespace varnel
