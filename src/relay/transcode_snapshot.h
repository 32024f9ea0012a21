#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "transcode/transcode_options.h"

namespace varnel {

// The transcode options every connection follows, as one snapshot whose
// version grows with each change. The service stores; each relay compares
// the version once per pass and reads the options only when it has grown,
// so a change reaches a live connection at the top of its next pass, and a
// relay made while the options change cannot miss it.
class TTranscodeSnapshot {
public:
    struct TVersioned {
        std::uint64_t Version = 0;
        TTranscodeOptions Options;
    };

    // Any thread.
    void Store(const TTranscodeOptions& options) {
        std::lock_guard lock(FLock);
        FOptions = options;
        FVersion.store(FVersion.load(std::memory_order_relaxed) + 1, std::memory_order_release);
    }
    // Any thread: one atomic load, for the relay's every pass.
    std::uint64_t Version() const { return FVersion.load(std::memory_order_acquire); }
    // Any thread: the options and the version they are, read together.
    TVersioned Load() const {
        std::lock_guard lock(FLock);
        return {FVersion.load(std::memory_order_relaxed), FOptions};
    }

private:
    mutable std::mutex FLock;
    TTranscodeOptions FOptions;
    std::atomic<std::uint64_t> FVersion{0};
};

}  // namespace varnel
