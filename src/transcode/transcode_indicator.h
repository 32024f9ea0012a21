#pragma once

#include <cstdint>

#include "base/byte_string.h"
#include "transcode/block_check.h"

namespace varnel {

// What the reply transcoder tells the connection's reporter while it
// decodes: names and progress always (whether a row shows them is the GUI
// side's business), a finished block only while Check CRC was set when the
// block began (a bad value in a keyword line is reported whatever the
// option). The text it returns never depends on these calls.
class TTranscodeIndicator {
public:
    virtual ~TTranscodeIndicator() = default;

    virtual void ShowIndicatorName(const TByteString& displayName) = 0;
    virtual void ClearIndicatorName() = 0;
    // Leaves the bar as it is when expectedSize <= 0.
    virtual void UpdateIndicatorProgress(std::int64_t decodedCount, std::int64_t expectedSize) = 0;
    virtual void ResetIndicatorProgress() = 0;
    // A block has ended ("=yend", or the article's end without it), or one
    // of its keyword lines held a bad value (TBlockResult::BadValue).
    virtual void ShowBlockCheck(const TBlockCheck& check) = 0;
};

// Shows nothing: for tests, benchmarks and connections without a row.
class TNullTranscodeIndicator final : public TTranscodeIndicator {
public:
    void ShowIndicatorName(const TByteString&) override {}
    void ClearIndicatorName() override {}
    void UpdateIndicatorProgress(std::int64_t, std::int64_t) override {}
    void ResetIndicatorProgress() override {}
    void ShowBlockCheck(const TBlockCheck&) override {}
};

}  // namespace varnel
