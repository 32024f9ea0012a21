#pragma once

namespace varnel {

// What the reply transcoder does with a connection's replies, and which of
// its findings it tells the indicator.
struct TTranscodeOptions {
    bool Decode = true;          // yEnc blocks become UU; off, every byte passes as it came
    bool CheckCrc = true;        // each decoded block checked against its CRC and size
    bool ReportName = true;      // a block's name told to the indicator
    bool ReportProgress = true;  // a block's decoded count told to the indicator
};

}  // namespace varnel
