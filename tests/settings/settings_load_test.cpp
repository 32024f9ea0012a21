// LoadSettings: what it reads, in which order, what it leaves unread when
// asked, and how it skips a value it cannot read.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "settings/settings_operations.h"
#include "settings/settings_values.h"
#include "settings_fixture.h"

namespace varnel::test {
namespace {

using LoadSettingsTest = SettingsFolder;

// A load that must succeed; its values.
TStoredSettings LoadCleanly() {
    // Fails the test on a store problem, any skipped value or blocked relaying, but still returns
    // the values so that later checks run.
    TLoadedSettings loaded = LoadSettings();
    EXPECT_EQ(loaded.StoreProblem, "");
    EXPECT_EQ(loaded.Skipped, std::vector<std::string>());
    EXPECT_FALSE(loaded.RelayBlocked);
    return loaded.Values;
}

// An empty folder loads the defaults, and the load also creates the key, which then opens without
// create.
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
    // Each option is stored as the opposite of its default: 0 where the default is on, 1 where it
    // is off. A load that ignored a value would keep the default and fail the comparison.
    for (const TOptionInfo& info : kOptionTable) StoreInteger(info.ValueName, info.Default ? 0 : 1);
    const TStoredSettings settings = LoadCleanly();
    for (const TOptionInfo& info : kOptionTable)
        EXPECT_EQ(settings.Options[info.Option], !info.Default) << info.ValueName;
}

// Every value a load reads, none at its design default.
class FullStore : public SettingsFolder {
protected:
    // Stores every value the load reads, none at its default. This includes two addresses, and the
    // window values that are read because Save Window Pos is stored on through the option table.
    void StoreAll() {
        for (const TOptionInfo& info : kOptionTable) StoreInteger(info.ValueName, info.Default ? 0 : 1);
        StoreInteger("Remote Port", 563);
        StoreInteger("Varnel Port", 2119);
        StoreInteger("Addresses Saved", 2);
        StoreString("Address0", "first.example.net");
        StoreString("Address1", "second.example.net");
        StoreInteger("Use TLS", 1);
        StoreString("TLS CA File", "/etc/varnel/ca.pem");
        StoreInteger("Maximized", 1);
        StoreInteger("Top", 10);
        StoreInteger("Left", 20);
        StoreInteger("Width", 640);
        StoreInteger("Height", 360);
        StoreString("Allowed Clients", "10.0.0.0/8");
        StoreInteger("Idle Minutes", 90);
    }
    // What a load of StoreAll should give. AddressText is the first stored address.
    static TStoredSettings AllLoaded() {
        TStoredSettings settings;
        for (const TOptionInfo& info : kOptionTable) settings.Options[info.Option] = !info.Default;
        settings.RemotePort = 563;
        settings.LocalPort = 2119;
        settings.Addresses = {"first.example.net", "second.example.net"};
        settings.AddressText = "first.example.net";
        settings.UseTls = true;
        settings.TlsCaFile = "/etc/varnel/ca.pem";
        settings.Maximized = true;
        settings.Top = 10;
        settings.Left = 20;
        settings.Width = 640;
        settings.Height = 360;
        settings.AllowedClients = "10.0.0.0/8";
        settings.IdleMinutes = 90;
        return settings;
    }
};

// The settings as one line each, for comparisons that name what differs.
std::vector<std::string> Described(const TStoredSettings& s) {
    std::vector<std::string> lines;
    lines.reserve(kOptionTable.size() + 4);
    for (const TOptionInfo& info : kOptionTable)
        lines.push_back(std::string(info.ValueName) + " " + (s.Options[info.Option] ? "on" : "off"));
    lines.push_back("ports " + std::to_string(s.RemotePort) + " " + std::to_string(s.LocalPort));
    std::string addresses = "addresses";
    for (const TByteString& address : s.Addresses) addresses += " " + address;
    lines.push_back(addresses + ", field " + s.AddressText);
    lines.push_back("tls " + std::to_string(s.UseTls) + " " + s.TlsCaFile);
    const auto size = [](const std::optional<int>& pixels) {
        return pixels ? std::to_string(*pixels) : std::string("(design)");
    };
    lines.push_back("window " + std::to_string(s.Maximized) + " " + std::to_string(s.Top) + " " +
                    std::to_string(s.Left) + " " + size(s.Width) + "x" + size(s.Height));
    lines.push_back("allowed " + s.AllowedClients.value_or("(none)"));
    lines.push_back("idle minutes " + std::to_string(s.IdleMinutes));
    return lines;
}

struct BadValueCase {
    const char* Name;
    bool StoredAsText;  // a text where a number belongs; otherwise a number where text belongs
    std::string Message;
    void (*Expect)(TStoredSettings&);  // what the load gives instead
    // Whether the bad value should also block relaying.
    bool RelayBlocked = false;
    // Whether the bad value should leave the TLS choice unknown.
    bool TlsUnknown = false;
};

void PrintTo(const BadValueCase& c, std::ostream* out) {
    *out << c.Name;
}

class LoadSkipsABadValue : public FullStore, public ::testing::WithParamInterface<BadValueCase> {};

TEST_P(LoadSkipsABadValue, NamesItAndLoadsEveryOtherValue) {
    const BadValueCase& c = GetParam();
    StoreAll();
    if (c.StoredAsText)
        StoreString(c.Name, "enabled");  // more than 4 bytes: the read fails before the type is seen
    else
        StoreInteger(c.Name, 1);
    const TLoadedSettings loaded = LoadSettings();
    // Exactly one message names the bad value. Every other value in StoreAll still loads, as the
    // Described comparison checks.
    EXPECT_EQ(loaded.Skipped, std::vector<std::string>{c.Message});
    EXPECT_EQ(loaded.RelayBlocked, c.RelayBlocked);
    EXPECT_EQ(loaded.TlsUnknown, c.TlsUnknown);
    TStoredSettings expected = AllLoaded();
    c.Expect(expected);
    EXPECT_EQ(Described(loaded.Values), Described(expected));
    // The key was closed on the way out: a writer gets in at once.
    TSettingsKey key;
    ASSERT_TRUE(key.OpenKey(kVarnelKeyPath, false));
    EXPECT_NO_THROW(key.WriteBool("Show Hints", true));
}

// The message endings shared by the case table.
const std::string kDefaultUsed = ": expected a number; its default is used";
const std::string kNoRelay = "nothing is relayed until it is mended (varnel /settings)";
const std::string kTlsUnknown = "nothing is relayed until TLS is turned on or off";

// Each row breaks one value. A bad count reads no addresses at all. A bad Address0 leaves only the
// second address, which also becomes the field text. A bad Save Window Pos falls back to off and
// drops every window value. A bad TLS CA File blocks relaying, and a bad Use TLS leaves TLS
// unknown.
const BadValueCase kBadValueCases[] = {
    {"Show Hints", true, "Show Hints" + kDefaultUsed,
     [](TStoredSettings& s) { s.Options[TOption::ShowHints] = true; }},
    {"Check CRC", true, "Check CRC" + kDefaultUsed,
     [](TStoredSettings& s) { s.Options[TOption::CheckCrc] = true; }},
    {"Remote Port", true, "Remote Port" + kDefaultUsed,
     [](TStoredSettings& s) { s.RemotePort = kDefaultPort; }},
    {"Varnel Port", true, "Varnel Port" + kDefaultUsed,
     [](TStoredSettings& s) { s.LocalPort = kDefaultLocalPort; }},
    {"Addresses Saved", true, "Addresses Saved" + kDefaultUsed,
     [](TStoredSettings& s) {
         s.Addresses.clear();
         s.AddressText.clear();
     }},
    {"Address0", false, "Address0: expected text; left out",
     [](TStoredSettings& s) {
         s.Addresses = {"second.example.net"};
         s.AddressText = "second.example.net";
     }},
    // Without the option the position is not read at all.
    {"Save Window Pos", true, "Save Window Pos" + kDefaultUsed,
     [](TStoredSettings& s) {
         s.Options[TOption::SaveWindowPos] = false;
         s.Maximized = false;
         s.Top = kDefaultWindowTop;
         s.Left = kDefaultWindowLeft;
         s.Width.reset();
         s.Height.reset();
     }},
    {"Maximized", true, "Maximized" + kDefaultUsed, [](TStoredSettings& s) { s.Maximized = false; }},
    {"Top", true, "Top" + kDefaultUsed, [](TStoredSettings& s) { s.Top = kDefaultWindowTop; }},
    {"Left", true, "Left" + kDefaultUsed, [](TStoredSettings& s) { s.Left = kDefaultWindowLeft; }},
    {"Width", true, "Width" + kDefaultUsed, [](TStoredSettings& s) { s.Width.reset(); }},
    {"Height", true, "Height" + kDefaultUsed, [](TStoredSettings& s) { s.Height.reset(); }},
    {"Allowed Clients", false, "Allowed Clients: expected text; its default is used",
     [](TStoredSettings& s) { s.AllowedClients.reset(); }},
    {"Idle Minutes", true, "Idle Minutes" + kDefaultUsed,
     [](TStoredSettings& s) { s.IdleMinutes = kDefaultIdleMinutes; }},
    // Without these a start could go out in plain text, or trust other
    // certificates: no relaying until the user says which, or mends it.
    {"Use TLS", true, "Use TLS: expected a number; " + kTlsUnknown,
     [](TStoredSettings& s) { s.UseTls = false; }, false, true},
    {"TLS CA File", false, "TLS CA File: expected text; " + kNoRelay,
     [](TStoredSettings& s) { s.TlsCaFile.clear(); }, true},
};

INSTANTIATE_TEST_SUITE_P(Cases, LoadSkipsABadValue, ::testing::ValuesIn(kBadValueCases),
                         [](const auto& testParam) {
                             // Value names contain spaces, which gtest test names cannot hold, so
                             // the spaces become underscores.
                             std::string name = testParam.param.Name;
                             std::replace(name.begin(), name.end(), ' ', '_');
                             return name;
                         });

TEST_F(LoadSettingsTest, ShortTextWhereANumberBelongsIsNamedAlike) {
    // "on" with its terminator fits in four bytes yet gets the same message as a longer text. Show
    // Lights, stored after it, still loads.
    StoreString("Show Hints", "on");
    StoreInteger("Show Lights", 0);
    const TLoadedSettings loaded = LoadSettings();
    EXPECT_EQ(loaded.Skipped, std::vector<std::string>{"Show Hints" + kDefaultUsed});
    EXPECT_FALSE(loaded.Values.Options[TOption::ShowLights]);
}

// A store full of bad values says so in a bounded number of lines; what
// stops the relaying is always among them.
TEST_F(LoadSettingsTest, ManyBadValuesAreCountedPastTheFirstTwenty) {
    // There are 100 address errors plus the bad Use TLS. The list keeps the first 20 address
    // lines, then the Use TLS line at index 20 because it stops relaying, then one line counting
    // the other 80: 20 + 1 + 1 = 22.
    StoreInteger("Addresses Saved", 100);
    for (int i = 0; i < 100; ++i) StoreInteger(AddressValueName(i), i);
    StoreString("Use TLS", "yes");
    const TLoadedSettings loaded = LoadSettings();
    ASSERT_EQ(loaded.Skipped.size(), 22u);
    EXPECT_EQ(loaded.Skipped.front(), "Address0: expected text; left out");
    EXPECT_EQ(loaded.Skipped[20], "Use TLS: expected a number; " + kTlsUnknown);
    EXPECT_EQ(loaded.Skipped.back(), "... and 80 more values that cannot be read");
    EXPECT_TRUE(loaded.TlsUnknown);
}

// The longest DNS name is 255 bytes; a longer address is never relayed to,
// and one of many megabytes is not even read.
TEST_F(LoadSettingsTest, AddressLongerThanAnyHostNameIsLeftOut) {
    StoreInteger("Addresses Saved", 3);
    // One byte over kMaxAddressLength is left out, while exactly kMaxAddressLength is kept and
    // becomes the field text.
    StoreString("Address0", std::string(kMaxAddressLength + 1, 'a'));
    StoreString("Address1", std::string(kMaxAddressLength, 'b'));
    StoreString("Address2", std::string(20 * 1024 * 1024, 'c'));
    const TLoadedSettings loaded = LoadSettings();
    EXPECT_EQ(loaded.Skipped, (std::vector<std::string>{"Address0: longer than 255 bytes; left out",
                                                        "Address2: longer than 255 bytes; left out"}));
    EXPECT_EQ(loaded.Values.Addresses, std::vector<TByteString>{std::string(kMaxAddressLength, 'b')});
    EXPECT_EQ(loaded.Values.AddressText, std::string(kMaxAddressLength, 'b'));
}

struct SkipCase {
    const char* Title;
    TLoadSkips Skip;
    // Expected loaded ports; a skipped port shows its default.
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
    // The TLoadSkips flags name the ports left unread. A flagged port stays at its default of 119
    // or 1119.
    TLoadedSettings loaded = LoadSettings(GetParam().Skip);
    EXPECT_TRUE(loaded.Skipped.empty());
    EXPECT_EQ(loaded.Values.RemotePort, GetParam().RemotePort);
    EXPECT_EQ(loaded.Values.LocalPort, GetParam().LocalPort);
    EXPECT_EQ(loaded.Values.AddressText, "first.example.net");
}

// Each flag affects only its own port, and the stored address loads in every row.
const SkipCase kSkipCases[] = {
    {"None", {false, false}, 563, 2119},
    {"RemotePort", {true, false}, 119, 2119},
    {"LocalPort", {false, true}, 563, 1119},
    {"Both", {true, true}, 119, 1119},
};

INSTANTIATE_TEST_SUITE_P(Cases, LoadWithSkips, ::testing::ValuesIn(kSkipCases),
                         [](const auto& testParam) { return std::string(testParam.param.Title); });

TEST_F(LoadSettingsTest, SkippedPortsAreNotNamed) {
    // Read, these would be named as unreadable.
    StoreString("Remote Port", "563");
    StoreString("Varnel Port", "1119");
    StoreInteger("Show Lights", 0);
    const TLoadedSettings loaded = LoadSettings({.RemotePort = true, .LocalPort = true});
    EXPECT_TRUE(loaded.Skipped.empty());
    EXPECT_FALSE(loaded.Values.Options[TOption::ShowLights]);
}

struct AddressCase {
    const char* Title;
    std::int32_t Saved;
    // Which "Address<i>" values exist. Indexes that are not listed stay absent.
    std::vector<int> Present;  // indexes stored as "Address<i>" = "host<i>"
    std::vector<TByteString> Loaded;
};

// The case's title, not a dump of its bytes, in test names and failures.
void PrintTo(const AddressCase& c, std::ostream* out) {
    *out << c.Title;
}

class LoadAddresses : public SettingsFolder, public ::testing::WithParamInterface<AddressCase> {};

// The count limits which indexes are read, and absent indexes are passed over without a message.
// AddressText is the first loaded address, or empty.
TEST_P(LoadAddresses, CountBoundsTheEntriesAndGapsAreSkipped) {
    StoreInteger("Addresses Saved", GetParam().Saved);
    for (int i : GetParam().Present) StoreString(AddressValueName(i), "host" + std::to_string(i));
    const TStoredSettings settings = LoadCleanly();
    EXPECT_EQ(settings.Addresses, GetParam().Loaded);
    EXPECT_EQ(settings.AddressText, GetParam().Loaded.empty() ? "" : GetParam().Loaded.front());
}

// The indexes 0 to count-1.
std::vector<int> Indexes(int count) {
    std::vector<int> indexes(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) indexes[static_cast<std::size_t>(i)] = i;
    return indexes;
}

// The hosts "host0" to "host<count-1>", matching the texts the test stores.
std::vector<TByteString> Hosts(int count) {
    std::vector<TByteString> hosts;
    hosts.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) hosts.push_back("host" + std::to_string(i));
    return hosts;
}

