#include "yenc_decode.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace varnel {
namespace {

// The decoding rule one byte at a time, to hold the block-wise decoder to.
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

std::string Decode(const std::string& line) {
    std::string out(line.size(), '\0');
    const auto* src = reinterpret_cast<const unsigned char*>(line.data());
    out.resize(YEncDecode(src, src + line.size(), reinterpret_cast<unsigned char*>(out.data())));
    return out;
}

class YEncDecodeTest : public ::testing::TestWithParam<std::string> {};

TEST_P(YEncDecodeTest, MatchesTheByteRule) { EXPECT_EQ(Decode(GetParam()), ReferenceDecode(GetParam())); }

// Escapes at and across the edges of the 16-byte blocks, and at line end.
INSTANTIATE_TEST_SUITE_P(
    BlockEdges, YEncDecodeTest,
    ::testing::Values("", "=", "klm", std::string(15, '*') + "=", std::string(16, '*') + "=",
                      std::string(15, '*') + "=}*", std::string(14, '*') + "=}=@" + std::string(20, '*'),
                      std::string(31, '*') + "=", "=@=@=@=@=@=@=@=@=@=@=@=@=@=@=@=@=@", "===================="));

TEST(YEncDecodeRandomTest, DenseEscapesAtEveryLength) {
    std::mt19937 random(11);
    for (std::size_t length = 0; length < 80; ++length) {
        for (int round = 0; round < 20; ++round) {
            std::string line(length, '\0');
            // One byte in four an '=', the rest any byte.
            for (auto& b : line) b = random() % 4 == 0 ? '=' : static_cast<char>(random());
            ASSERT_EQ(Decode(line), ReferenceDecode(line)) << "length " << length;
        }
    }
}

}  // namespace
}  // namespace varnel
