// LoadSettings: what it reads, in which order, what the command line wins,
// and where a bad value stops it.

#include <gtest/gtest.h>

#include "plain_settings.h"
#include "settings_fixture.h"
#include "settings_operations.h"
#include "settings_values.h"

namespace varnel::test {
namespace {

using LoadSettingsTest = SettingsFolder;

TCommandLineOverrides Given(const char* address, int remotePort, int localPort) {
    TCommandLineOverrides overrides;
    overrides.CmdLineAddress = address;
    overrides.CmdLineRemotePort = remotePort;
    overrides.CmdLineLocalPort = localPort;
    return overrides;
}

TEST_F(LoadSettingsTest, FreshUserGetsDefaultsAndAnEmptyKey) {
    TPlainSettings settings;
    EXPECT_EQ(LoadSettings(settings, {}), "");
    const TPlainSettings defaults;
    EXPECT_EQ(settings.Options, defaults.Options);
    EXPECT_EQ(settings.RemotePort, 119);
    EXPECT_EQ(settings.LocalPort, 119);
    EXPECT_TRUE(settings.Addresses.empty());
    EXPECT_EQ(settings.AddressText, "");
    TSettingsKey key;
    EXPECT_TRUE(key.OpenKey(kVarnelKeyPath, false));
}

TEST_F(LoadSettingsTest, ReadsEveryOptionItsValueNames) {
    for (TOption option : kStoredOptions)
        StoreInteger(OptionValueName(option), OptionDefault(option) ? 0 : 1);
    TPlainSettings settings;
    EXPECT_EQ(LoadSettings(settings, {}), "");
    for (TOption option : kStoredOptions)
        EXPECT_EQ(settings.Option(option), !OptionDefault(option)) << OptionValueName(option);
}

struct EarlyStopCase {
    const char* Title;
    std::string ShowHints;  // stored as a string
    std::string Message;
};

class LoadStopsAtBadValue : public SettingsFolder,
                            public ::testing::WithParamInterface<EarlyStopCase> {};

TEST_P(LoadStopsAtBadValue, KeepsWhatCameBeforeAndDefaultsAfter) {
    StoreInteger("Stay On Top", 1);
    StoreString("Show Hints", GetParam().ShowHints);
    StoreInteger("Auto Start", 1);
    StoreInteger("Decode", 0);
    StoreInteger("Remote Port", 563);
    StoreInteger("Show Lights", 0);
    StoreInteger("Addresses Saved", 1);
    StoreString("Address0", "news.example.net");
    TPlainSettings settings;
    try {
        (void)LoadSettings(settings, {});
        FAIL() << "the load went past a string \"Show Hints\"";
    } catch (const TSettingsError& error) {
        EXPECT_EQ(error.what(), GetParam().Message);
    }
    EXPECT_TRUE(settings.Option(TOption::StayOnTop));
    EXPECT_TRUE(settings.Option(TOption::ShowHints));  // its default
    EXPECT_FALSE(settings.Option(TOption::AutoStart));
    EXPECT_TRUE(settings.Option(TOption::Decode));
    EXPECT_TRUE(settings.Option(TOption::ShowLights));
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
                         [](const auto& info) { return std::string(info.param.Title); });

struct OverrideCase {
    const char* Title;
    TCommandLineOverrides Overrides;
    int RemotePort;
    int LocalPort;
    std::string AddressText;
};

class LoadWithOverrides : public SettingsFolder,
                          public ::testing::WithParamInterface<OverrideCase> {};

TEST_P(LoadWithOverrides, CommandLineWinsOverStoredFields) {
    StoreInteger("Remote Port", 563);
    StoreInteger("Varnel Port", 1119);
    StoreInteger("Addresses Saved", 2);
    StoreString("Address0", "first.example.net");
    StoreString("Address1", "second.example.net");
    TPlainSettings settings;
    EXPECT_EQ(LoadSettings(settings, GetParam().Overrides), "");
    EXPECT_EQ(settings.RemotePort, GetParam().RemotePort);
    EXPECT_EQ(settings.LocalPort, GetParam().LocalPort);
    EXPECT_EQ(settings.AddressText, GetParam().AddressText);
    // The list is the stored one whatever the command line says.
    EXPECT_EQ(settings.Addresses,
              (std::vector<TByteString>{"first.example.net", "second.example.net"}));
}

const OverrideCase kOverrideCases[] = {
    {"None", Given("", -1, -1), 563, 1119, "first.example.net"},
    {"RemotePort", Given("", 2119, -1), 2119, 1119, "first.example.net"},
    {"LocalPort", Given("", -1, 3119), 563, 3119, "first.example.net"},
    {"Address", Given("cmd.example.net", -1, -1), 563, 1119, "cmd.example.net"},
    {"All", Given("cmd.example.net", 2119, 3119), 2119, 3119, "cmd.example.net"},
};

INSTANTIATE_TEST_SUITE_P(Cases, LoadWithOverrides, ::testing::ValuesIn(kOverrideCases),
                         [](const auto& info) { return std::string(info.param.Title); });

TEST_F(LoadSettingsTest, PortOverrideLeavesTheStoredPortUnread) {
    // Read, this would stop the load with an error.
    StoreString("Remote Port", "563");
    StoreString("Varnel Port", "1119");
    StoreInteger("Decode", 0);
    TPlainSettings settings;
    EXPECT_EQ(LoadSettings(settings, Given("", 2119, 3119)), "");
    EXPECT_EQ(settings.RemotePort, 2119);
    EXPECT_EQ(settings.LocalPort, 3119);
    EXPECT_FALSE(settings.Option(TOption::Decode));
}

TEST_F(LoadSettingsTest, AddressOverrideWithoutStoredList) {
    TPlainSettings settings;
    EXPECT_EQ(LoadSettings(settings, Given("cmd.example.net", -1, -1)), "");
    EXPECT_EQ(settings.AddressText, "cmd.example.net");
    EXPECT_TRUE(settings.Addresses.empty());
}

struct AddressCase {
    const char* Title;
    std::int32_t Saved;
    std::vector<int> Present;  // indexes stored as "Address<i>" = "host<i>"
    std::vector<TByteString> Loaded;
};

class LoadAddresses : public SettingsFolder, public ::testing::WithParamInterface<AddressCase> {};

TEST_P(LoadAddresses, CountBoundsTheEntriesAndGapsAreSkipped) {
    StoreInteger("Addresses Saved", GetParam().Saved);
    for (int i : GetParam().Present)
        StoreString(AddressValueName(i), "host" + std::to_string(i));
    TPlainSettings settings;
    settings.AddressText = "before";
    EXPECT_EQ(LoadSettings(settings, {}), "");
    EXPECT_EQ(settings.Addresses, GetParam().Loaded);
    EXPECT_EQ(settings.AddressText, GetParam().Loaded.empty() ? "" : GetParam().Loaded.front());
}

std::vector<int> Indexes(int count) {
    std::vector<int> indexes(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
        indexes[static_cast<std::size_t>(i)] = i;
    return indexes;
}

std::vector<TByteString> Hosts(int count) {
    std::vector<TByteString> hosts;
    for (int i = 0; i < count; ++i)
        hosts.push_back("host" + std::to_string(i));
    return hosts;
}

const AddressCase kAddressCases[] = {
    {"ThreeWithIndexOneMissing", 3, {0, 2}, {"host0", "host2"}},
    {"FifteenAllLoaded", 15, Indexes(15), Hosts(15)},
    {"CountBelowStaleEntries", 2, Indexes(5), Hosts(2)},
    {"ZeroReadsNothing", 0, Indexes(2), {}},
    {"NegativeReadsNothing", -1, Indexes(2), {}},
    {"CountWithoutEntries", 3, {}, {}},
};

INSTANTIATE_TEST_SUITE_P(Cases, LoadAddresses, ::testing::ValuesIn(kAddressCases),
                         [](const auto& info) { return std::string(info.param.Title); });

struct PortCase {
    const char* Title;
    std::int32_t Stored;
    int Loaded;
};

class LoadPortClamping : public SettingsFolder, public ::testing::WithParamInterface<PortCase> {};

TEST_P(LoadPortClamping, StoredPortsLandIn1To65535) {
    StoreInteger("Remote Port", GetParam().Stored);
    StoreInteger("Varnel Port", GetParam().Stored);
    TPlainSettings settings;
    EXPECT_EQ(LoadSettings(settings, {}), "");
    EXPECT_EQ(settings.RemotePort, GetParam().Loaded);
    EXPECT_EQ(settings.LocalPort, GetParam().Loaded);
}

const PortCase kPortCases[] = {
    {"Zero", 0, 1},           {"Negative", -5, 1},         {"One", 1, 1},
    {"Inside", 563, 563},     {"Highest", 65535, 65535},   {"AboveRange", 65536, 65535},
    {"Largest", 2147483647, 65535},
};

INSTANTIATE_TEST_SUITE_P(Cases, LoadPortClamping, ::testing::ValuesIn(kPortCases),
                         [](const auto& info) { return std::string(info.param.Title); });

struct WindowCase {
    const char* Title;
    std::optional<bool> SaveWindowPos;
    bool Maximized;  // stored "Maximized"
    bool ExpectMaximized;
    int ExpectTop;
    int ExpectLeft;
};

class LoadWindowPosition : public SettingsFolder,
                           public ::testing::WithParamInterface<WindowCase> {};

TEST_P(LoadWindowPosition, AppliesOnlyWhenKept) {
    if (GetParam().SaveWindowPos)
        StoreInteger("Save Window Pos", *GetParam().SaveWindowPos);
    StoreInteger("Maximized", GetParam().Maximized);
    StoreInteger("Top", 10);
    StoreInteger("Left", 20);
    TPlainSettings settings;
    EXPECT_EQ(LoadSettings(settings, {}), "");
    EXPECT_EQ(settings.Option(TOption::SaveWindowPos), GetParam().SaveWindowPos.value_or(false));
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
                         [](const auto& info) { return std::string(info.param.Title); });

}  // namespace
}  // namespace varnel::test
