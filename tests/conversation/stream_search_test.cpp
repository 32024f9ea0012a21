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

}  // namespace
}  // namespace varnel
