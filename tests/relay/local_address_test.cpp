// Which address the window and the console name when listening on every
// interface: where other machines reach Varnel, never a loopback one while
// there is another.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "relay/local_address.h"

namespace varnel::test {
namespace {

struct TPickCase {
    const char* Name;
    std::vector<TInterfaceAddress> Addresses;
    std::string Expected;
};

class PickLocalAddressTest : public ::testing::TestWithParam<TPickCase> {};

TEST_P(PickLocalAddressTest, NamesWhereOtherMachinesReachIt) {
    EXPECT_EQ(PickLocalAddress(GetParam().Addresses), GetParam().Expected);
}

INSTANTIATE_TEST_SUITE_P(
    Interfaces, PickLocalAddressTest,
    ::testing::Values(
        TPickCase{"LoopbackListedFirstIsPassedBy", {{"127.0.0.1", true}, {"192.0.2.7", false}}, "192.0.2.7"},
        TPickCase{"FirstOfSeveralNetworks",
                  {{"127.0.0.1", true}, {"10.1.2.3", false}, {"192.0.2.7", false}},
                  "10.1.2.3"},
        TPickCase{"DebiansHostLoopbackIsStillLoopback",
                  {{"127.0.1.1", true}, {"198.51.100.4", false}},
                  "198.51.100.4"},
        TPickCase{
            "OnlyLoopbackGivesTheFirstLoopback", {{"127.0.0.1", true}, {"127.0.1.1", true}}, "127.0.0.1"},
        TPickCase{"NoInterfaceGivesNothing", {}, ""}),
    [](const ::testing::TestParamInfo<TPickCase>& testParam) { return std::string(testParam.param.Name); });

// This machine has at least its loopback interface up.
TEST(LookupLocalAddress, GivesADottedAddressOfThisMachine) {
    const std::string address = LookupLocalAddress();
    EXPECT_FALSE(address.empty());
    EXPECT_NE(address, "0.0.0.0");
    EXPECT_EQ(address.find_first_not_of("0123456789."), std::string::npos) << address;
}

}  // namespace
}  // namespace varnel::test
