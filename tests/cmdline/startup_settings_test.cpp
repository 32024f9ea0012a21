// The settings a start-up begins with: the stored values, the command line's
// overrides winning, and an overridden port never read from the store.

#include <gtest/gtest.h>

#include <optional>
#include <tuple>
#include <utility>
#include <vector>

#include "app/cmdline/startup_settings.h"
#include "settings_fixture.h"

namespace varnel::test {
namespace {

// Each nullopt means the command line left that field out, so LoadStartupSettings keeps the stored
// value; Tls, Mime and CaFile stay unset here and are set by the tests that need them.
TCommandLineOverrides Given(std::optional<TByteString> address, std::optional<int> remotePort,
                            std::optional<int> localPort) {
    TCommandLineOverrides overrides;
    overrides.Address = std::move(address);
    overrides.RemotePort = remotePort;
    overrides.LocalPort = localPort;
    return overrides;
}

using StartupSettingsTest = SettingsFolder;

// One override case: the overrides passed in and the remote port, local port and address text
// expected after loading.
struct OverrideCase {
    const char* Title;
    TCommandLineOverrides Overrides;
    int RemotePort;
    int LocalPort;
    std::string AddressText;
};

// The case's title, not a dump of its bytes, in test names and failures.
void PrintTo(const OverrideCase& c, std::ostream* out) {
    *out << c.Title;
}

// The settings-folder fixture with an OverrideCase parameter, so each case starts from its own
// store.
class LoadWithOverrides : public SettingsFolder, public ::testing::WithParamInterface<OverrideCase> {};

TEST_P(LoadWithOverrides, CommandLineWinsOverStoredFields) {
    // The stored ports (563, 1119) differ from every override (2119, 3119), so each expected
    // number shows which source filled the field.
    StoreInteger("Remote Port", 563);
    StoreInteger("Varnel Port", 1119);
    StoreInteger("Addresses Saved", 2);
    StoreString("Address0", "first.example.net");
    StoreString("Address1", "second.example.net");
    // Skipped empty proves every stored value here was readable.
    const TLoadedSettings loaded = LoadStartupSettings(GetParam().Overrides);
    EXPECT_TRUE(loaded.Skipped.empty());
    const TStoredSettings& settings = loaded.Values;
    EXPECT_EQ(settings.RemotePort, GetParam().RemotePort);
    EXPECT_EQ(settings.LocalPort, GetParam().LocalPort);
    // With no address given, the text comes from the first stored address ("first.example.net"),
    // as the "None" case expects.
    EXPECT_EQ(settings.AddressText, GetParam().AddressText);
    // The list is the stored one whatever the command line says.
    EXPECT_EQ(settings.Addresses, (std::vector<TByteString>{"first.example.net", "second.example.net"}));
}

// For example "LocalPort" gives only 3119: the remote port stays the stored 563 and the address
// the stored first one.
const OverrideCase kOverrideCases[] = {
    {"None", Given(std::nullopt, std::nullopt, std::nullopt), 563, 1119, "first.example.net"},
    {"RemotePort", Given(std::nullopt, 2119, std::nullopt), 2119, 1119, "first.example.net"},
    {"LocalPort", Given(std::nullopt, std::nullopt, 3119), 563, 3119, "first.example.net"},
    {"Address", Given("cmd.example.net", std::nullopt, std::nullopt), 563, 1119, "cmd.example.net"},
    {"All", Given("cmd.example.net", 2119, 3119), 2119, 3119, "cmd.example.net"},
};

// Test names come from Title, so each title must be unique and usable in a test name.
INSTANTIATE_TEST_SUITE_P(Cases, LoadWithOverrides, ::testing::ValuesIn(kOverrideCases),
                         [](const auto& testParam) { return std::string(testParam.param.Title); });

// The ports are stored as text, which cannot be read as numbers; an empty Skipped therefore shows
// that overridden ports are never read.
TEST_F(StartupSettingsTest, PortOverrideLeavesTheStoredPortUnread) {
    // Read, these would be named as unreadable.
    StoreString("Remote Port", "563");
    StoreString("Varnel Port", "1119");
    // A readable stored option beside them shows the rest of the store is still loaded.
    StoreInteger("Decode", 0);
    const TLoadedSettings loaded = LoadStartupSettings(Given(std::nullopt, 2119, 3119));
    EXPECT_TRUE(loaded.Skipped.empty());
    EXPECT_EQ(loaded.Values.RemotePort, 2119);
    EXPECT_EQ(loaded.Values.LocalPort, 3119);
    EXPECT_FALSE(loaded.Values.Options[TOption::Decode]);
}

// The stored number "Attachments As" (0 UU, 1 MIME), and the command line's
// switch over it.
TEST_F(StartupSettingsTest, MimeSwitchOverridesTheStoredAttachments) {
    // Each tuple is stored number, given switch, expected MIME flag: {0, nullopt} keeps UU, {0,
    // true} turns MIME on over the store.
    for (const auto& [stored, given, mime] : std::vector<std::tuple<int, std::optional<bool>, bool>>{
             {0, std::nullopt, false}, {1, std::nullopt, true}, {0, true, true}, {1, false, false}}) {
        // Each pass overwrites the same stored value in the one folder before loading again.
        StoreInteger("Attachments As", stored);
        TCommandLineOverrides overrides;
        overrides.Mime = given;
        EXPECT_EQ(LoadStartupSettings(overrides).Values.Options[TOption::AttachmentsAsMime], mime)
            << stored << " " << given.value_or(false);
    }
}

// With nothing stored, the given address fills the text and the saved-address list stays empty.
TEST_F(StartupSettingsTest, AddressOverrideWithoutStoredList) {
    const TLoadedSettings loaded = LoadStartupSettings(Given("cmd.example.net", std::nullopt, std::nullopt));
    EXPECT_EQ(loaded.Values.AddressText, "cmd.example.net");
    EXPECT_TRUE(loaded.Values.Addresses.empty());
}

// The bad value is named; the overrides still fill their fields.
TEST_F(StartupSettingsTest, OverridesApplyBesideAnUnreadableValue) {
    StoreString("Show Hints", "on");
    const TLoadedSettings loaded = LoadStartupSettings(Given("cmd.example.net", 2119, std::nullopt));
    // The unreadable "Show Hints" is named once, in this exact wording.
    EXPECT_EQ(loaded.Skipped, std::vector<std::string>{"Show Hints: expected a number; its default is used"});
    EXPECT_EQ(loaded.Values.AddressText, "cmd.example.net");
    EXPECT_EQ(loaded.Values.RemotePort, 2119);
    // Nothing stores a local port here, so 1119 is the value loading falls back to.
    EXPECT_EQ(loaded.Values.LocalPort, 1119);
}

// The TLS switch and remote port given on the command line, and the TLS flag and port expected
// after loading.
struct TTlsOverrideCase {
    const char* Title;
    std::optional<bool> Tls;
    std::optional<int> RemotePort;
    bool UseTls;
    int ExpectedPort;
};

class LoadTlsOverrides : public StartupSettingsTest,
                         public ::testing::WithParamInterface<TTlsOverrideCase> {};

// Stored: "Use TLS" on, remote port 1563, a CA file.
TEST_P(LoadTlsOverrides, SwitchWinsAndTlsAloneMeansPort563) {
    // The stored 1563 is kept unless /tls comes without a port, which gives 563; a given port such
    // as 7563 always wins.
    StoreInteger("Use TLS", 1);
    StoreInteger("Remote Port", 1563);
    StoreString("TLS CA File", "/stored/ca.pem");
    TCommandLineOverrides overrides = Given(std::nullopt, GetParam().RemotePort, std::nullopt);
    overrides.Tls = GetParam().Tls;
    const TLoadedSettings loaded = LoadStartupSettings(overrides);
    EXPECT_TRUE(loaded.Skipped.empty());
    EXPECT_EQ(loaded.Values.UseTls, GetParam().UseTls);
    EXPECT_EQ(loaded.Values.RemotePort, GetParam().ExpectedPort);
    // No case gives a CA file, so the stored one survives every case.
    EXPECT_EQ(loaded.Values.TlsCaFile, "/stored/ca.pem");
}

INSTANTIATE_TEST_SUITE_P(Cases, LoadTlsOverrides,
                         ::testing::Values(TTlsOverrideCase{"NotGiven", std::nullopt, std::nullopt, true,
                                                            1563},
                                           TTlsOverrideCase{"TlsAlone", true, std::nullopt, true, 563},
                                           TTlsOverrideCase{"TlsWithPort", true, 7563, true, 7563},
                                           TTlsOverrideCase{"Off", false, std::nullopt, false, 1563}),
                         [](const auto& testParam) { return std::string(testParam.param.Title); });

TEST_F(StartupSettingsTest, CaFileOverrideReplacesTheStoredOne) {
    StoreString("TLS CA File", "/stored/ca.pem");
    TCommandLineOverrides overrides = Given(std::nullopt, std::nullopt, std::nullopt);
    overrides.CaFile = "/given/ca.pem";
    EXPECT_EQ(LoadStartupSettings(overrides).Values.TlsCaFile, "/given/ca.pem");
}

// "/tls" and "/cafile:" say what the stored values would: an unreadable
// stored one is not read, so it neither blocks relaying nor is named.
TEST_F(StartupSettingsTest, TlsOverridesLeaveUnreadableStoredValuesUnread) {
    // Text where a number belongs and a number where text belongs: both stored TLS values are
    // unreadable.
    StoreString("Use TLS", "yes");
    StoreInteger("TLS CA File", 1);
    TCommandLineOverrides overrides = Given(std::nullopt, std::nullopt, std::nullopt);
    // Each call loads afresh, so the repeated calls see the same store with the overrides as they
    // stand.
    EXPECT_TRUE(LoadStartupSettings(overrides).RelayBlocked);
    EXPECT_TRUE(LoadStartupSettings(overrides).TlsUnknown);
    overrides.Tls = false;
    EXPECT_FALSE(LoadStartupSettings(overrides).TlsUnknown);
    EXPECT_TRUE(LoadStartupSettings(overrides).RelayBlocked) << "the CA file is still read";
    // Once the CA file is given too, neither stored TLS value is read, so nothing blocks relaying
    // and nothing is named.
    overrides.CaFile = "";
    const TLoadedSettings loaded = LoadStartupSettings(overrides);
    EXPECT_FALSE(loaded.RelayBlocked);
    EXPECT_FALSE(loaded.TlsUnknown);
    EXPECT_TRUE(loaded.Skipped.empty());
    EXPECT_FALSE(loaded.Values.UseTls);
}

}  // namespace
}  // namespace varnel::test
