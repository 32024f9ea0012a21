#include "conversation/stream_search.h"

#include <gtest/gtest.h>

#include <string>

namespace varnel {
namespace {

// Every cut of the stream finds the pattern's end at the same place.
struct TSearchCase {
    const char* Name;
    std::string Pattern;
    std::size_t StartMatched;
    std::string Stream;
    std::size_t End;  // just past the first match; npos for none
};

class StreamSearchCut : public testing::TestWithParam<TSearchCase> {};

TEST_P(StreamSearchCut, FindsTheSameEndWhereverTheStreamIsCut) {
    const TSearchCase& c = GetParam();
    for (std::size_t cut = 0; cut <= c.Stream.size(); ++cut) {
        TStreamSearch search(c.Pattern);
        search.Reset(c.StartMatched);
        std::size_t found = search.Find(TByteView(c.Stream).substr(0, cut));
        if (found == TStreamSearch::npos) {
            found = search.Find(TByteView(c.Stream).substr(cut));
            if (found != TStreamSearch::npos) found += cut;
        }
        EXPECT_EQ(found, c.End) << "cut at " << cut;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StreamSearchCut,
    testing::Values(TSearchCase{"DotLine", "\r\n.\r\n", 2, "abc\r\n..\r\n.x\r\n.\r\nrest", 16},
                    TSearchCase{"DotLineFirst", "\r\n.\r\n", 2, ".\r\nrest", 3},
                    TSearchCase{"NotAtLineStart", "\r\n.\r\n", 0, ".\r\nab\r\n.\r\n", 10},
                    TSearchCase{"RestartInsideAMatch", "\r\n.\r\n", 2, "a\r\n.\r\r\n.\r\n", 10},
                    TSearchCase{"EmptyLine", "\r\n\r\n", 2, "Subject: x\r\n\r\r\n\r\nbody", 17},
                    TSearchCase{"EmptyLineFirst", "\r\n\r\n", 2, "\r\nbody", 2},
                    TSearchCase{"None", "\r\n.\r\n", 2, "a\r\n.. \r\n.x", TStreamSearch::npos},
                    TSearchCase{"LineEnd", "\r\n", 0, "\r\r\rx\r\n", 6}),
    [](const testing::TestParamInfo<TSearchCase>& param) { return std::string(param.param.Name); });

// Long enough for every vector width: the pattern at each offset, behind
// decoys that share its sifting bytes ("\n." not after "\r", ".\r" not
// before "\n"), found where a plain search finds it, whole or cut.
TEST(StreamSearch, FindsThePatternAtEveryOffsetOfALongStream) {
    const std::string pattern = "\r\n.\r\n";
    for (std::size_t offset = 0; offset < 200; ++offset) {
        std::string stream(300, 'a');
        for (std::size_t decoy = 7; decoy + 3 < offset; decoy += 29) stream.replace(decoy, 3, "\n.\r");
        stream.replace(offset, pattern.size(), pattern);
        const std::size_t expected = stream.find(pattern) + pattern.size();
        for (const std::size_t cut : {std::size_t{0}, offset / 2, offset + 2, std::size_t{299}}) {
            TStreamSearch search(pattern);
            std::size_t found = search.Find(TByteView(stream).substr(0, cut));
            if (found == TStreamSearch::npos) {
                found = search.Find(TByteView(stream).substr(cut));
                if (found != TStreamSearch::npos) found += cut;
            }
            ASSERT_EQ(found, expected) << "offset " << offset << ", cut at " << cut;
        }
    }
}

}  // namespace
}  // namespace varnel
