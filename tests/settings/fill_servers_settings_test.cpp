// The fill servers as stored: one subkey per server in priority order, set
// by `varnel /settings` lines and by the window's save, and a password that
// no listing shows.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <sstream>
#include <string>

#include "settings/settings_command.h"
#include "settings/settings_operations.h"
#include "settings/settings_values.h"
#include "settings_fixture.h"

namespace varnel::test {
namespace {

using FillServerSettings = SettingsFolder;

// The lines a user gives `varnel /settings` to set up one fill server.
constexpr const char* kOneServer =
    "[\\Software\\Hollimer\\Varnel\\Fill Servers\\1]\n"
    "\"Address\"=\"fill.example.org\"\n"
    "\"Port\"=dword:00000077\n"
    "\"User\"=\"me\"\n"
    "\"Password\"=\"secret\"\n"
    "\"Enabled\"=dword:00000001\n";

// Feeds the text to the settings command as if it were read from input and returns the command's
// status. The output and error streams are copied back only when a pointer is given.
int Apply(const std::string& text, std::string* listing = nullptr, std::string* errors = nullptr) {
    std::istringstream in(text);
    std::ostringstream out, err;
    const int status = RunSettingsCommand(in, true, out, err);
    if (listing) *listing = out.str();
    if (errors) *errors = err.str();
    return status;
}

// Lists the stored settings. A nonzero status fails the test and prints the error text, but the
// listing is still returned.
std::string Listing() {
    std::ostringstream out, err;
    EXPECT_EQ(ListSettings(out, err), 0) << err.str();
    return out.str();
}

// Two servers are set from lines. The first has most values; the second leaves out Port and User
// and turns TLS on. Loading gives them back in place order, with missing values filled in: TLS
// without a Port gets the TLS port, and no Connections gets the default count.
TEST_F(FillServerSettings, SettingsLinesConfigureOneThatTheLoadReads) {
    std::string errors;
    ASSERT_EQ(Apply(std::string(kOneServer) + "[\\Software\\Hollimer\\Varnel\\Fill Servers\\2]\n"
                                              "\"Address\"=\"block.example.com\"\n"
                                              "\"Use TLS\"=dword:00000001\n"
                                              "\"TLS CA File\"=\"/etc/block-ca.pem\"\n"
                                              "\"Connections\"=dword:00000002\n"
                                              "\"Enabled\"=dword:00000000\n",
                    nullptr, &errors),
              0)
        << errors;
    const TLoadedSettings loaded = LoadSettings();
    EXPECT_TRUE(loaded.Skipped.empty());
    ASSERT_EQ(loaded.Values.FillServers.size(), 2u);
    const TFillServer& first = loaded.Values.FillServers[0];
    EXPECT_EQ(first.Address, "fill.example.org");
    EXPECT_EQ(first.Port, 0x77);
    EXPECT_FALSE(first.UseTls);
    EXPECT_EQ(first.User, "me");
    EXPECT_EQ(first.Password, "secret");
    EXPECT_EQ(first.Connections, kDefaultFillConnections);
    EXPECT_TRUE(first.Enabled);
    const TFillServer& second = loaded.Values.FillServers[1];
    EXPECT_EQ(second.Address, "block.example.com");
    EXPECT_TRUE(second.UseTls);
    EXPECT_EQ(second.Port, kDefaultTlsPort);  // no Port stored: the TLS port
    EXPECT_EQ(second.TlsCaFile, "/etc/block-ca.pem");
    EXPECT_EQ(second.Connections, 2);
    EXPECT_FALSE(second.Enabled);
}

TEST_F(FillServerSettings, ListingHidesThePasswordAndGivesItBackUnchanged) {
    ASSERT_EQ(Apply(kOneServer), 0);
    const std::string listing = Listing();
    // The real password text appears nowhere in the listing. Only the placeholder stands in its
    // place.
    EXPECT_EQ(listing.find("secret"), std::string::npos) << listing;
    EXPECT_NE(listing.find("\"Password\"=\"" + std::string(kPasswordPlaceholder) + "\"\n"), std::string::npos)
        << listing;
    EXPECT_NE(
        listing.find("[\\Software\\Hollimer\\Varnel\\Fill Servers\\1]\n\"Address\"=\"fill.example.org\"\n"),
        std::string::npos)
        << listing;

    // The listing given back as it stands keeps the stored password.
    std::string relisting;
    // Applying the listing back unchanged yields the same listing and keeps "secret". So the
    // placeholder is read as "leave the password alone" and is not stored as the password.
    ASSERT_EQ(Apply(listing, &relisting), 0);
    EXPECT_EQ(relisting, listing);
    EXPECT_EQ(LoadSettings().Values.FillServers.at(0).Password, "secret");

    // A line with another value sets it, and it is not shown either.
    ASSERT_EQ(Apply("[\\Software\\Hollimer\\Varnel\\Fill Servers\\1]\n\"Password\"=\"n3w\"\n", &relisting),
              0);
    EXPECT_EQ(LoadSettings().Values.FillServers.at(0).Password, "n3w");
    EXPECT_EQ(relisting.find("n3w"), std::string::npos);
    // An empty password hides nothing: it lists as empty.
    ASSERT_EQ(Apply("[\\Software\\Hollimer\\Varnel\\Fill Servers\\1]\n\"Password\"=\"\"\n", &relisting), 0);
    EXPECT_NE(relisting.find("\"Password\"=\"\"\n"), std::string::npos);
}

TEST_F(FillServerSettings, SaveReplacesTheWholeListAndKeepsTheFilePrivate) {
    TFillServer a{.Address = "a.example", .Port = 119, .User = "u", .Password = "p1"};
    TFillServer b{
        .Address = "b.example", .Port = 563, .UseTls = true, .TlsCaFile = "/ca.pem", .Connections = 7};
    TFillServer c{.Address = "c.example", .Enabled = false};
    // The whole list is written in the order given, so a, b and c load back equal and in the same
    // order.
    SaveFillServers({a, b, c}, Database);
    EXPECT_EQ(LoadSettings().Values.FillServers, (std::vector<TFillServer>{a, b, c}));
    // The database file is readable and writable by its owner only: mode 0600 after masking off
    // the file-type bits.
    struct stat info {};
    ASSERT_EQ(::stat(Database.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600);

    // Moved up and one removed: no third server is left over from before.
    SaveFillServers({b, a}, Database);
    EXPECT_EQ(LoadSettings().Values.FillServers, (std::vector<TFillServer>{b, a}));
    // Place 3 from the first save is gone from the listing as well as from the load.
    EXPECT_EQ(Listing().find("Fill Servers\\3"), std::string::npos);
    // An empty list removes every server.
    SaveFillServers({}, Database);
    EXPECT_TRUE(LoadSettings().Values.FillServers.empty());
}

// One run of lines with several problems. A text Port falls back to the default and is named. A
// Connections above the limit is capped at kMaxFillConnections without a message. A non-text
// Address or TLS CA File drops that whole server. With no place 4, place 5 is never read, so one
// server loads.
TEST_F(FillServerSettings, BadValuesAreNamedAndAGapEndsTheList) {
    ASSERT_EQ(Apply("[\\Software\\Hollimer\\Varnel\\Fill Servers\\1]\n"
                    "\"Address\"=\"one.example\"\n"
                    "\"Port\"=\"119\"\n"
                    "\"Connections\"=dword:00010000\n"
                    "[\\Software\\Hollimer\\Varnel\\Fill Servers\\2]\n"
                    "\"Address\"=dword:00000001\n"
                    "[\\Software\\Hollimer\\Varnel\\Fill Servers\\3]\n"
                    "\"Address\"=\"three.example\"\n"
                    "\"TLS CA File\"=dword:00000001\n"
                    "[\\Software\\Hollimer\\Varnel\\Fill Servers\\5]\n"
                    "\"Address\"=\"five.example\"\n"),
              0);
    const TLoadedSettings loaded = LoadSettings();
    ASSERT_EQ(loaded.Values.FillServers.size(), 1u);
    EXPECT_EQ(loaded.Values.FillServers[0].Port, kDefaultPort);
    EXPECT_EQ(loaded.Values.FillServers[0].Connections, kMaxFillConnections);
    EXPECT_EQ(loaded.Skipped, (std::vector<std::string>{
                                  "Fill Servers\\1: Port: expected a number; its default is used",
                                  "Fill Servers\\2: Address: expected text; the server is left out",
                                  "Fill Servers\\3: TLS CA File: expected text; the server is left out",
                              }));
}

TEST_F(FillServerSettings, OnlyPlacesOneToSixteenAreKeys) {
    // Only places 1 to 16, written without a leading zero, are accepted. Place 0, place 17, "01",
    // a non-number, the bare parent key and a deeper subkey each make the command return 1 with a
    // "can be changed" message.
    for (const char* key : {"Fill Servers\\0", "Fill Servers\\17", "Fill Servers\\01", "Fill Servers\\x",
                            "Fill Servers", "Fill Servers\\1\\More"}) {
        std::string errors;
        EXPECT_EQ(Apply(std::string("[\\Software\\Hollimer\\Varnel\\") + key + "]\n\"Address\"=\"x\"\n",
                        nullptr, &errors),
                  1)
            << key;
        EXPECT_NE(errors.find("can be changed"), std::string::npos) << errors;
    }
    // Key paths match without regard to case, and a trailing backslash is accepted.
    // FillServerPlace reads the place number from the path.
    EXPECT_EQ(Apply("[\\software\\hollimer\\varnel\\fill servers\\16\\]\n\"Address\"=\"x\"\n"), 0);
    EXPECT_EQ(FillServerPlace("\\Software\\Hollimer\\Varnel\\Fill Servers\\16"), 16);
}

}  // namespace
}  // namespace varnel::test
