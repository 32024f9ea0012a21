#include "transcode/yenc_decode.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <tuple>

#include "param_names.h"
#include "simd_levels.h"

namespace varnel {
namespace {

// The decoding rule one byte at a time, to hold the block-wise decoders to.
std::string ReferenceDecode(const std::string& line) {
    std::string out;
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '=') {
            const auto next = i + 1 < line.size() ? static_cast<unsigned char>(line[++i]) : 0u;
            out.push_back(static_cast<char>(next - 106));
        } else {
            out.push_back(static_cast<char>(static_cast<unsigned char>(line[i]) - 42));
        }
    }
    return out;
}

// Decodes into room of exactly the line's length, so that ASan sees any
// store beyond it.
std::string Decode(TSimdLevel level, const std::string& line) {
    auto room = std::make_unique<unsigned char[]>(line.size());
    const auto* src = reinterpret_cast<const unsigned char*>(line.data());
    const std::size_t size = YEncDecode(level, src, src + line.size(), room.get());
    return {reinterpret_cast<const char*>(room.get()), size};
}

class YEncDecodeTest : public ::testing::TestWithParam<std::tuple<TSimdLevel, std::string>> {};

TEST_P(YEncDecodeTest, MatchesTheByteRule) {
    const auto& [level, line] = GetParam();
    EXPECT_EQ(Decode(level, line), ReferenceDecode(line));
}

// Escapes at and across the edges of the 8-, 16- and 32-byte blocks, at line
// end, and runs of '=' (an escaped '=' is data, not an escape).
INSTANTIATE_TEST_SUITE_P(
    BlockEdges, YEncDecodeTest,
    ::testing::Combine(::testing::ValuesIn(test::SupportedSimdLevels()),
                       ::testing::Values("", "=", "klm", std::string(15, '*') + "=",
                                         std::string(16, '*') + "=", std::string(15, '*') + "=}*",
                                         std::string(14, '*') + "=}=@" + std::string(20, '*'),
                                         std::string(7, '*') + "=}" + std::string(30, '*'),
                                         std::string(31, '*') + "=",
                                         std::string(31, '*') + "==" + std::string(31, '*'),
                                         std::string(31, '*') + "=}" + std::string(31, '*'),
                                         std::string(40, '*') + "===" + std::string(40, '*'),
                                         "=@=@=@=@=@=@=@=@=@=@=@=@=@=@=@=@=@", "====================")),
    [](const auto& named) { return test::ParamName(SimdLevelName(std::get<0>(named.param)), named.index); });

class YEncDecodeRandomTest : public ::testing::TestWithParam<TSimdLevel> {};

// Escapes as dense as in real posts (no "==") and far denser (many "=="),
// at every length up to a few blocks.
TEST_P(YEncDecodeRandomTest, MatchesTheByteRuleAtEveryLength) {
    std::mt19937 random(11);
    for (unsigned escapeOdds : {4u, 40u}) {
        for (std::size_t length = 0; length < 140; ++length) {
            for (int round = 0; round < 20; ++round) {
                std::string line(length, '\0');
                for (auto& b : line) {
                    b = static_cast<char>(random());
                    if (escapeOdds != 4 && b == '=') b = '*';
                    if (random() % escapeOdds == 0) b = '=';
                }
                if (escapeOdds != 4) {
                    for (std::size_t i = 1; i < line.size(); ++i) {
                        if (line[i - 1] == '=' && line[i] == '=') line[i] = '}';
                    }
                }
                ASSERT_EQ(Decode(GetParam(), line), ReferenceDecode(line))
                    << "length " << length << ", one in " << escapeOdds;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Levels, YEncDecodeRandomTest, ::testing::ValuesIn(test::SupportedSimdLevels()),
                         test::SimdLevelParamName);

}  // namespace
}  // namespace varnel
