/*
 * Picks the widest vector level the processor reports and keeps it after the first call. AVX-512
 * needs both BW and VBMI2, and builds for any architecture other than x86-64 always get Scalar.
 */
#include "base/simd_level.h"

namespace varnel {

namespace {

TSimdLevel DetectSimdLevel() {
#if defined(__x86_64__)
    // Also runs during static initialisation, before the runtime has read
    // the CPU model by itself.
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vbmi2"))
        return TSimdLevel::Avx512;
    if (__builtin_cpu_supports("avx2")) return TSimdLevel::Avx2;
    if (__builtin_cpu_supports("ssse3")) return TSimdLevel::Ssse3;
#endif
    return TSimdLevel::Scalar;
}

}  // namespace

TSimdLevel BestSimdLevel() {
    // A function-local static, so detection runs once, and concurrent first calls still initialise
    // it only once.
    static const TSimdLevel kLevel = DetectSimdLevel();
    return kLevel;
}

const char* SimdLevelName(TSimdLevel level) {
    switch (level) {
        case TSimdLevel::Scalar:
            return "Scalar";
        case TSimdLevel::Ssse3:
            return "SSSE3";
        case TSimdLevel::Avx2:
            return "AVX2";
        case TSimdLevel::Avx512:
            return "AVX512";
    }
    return "unknown";
}

}  // namespace varnel
