// LoadSettings: what it reads, in which order, what it leaves unread when
// asked, and where a bad value stops it.

#include <gtest/gtest.h>

#include "settings/settings_operations.h"
#include "settings/settings_values.h"
#include "settings_fixture.h"

namespace varnel::test {
namespace {

using LoadSettingsTest = SettingsFolder;

// A load that must succeed; its values.
TStoredSettings LoadCleanly() {
    TLoadedSettings loaded = LoadSettings();
    EXPECT_EQ(loaded.StoreProblem, "");
    EXPECT_EQ(loaded.ReadError, "");
    return loaded.Values;
}

TEST_F(LoadSettingsTest, FreshUserGetsDefaultsAndAnEmptyKey) {
    const TStoredSettings settings = LoadCleanly();
    EXPECT_EQ(settings.Options, TOptionSet());
    EXPECT_EQ(settings.RemotePort, 119);
    EXPECT_EQ(settings.LocalPort, 1119);  // a port a normal user may listen on
    EXPECT_TRUE(settings.Addresses.empty());
    EXPECT_EQ(settings.AddressText, "");
    EXPECT_FALSE(settings.UseTls);
    EXPECT_EQ(settings.TlsCaFile, "");
    EXPECT_TRUE(settings.TrustedCertificates.empty());
    TSettingsKey key;
    EXPECT_TRUE(key.OpenKey(kVarnelKeyPath, false));
}

TEST_F(LoadSettingsTest, ReadsEveryOptionItsValueNames) {
    for (const TOptionInfo& info : kOptionTable) StoreInteger(info.ValueName, info.Default ? 0 : 1);
    const TStoredSettings settings = LoadCleanly();
    for (const TOptionInfo& info : kOptionTable)
        EXPECT_EQ(settings.Options[info.Option], !info.Default) << info.ValueName;
}

struct EarlyStopCase {
    const char* Title;
    std::string ShowHints;  // stored as a string
    std::string Message;
};

// The case's title, not a dump of its bytes, in test names and failures.
void PrintTo(const EarlyStopCase& c, std::ostream* out) {
    *out << c.Title;
}

class LoadStopsAtBadValue : public SettingsFolder, public ::testing::WithParamInterface<EarlyStopCase> {};

TEST_P(LoadStopsAtBadValue, KeepsWhatCameBeforeAndDefaultsAfter) {
    StoreInteger("Stay On Top", 1);
    StoreString("Show Hints", GetParam().ShowHints);
    StoreInteger("Auto Start", 1);
    StoreInteger("Decode", 0);
    StoreInteger("Remote Port", 563);
    StoreInteger("Show Lights", 0);
    StoreInteger("Addresses Saved", 1);
    StoreString("Address0", "news.example.net");
    const TLoadedSettings loaded = LoadSettings();
    EXPECT_EQ(loaded.ReadError, GetParam().Message);
    const TStoredSettings& settings = loaded.Values;
    EXPECT_TRUE(settings.Options[TOption::StayOnTop]);
    EXPECT_TRUE(settings.Options[TOption::ShowHints]);  // its default
    EXPECT_FALSE(settings.Options[TOption::AutoStart]);
    EXPECT_TRUE(settings.Options[TOption::Decode]);
    EXPECT_TRUE(settings.Options[TOption::ShowLights]);
    EXPECT_EQ(settings.RemotePort, 119);
    EXPECT_TRUE(settings.Addresses.empty());
    // The key was closed on the way out: a writer gets in at once.
    TSettingsKey key;
    ASSERT_TRUE(key.OpenKey(kVarnelKeyPath, false));
    EXPECT_NO_THROW(key.WriteBool("Show Hints", true));
}

const EarlyStopCase kEarlyStopCases[] = {
    {"ShortString", "on", "Invalid data type for 'Show Hints'"},
    {"LongString", "true", "Failed to get data for 'Show Hints'"},
};

INSTANTIATE_TEST_SUITE_P(Cases, LoadStopsAtBadValue, ::testing::ValuesIn(kEarlyStopCases),
                         [](const auto& testParam) { return std::string(testParam.param.Title); });

struct SkipCase {
    const char* Title;
    TLoadSkips Skip;
    int RemotePort;
    int LocalPort;
};

// The case's title, not a dump of its bytes, in test names and failures.
void PrintTo(const SkipCase& c, std::ostream* out) {
    *out << c.Title;
}

class LoadWithSkips : public SettingsFolder, public ::testing::WithParamInterface<SkipCase> {};

// A skipped port keeps its default, whatever is stored; the rest loads.
TEST_P(LoadWithSkips, SkippedPortsStayUnread) {
    StoreInteger("Remote Port", 563);
    StoreInteger("Varnel Port", 2119);  // not the default, so a skip shows
    StoreInteger("Addresses Saved", 1);
    StoreString("Address0", "first.example.net");
    TLoadedSettings loaded = LoadSettings(GetParam().Skip);
    EXPECT_EQ(loaded.ReadError, "");
    EXPECT_EQ(loaded.Values.RemotePort, GetParam().RemotePort);
    EXPECT_EQ(loaded.Values.LocalPort, GetParam().LocalPort);
    EXPECT_EQ(loaded.Values.AddressText, "first.example.net");
}

const SkipCase kSkipCases[] = {
    {"None", {false, false}, 563, 2119},
    {"RemotePort", {true, false}, 119, 2119},
    {"LocalPort", {false, true}, 563, 1119},
    {"Both", {true, true}, 119, 1119},
};

INSTANTIATE_TEST_SUITE_P(Cases, LoadWithSkips, ::testing::ValuesIn(kSkipCases),
                         [](const auto& testParam) { return std::string(testParam.param.Title); });

TEST_F(LoadSettingsTest, SkippedPortsCannotStopTheLoad) {
    // Read, these would stop the load with an error.
    StoreString("Remote Port", "563");
    StoreString("Varnel Port", "1119");
    StoreInteger("Show Lights", 0);
    const TLoadedSettings loaded = LoadSettings({.RemotePort = true, .LocalPort = true});
    EXPECT_EQ(loaded.ReadError, "");
    EXPECT_FALSE(loaded.Values.Options[TOption::ShowLights]);
}

TEST_F(LoadSettingsTest, ABadPortStopsTheLoadBeforeTheLaterOptions) {
    StoreInteger("Decode", 0);
    StoreString("Remote Port", "563");
    StoreInteger("Show Lights", 0);
    const TLoadedSettings loaded = LoadSettings();
    EXPECT_EQ(loaded.ReadError, "Invalid data type for 'Remote Port'");
    EXPECT_FALSE(loaded.Values.Options[TOption::Decode]);
    EXPECT_TRUE(loaded.Values.Options[TOption::ShowLights]);
}

struct AddressCase {
    const char* Title;
    std::int32_t Saved;
    std::vector<int> Present;  // indexes stored as "Address<i>" = "host<i>"
    std::vector<TByteString> Loaded;
};

// The case's title, not a dump of its bytes, in test names and failures.
void PrintTo(const AddressCase& c, std::ostream* out) {
    *out << c.Title;
}

class LoadAddresses : public SettingsFolder, public ::testing::WithParamInterface<AddressCase> {};

TEST_P(LoadAddresses, CountBoundsTheEntriesAndGapsAreSkipped) {
    StoreInteger("Addresses Saved", GetParam().Saved);
    for (int i : GetParam().Present) StoreString(AddressValueName(i), "host" + std::to_string(i));
    const TStoredSettings settings = LoadCleanly();
    EXPECT_EQ(settings.Addresses, GetParam().Loaded);
    EXPECT_EQ(settings.AddressText, GetParam().Loaded.empty() ? "" : GetParam().Loaded.front());
}

std::vector<int> Indexes(int count) {
    std::vector<int> indexes(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) indexes[static_cast<std::size_t>(i)] = i;
    return indexes;
}

std::vector<TByteString> Hosts(int count) {
    std::vector<TByteString> hosts;
    hosts.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) hosts.push_back("host" + std::to_string(i));
    return hosts;
}

const AddressCase kAddressCases[] = {
    {"ThreeWithIndexOneMissing", 3, {0, 2}, {"host0", "host2"}},
    {"FifteenAllLoaded", 15, Indexes(15), Hosts(15)},
    {"CountBelowStaleEntries", 2, Indexes(5), Hosts(2)},
    {"ZeroReadsNothing", 0, Indexes(2), {}},
    {"NegativeReadsNothing", -1, Indexes(2), {}},
    {"CountWithoutEntries", 3, {}, {}},
    // A count of 2^31-1 once meant one lookup per index: hours of start-up.
    {"HugeCountReadsOnlyWhatIsStored", 0x7fffffff, {12, 2, 0}, {"host0", "host2", "host12"}},
};

INSTANTIATE_TEST_SUITE_P(Cases, LoadAddresses, ::testing::ValuesIn(kAddressCases),
                         [](const auto& testParam) { return std::string(testParam.param.Title); });

struct PortCase {
    const char* Title;
    std::int32_t Stored;
    int Loaded;
};

// The case's title, not a dump of its bytes, in test names and failures.
void PrintTo(const PortCase& c, std::ostream* out) {
    *out << c.Title;
}

class LoadPortClamping : public SettingsFolder, public ::testing::WithParamInterface<PortCase> {};

TEST_P(LoadPortClamping, StoredPortsLandIn1To65535) {
    StoreInteger("Remote Port", GetParam().Stored);
    StoreInteger("Varnel Port", GetParam().Stored);
    const TStoredSettings settings = LoadCleanly();
    EXPECT_EQ(settings.RemotePort, GetParam().Loaded);
    EXPECT_EQ(settings.LocalPort, GetParam().Loaded);
}

const PortCase kPortCases[] = {
    {"Zero", 0, 1},
    {"Negative", -5, 1},
    {"One", 1, 1},
    {"Inside", 563, 563},
    {"Highest", 65535, 65535},
    {"AboveRange", 65536, 65535},
    {"Largest", 2147483647, 65535},
};

INSTANTIATE_TEST_SUITE_P(Cases, LoadPortClamping, ::testing::ValuesIn(kPortCases),
                         [](const auto& testParam) { return std::string(testParam.param.Title); });

struct WindowCase {
    const char* Title;
    std::optional<bool> SaveWindowPos;
    bool Maximized;  // stored "Maximized"
    bool ExpectMaximized;
    int ExpectTop;
    int ExpectLeft;
};

// The case's title, not a dump of its bytes, in test names and failures.
void PrintTo(const WindowCase& c, std::ostream* out) {
    *out << c.Title;
}

class LoadWindowPosition : public SettingsFolder, public ::testing::WithParamInterface<WindowCase> {};

TEST_P(LoadWindowPosition, AppliesOnlyWhenKept) {
    if (GetParam().SaveWindowPos) StoreInteger("Save Window Pos", *GetParam().SaveWindowPos);
    StoreInteger("Maximized", GetParam().Maximized);
    StoreInteger("Top", 10);
    StoreInteger("Left", 20);
    const TStoredSettings settings = LoadCleanly();
    EXPECT_EQ(settings.Options[TOption::SaveWindowPos], GetParam().SaveWindowPos.value_or(false));
    EXPECT_EQ(settings.Maximized, GetParam().ExpectMaximized);
    EXPECT_EQ(settings.Top, GetParam().ExpectTop);
    EXPECT_EQ(settings.Left, GetParam().ExpectLeft);
}

const WindowCase kWindowCases[] = {
    {"OffWithMaximizedOn", false, true, false, kDefaultWindowTop, kDefaultWindowLeft},
    {"AbsentWithMaximizedOn", std::nullopt, true, false, kDefaultWindowTop, kDefaultWindowLeft},
    {"OnAndMaximized", true, true, true, 10, 20},
    {"OnNotMaximized", true, false, false, 10, 20},
};

INSTANTIATE_TEST_SUITE_P(Cases, LoadWindowPosition, ::testing::ValuesIn(kWindowCases),
                         [](const auto& testParam) { return std::string(testParam.param.Title); });

}  // namespace
}  // namespace varnel::test
