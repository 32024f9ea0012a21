// The three save operations: what each writes, and what it leaves alone.

#include <gtest/gtest.h>

#include "settings/settings_operations.h"
#include "settings/settings_values.h"
#include "settings_fixture.h"

namespace varnel::test {
namespace {

using SaveSettings = SettingsFolder;

// Every option is set to the opposite of its default, so each value SaveOptions writes differs
// from what a store left at defaults would hold; the position 30, 40, 500 by 320 is also unlike
// any value seeded before a save.
TStoredSettings Flipped() {
    TStoredSettings settings;
    for (const TOptionInfo& info : kOptionTable) settings.Options[info.Option] = !info.Default;
    settings.Top = 30;
    settings.Left = 40;
    settings.Width = 500;
    settings.Height = 320;
    return settings;
}

// Maximized is seeded as 1 to show that SaveOptions leaves it alone, and a missing "Remote Port"
// shows that it writes no connection values.
TEST_F(SaveSettings, OptionsWritesEveryOptionAndThePositionWhenKept) {
    StoreInteger("Maximized", 1);
    const TStoredSettings settings = Flipped();  // Save Window Pos now on
    SaveOptions(settings);
    // Each option is stored as the integer 0 or 1, so an option whose default is true must now
    // read 0.
    for (const TOptionInfo& info : kOptionTable)
        EXPECT_EQ(StoredInteger(info.ValueName), info.Default ? 0 : 1) << info.ValueName;
    EXPECT_EQ(StoredInteger("Top"), 30);
    EXPECT_EQ(StoredInteger("Left"), 40);
    EXPECT_EQ(StoredInteger("Width"), 500);
    EXPECT_EQ(StoredInteger("Height"), 320);
    EXPECT_EQ(StoredInteger("Maximized"), 1);  // not SaveOptions' value
    EXPECT_FALSE(Stored("Remote Port"));
}

// Default settings have Save Window Pos off, so the seeded 5, 6 and 7 survive the save, and
// Height, never seeded, is not created at all.
TEST_F(SaveSettings, OptionsLeavesThePositionWhenNotKept) {
    StoreInteger("Top", 5);
    StoreInteger("Left", 6);
    StoreInteger("Width", 7);
    TStoredSettings settings;
    settings.Top = 30;
    settings.Left = 40;
    settings.Width = 500;
    settings.Height = 320;
    SaveOptions(settings);
    EXPECT_EQ(StoredInteger("Save Window Pos"), 0);
    EXPECT_EQ(StoredInteger("Top"), 5);
    EXPECT_EQ(StoredInteger("Left"), 6);
    EXPECT_EQ(StoredInteger("Width"), 7);
    EXPECT_FALSE(Stored("Height"));
}

// Address3 sits past the new count of 2, so it is left in place; a load reads only Address0 and
// Address1, which is why the round trip matches exactly.
TEST_F(SaveSettings, ConnectionWritesThePortsAndTheAddressList) {
    StoreString("Address3", "stale.example.net");
    TStoredSettings settings;
    settings.RemotePort = 563;
    settings.LocalPort = 1119;
    settings.Addresses = {"a.example.net", "b.example.net"};
    SaveConnectionSettings(settings);
    EXPECT_EQ(StoredInteger("Remote Port"), 563);
    EXPECT_EQ(StoredInteger("Varnel Port"), 1119);
    EXPECT_EQ(StoredInteger("Addresses Saved"), 2);
    EXPECT_EQ(Stored("Address0")->Data, StringData("a.example.net"));
    EXPECT_EQ(Stored("Address1")->Data, StringData("b.example.net"));
    EXPECT_EQ(Stored("Address3")->Data, StringData("stale.example.net"));  // never deleted

    EXPECT_EQ(LoadSettings().Values.Addresses, settings.Addresses);
}

// With an empty address list the ports are still written, but the stored count and entries stay as
// they were.
TEST_F(SaveSettings, ConnectionWithEmptyListKeepsTheStoredOne) {
    StoreInteger("Addresses Saved", 1);
    StoreString("Address0", "kept.example.net");
    TStoredSettings settings;
    settings.RemotePort = 563;
    SaveConnectionSettings(settings);
    EXPECT_EQ(StoredInteger("Remote Port"), 563);
    EXPECT_EQ(StoredInteger("Addresses Saved"), 1);
    EXPECT_EQ(Stored("Address0")->Data, StringData("kept.example.net"));
}

// One row per parameter case; Top is the value expected after the save.
struct WindowStateCase {
    const char* Title;
    bool SaveWindowPos;
    bool Maximized;
    std::optional<std::int32_t> Top;  // stored afterwards; 5 was there before
};

// The case's title, not a dump of its bytes, in test names and failures.
void PrintTo(const WindowStateCase& c, std::ostream* out) {
    *out << c.Title;
}

class SaveWindowStateTest : public SettingsFolder, public ::testing::WithParamInterface<WindowStateCase> {};

// SaveWindowState writes Maximized in every case but writes Top only when Save Window Pos is on,
// and it never writes the Save Window Pos option itself.
TEST_P(SaveWindowStateTest, MaximizedAlwaysPositionOnlyWhenKept) {
    StoreInteger("Top", 5);
    TStoredSettings settings;
    settings.Options[TOption::SaveWindowPos] = GetParam().SaveWindowPos;
    settings.Maximized = GetParam().Maximized;
    settings.Top = 30;
    SaveWindowState(settings);
    EXPECT_EQ(StoredInteger("Maximized"), GetParam().Maximized ? 1 : 0);
    EXPECT_EQ(StoredInteger("Top"), GetParam().Top);
    EXPECT_FALSE(Stored("Save Window Pos"));
}

// In the not-kept case Top stays at the 5 that was seeded before the save.
const WindowStateCase kWindowStateCases[] = {
    {"KeptMaximized", true, true, 30},
    {"KeptNormal", true, false, 30},
    {"NotKeptMaximized", false, true, 5},
};

// Test names come from Title, so each title must be a valid test-name identifier.
INSTANTIATE_TEST_SUITE_P(Cases, SaveWindowStateTest, ::testing::ValuesIn(kWindowStateCases),
                         [](const auto& testParam) { return std::string(testParam.param.Title); });

// The values go through all four save operations in turn, then one load must return every field
// unchanged and skip nothing.
TEST_F(SaveSettings, WhatIsSavedLoadsBack) {
    TStoredSettings saved = Flipped();
    saved.Addresses = {"a.example.net"};
    // Maximized is set before SaveOptions but is stored only later, by SaveWindowState.
    saved.Maximized = true;
    SaveOptions(saved);
    saved.RemotePort = 563;
    saved.LocalPort = 1119;
    saved.UseTls = true;
    saved.TlsCaFile = "/etc/varnel/ca.pem";
    SaveConnectionSettings(saved);
    // The fingerprint is "sha256:" followed by 64 characters, the length of a SHA-256 digest
    // written in hex.
    const std::string fingerprint = "sha256:" + std::string(64, 'a');
    SaveTrustedCertificate("news.example.net:563", fingerprint);
    SaveWindowState(saved);

    const TLoadedSettings result = LoadSettings();
    EXPECT_TRUE(result.Skipped.empty());
    const TStoredSettings& loaded = result.Values;
    EXPECT_EQ(loaded.Options, saved.Options);
    EXPECT_EQ(loaded.RemotePort, 563);
    EXPECT_EQ(loaded.LocalPort, 1119);
    EXPECT_EQ(loaded.Addresses, saved.Addresses);
    // With a single address, AddressText is that address alone.
    EXPECT_EQ(loaded.AddressText, "a.example.net");
    EXPECT_TRUE(loaded.Maximized);
    EXPECT_EQ(loaded.Top, 30);
    EXPECT_EQ(loaded.Left, 40);
    EXPECT_TRUE(loaded.UseTls);
    EXPECT_EQ(loaded.TlsCaFile, "/etc/varnel/ca.pem");
    EXPECT_EQ(loaded.TrustedCertificates,
              (std::map<std::string, std::string>{{"news.example.net:563", fingerprint}}));
}

}  // namespace
}  // namespace varnel::test
