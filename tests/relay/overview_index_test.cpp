// The overview index: Message-IDs by group and number as listings gave them,
// in a table that never grows, the oldest giving way.

#include "relay/overview_index.h"

#include <gtest/gtest.h>

#include <string>

namespace varnel {
namespace {

std::string Line(std::size_t number, const std::string& id) {
    return std::to_string(number) + "\tsubject\tfrom\tdate\t" + id + "\t\t100\t3";
}

TEST(OverviewIndex, GivesTheMessageIdOfANumberInItsGroupOnly) {
    TOverviewIndex index;
    index.RememberOverviewLine(Line(3000, "<a@b>"), "alt.binaries.x");
    TByteString id;
    EXPECT_TRUE(index.Recall("alt.binaries.x", "3000", id));
    EXPECT_EQ(id, "<a@b>");
    EXPECT_FALSE(index.Recall("alt.binaries.y", "3000", id));
    EXPECT_TRUE(id.empty());
    EXPECT_FALSE(index.Recall("alt.binaries.x", "3001", id));
}

// What is no Message-ID, or has no number or group, is not kept: the fill
// server would be asked by something that is not one.
TEST(OverviewIndex, KeepsOnlyWhatNamesAnArticle) {
    TOverviewIndex index;
    const std::string longest = "<" + std::string(TOverviewIndex::kIdKeep - 3, 'x') + "@>";
    const std::string tooLong = "<" + std::string(TOverviewIndex::kIdKeep - 2, 'x') + "@>";
    index.RememberOverviewLine(Line(1, longest), "g");
    index.RememberOverviewLine(Line(2, tooLong), "g");
    index.RememberOverviewLine(Line(3, "no-brackets@b"), "g");
    index.RememberOverviewLine("4\tsubject only", "g");
    index.RememberOverviewLine(Line(0, "<zero@b>"), "g");
    index.RememberOverviewLine(Line(5, "<a@b>"), "");
    TByteString id;
    EXPECT_TRUE(index.Recall("g", "1", id));
    EXPECT_EQ(id, longest);
    for (const char* number : {"2", "3", "4", "0"}) EXPECT_FALSE(index.Recall("g", number, id)) << number;
    EXPECT_FALSE(index.Recall("", "5", id));
}

// Twice as many numbers as entries: the newest are all there, most of the
// oldest have made room, and a listing given again brings its entry back.
TEST(OverviewIndex, TheOldestMakeRoomAtTheBound) {
    TOverviewIndex index;
    constexpr std::size_t kCount = 2 * TOverviewIndex::kEntries;
    for (std::size_t number = 1; number <= kCount; ++number)
        index.RememberOverviewLine(Line(number, "<" + std::to_string(number) + "@b>"), "g");
    TByteString id;
    std::size_t oldKept = 0;
    std::size_t newKept = 0;
    for (std::size_t number = 1; number <= kCount; ++number) {
        if (!index.Recall("g", std::to_string(number), id)) continue;
        EXPECT_EQ(id, "<" + std::to_string(number) + "@b>");
        (number <= kCount / 2 ? oldKept : newKept) += 1;
    }
    EXPECT_LE(oldKept + newKept, TOverviewIndex::kEntries);
    EXPECT_GT(newKept, TOverviewIndex::kEntries * 3 / 4);
    EXPECT_LT(oldKept, TOverviewIndex::kEntries / 4);
    index.RememberOverviewLine(Line(1, "<1@b>"), "g");
    EXPECT_TRUE(index.Recall("g", "1", id));
}

}  // namespace
}  // namespace varnel
