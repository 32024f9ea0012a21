#pragma once

// Which vector instructions the transcoder's inner loops may use. Read from
// the processor once; tests pass lower levels on purpose so that every
// fallback stays checked on a machine that would never pick it.

namespace varnel {

enum class TSimdLevel {
    Scalar,  // any processor
    Ssse3,   // 16-byte steps
    Avx2,    // 32-byte steps
    Avx512,  // 64-byte steps with byte compress (AVX-512 BW and VBMI2)
};

// The best level this processor supports. Cheap after the first call.
TSimdLevel BestSimdLevel();

// "Scalar", "SSSE3", "AVX2" or "AVX512", for benchmark and test reports.
const char* SimdLevelName(TSimdLevel level);

}  // namespace varnel