// With a count of 3 and index 1 absent, host0 and host2 load. A count of 2 stops before stale
// entries 2 to 4. Zero or a negative count reads none. A huge count loads only the stored indexes,
// in index order 0, 2, 12, although they were stored as 12, 2, 0.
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

// Both ports are clamped alike. Zero and negative values load as 1, and 65536 or more loads as
// 65535.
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

// "Idle Minutes" is set by hand: a connection is never closed at once, nor
// kept for longer than a day.
TEST_F(LoadSettingsTest, IdleMinutesLandIn1ToADay) {
    // With nothing stored the value is the default. Stored values are clamped to 1 to 1440, so 0
    // and -3 load as 1, and 1441 loads as 1440.
    EXPECT_EQ(LoadCleanly().IdleMinutes, kDefaultIdleMinutes);
    for (const auto& [stored, loaded] : std::vector<std::pair<std::int32_t, int>>{
             {0, 1}, {-3, 1}, {1, 1}, {45, 45}, {1440, 1440}, {1441, 1440}, {2147483647, 1440}}) {
        StoreInteger("Idle Minutes", stored);
        EXPECT_EQ(LoadCleanly().IdleMinutes, loaded) << "stored " << stored;
    }
}

struct WindowCase {
    const char* Title;
    // nullopt leaves Save Window Pos unstored.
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

// Maximized, Top and Left apply only when Save Window Pos is stored on. Off or absent gives a
// window that is not maximized, at the default position.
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

// The middle two columns are what is stored, and the last three are what should load.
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
