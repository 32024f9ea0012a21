#pragma once

// The vector levels this processor can run, for tests that hold every
// fallback to the same result as the level the transcoder picks.

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "base/simd_level.h"

namespace varnel {

inline void PrintTo(TSimdLevel level, std::ostream* os) {
    *os << SimdLevelName(level);
}

namespace test {

inline std::string SimdLevelParamName(const ::testing::TestParamInfo<TSimdLevel>& info) {
    return SimdLevelName(info.param);
}

inline std::vector<TSimdLevel> SupportedSimdLevels() {
    std::vector<TSimdLevel> levels;
    for (TSimdLevel level : {TSimdLevel::Scalar, TSimdLevel::Ssse3, TSimdLevel::Avx2, TSimdLevel::Avx512}) {
        if (level <= BestSimdLevel()) levels.push_back(level);
    }
    return levels;
}

}  // namespace test
}  // namespace varnel
