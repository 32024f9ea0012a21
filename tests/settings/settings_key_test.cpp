// The key object: typed reads and writes with the registry's results and
// messages, opening with and without create, and where the file lives.

#include <gtest/gtest.h>

#include "settings_fixture.h"

namespace varnel::test {
namespace {

// Which typed read a case performs on the value named "Value".
enum class TRead { Integer, Bool, String };

struct ReadCase {
    const char* Title;
    TRegistryValue Stored;  // named "Value"
    TRead Read;
    std::string Expected;  // the result as text, or the error message
};

// The case's title, not a dump of its bytes, in test names and failures.
void PrintTo(const ReadCase& c, std::ostream* out) {
    *out << c.Title;
}

// Turns each typed read into text, so one expected string can be either a value or an error
// message. The trailing return only covers values outside the enum.
std::string ReadAsText(TSettingsKey& key, TRead read) {
    switch (read) {
        case TRead::Integer:
            return std::to_string(key.ReadInteger("Value"));
        case TRead::Bool:
            return key.ReadBool("Value") ? "true" : "false";
        case TRead::String:
            return key.ReadString("Value");
    }
    return {};
}

class KeyReads : public SettingsFolder, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(KeyReads, GiveTheStoredValueOrTheRegistrysMessage) {
    Store(GetParam().Stored);
    TSettingsKey key;
    ASSERT_TRUE(key.OpenKey(kVarnelKeyPath, false));
    std::string result;
    try {
        result = ReadAsText(key, GetParam().Read);
    } catch (const TSettingsError& error) {
        result = error.what();
    }
    EXPECT_EQ(result, GetParam().Expected);
}

// Integer and bool reads need a four-byte dword, and any nonzero dword such as 2 reads as true.
// Text data is checked by size before type. "on" with its terminator is 3 bytes and reports the
// wrong type, while "yes!" at 5 bytes and an eight-byte dword fail to get data. String reads stop
// at the first zero, accept data with no zero, and leave %HOME% unexpanded.
const ReadCase kReadCases[] = {
    {"Dword", {"Value", REG_DWORD, DwordData(-2)}, TRead::Integer, "-2"},
    {"DwordAsBoolOn", {"Value", REG_DWORD, DwordData(2)}, TRead::Bool, "true"},
    {"DwordAsBoolOff", {"Value", REG_DWORD, DwordData(0)}, TRead::Bool, "false"},
    {"ShortStringAsInteger",
     {"Value", REG_SZ, StringData("on")},
     TRead::Integer,
     "Invalid data type for 'Value'"},
    {"LongStringAsInteger",
     {"Value", REG_SZ, StringData("yes!")},
     TRead::Integer,
     "Failed to get data for 'Value'"},
    {"StringAsBool", {"Value", REG_SZ, StringData("1")}, TRead::Bool, "Invalid data type for 'Value'"},
    {"EightByteDword",
     {"Value", REG_DWORD, std::string(8, '\1')},
     TRead::Integer,
     "Failed to get data for 'Value'"},
    {"BinaryAsInteger", {"Value", REG_BINARY, DwordData(1)}, TRead::Integer, "Invalid data type for 'Value'"},
    {"DwordAsString", {"Value", REG_DWORD, DwordData(1)}, TRead::String, "Invalid data type for 'Value'"},
    {"String", {"Value", REG_SZ, StringData("news.example.net")}, TRead::String, "news.example.net"},
    {"StringEndsAtFirstZero", {"Value", REG_SZ, std::string("ab\0cd\0", 6)}, TRead::String, "ab"},
    {"StringWithoutZero", {"Value", REG_SZ, "abc"}, TRead::String, "abc"},
    {"EmptyData", {"Value", REG_SZ, ""}, TRead::String, ""},
    {"ExpandStringUnexpanded", {"Value", REG_EXPAND_SZ, StringData("%HOME%\\x")}, TRead::String, "%HOME%\\x"},
    {"MissingValue", {"Other", REG_DWORD, DwordData(1)}, TRead::Integer, "Failed to get data for 'Value'"},
};

// Each generated test is named after its case's title.
INSTANTIATE_TEST_SUITE_P(Cases, KeyReads, ::testing::ValuesIn(kReadCases),
                         [](const auto& testParam) { return std::string(testParam.param.Title); });

using SettingsKey = SettingsFolder;

TEST_F(SettingsKey, WritesReadBackWithTheirTypesAndBytes) {
    TSettingsKey key;
    ASSERT_TRUE(key.OpenKey(kVarnelKeyPath, true));
    key.WriteInteger("Top", -7);
    key.WriteBool("Decode", true);
    key.WriteString("Address0", "news.example.net");
    key.WriteString("Empty", "");
    // The key is closed before the raw reads below open the database themselves.
    key.CloseKey();

    // -7 is stored as four bytes, lowest first. Strings get a terminating zero, so the
    // 16-character address is 17 bytes and the empty string is a single zero byte.
    EXPECT_EQ(Stored("Top"), (TRegistryValue{"Top", REG_DWORD, std::string("\xf9\xff\xff\xff", 4)}));
    EXPECT_EQ(Stored("Decode"), (TRegistryValue{"Decode", REG_DWORD, std::string("\1\0\0\0", 4)}));
    EXPECT_EQ(Stored("Address0"),
              (TRegistryValue{"Address0", REG_SZ, std::string("news.example.net\0", 17)}));
    EXPECT_EQ(Stored("Empty"), (TRegistryValue{"Empty", REG_SZ, std::string(1, '\0')}));
}

TEST_F(SettingsKey, OpenWithoutCreateFindsNothingAndCreatesNothing) {
    TSettingsKey key;
    // Opening without create finds nothing in an empty folder and does not create the database
    // file.
    EXPECT_FALSE(key.OpenKey(kVarnelKeyPath, false));
    EXPECT_FALSE(std::filesystem::exists(Database));

    ASSERT_TRUE(key.OpenKey(kVarnelKeyPath, true));
    key.CloseKey();
    EXPECT_TRUE(std::filesystem::exists(Database));
    EXPECT_TRUE(key.OpenKey(kVarnelKeyPath, false));
    // Parents come with the key, as in the registry; siblings do not.
    EXPECT_TRUE(key.OpenKey("\\Software\\Hollimer", false));
    EXPECT_FALSE(key.OpenKey("\\Software\\Other", false));
}

TEST_F(SettingsKey, WithoutAnOpenKeyWritesFailAndNothingExists) {
    TSettingsKey key;
    // With no key open, a lookup reports the value as absent and a write throws with the "set
    // data" message.
    EXPECT_FALSE(key.ValueExists("Decode"));
    try {
        key.WriteBool("Decode", true);
        FAIL() << "write without a key succeeded";
    } catch (const TSettingsError& error) {
        EXPECT_STREQ(error.what(), "Failed to set data for 'Decode'");
    }
}

// A name full of SQL punctuation is stored and read back as an ordinary name, and the other value
// stays intact. Names match without regard to case, so writing "address0" replaces "Address0".
TEST_F(SettingsKey, NamesAreDataNotSqlAndCompareWithoutCase) {
    const std::string hostile = "x'); DROP TABLE settings_value; --";
    TSettingsKey key;
    ASSERT_TRUE(key.OpenKey(kVarnelKeyPath, true));
    key.WriteString("Address0", "kept");
    key.WriteInteger(hostile, 5);
    EXPECT_EQ(key.ReadInteger(hostile), 5);
    EXPECT_EQ(key.ReadString("Address0"), "kept");
    EXPECT_TRUE(key.ValueExists("ADDRESS0"));
    key.WriteString("address0", "replaced");
    EXPECT_EQ(key.ReadString("Address0"), "replaced");
}

TEST_F(SettingsKey, DefaultDatabaseFollowsXdgConfigHome) {
    // With XDG_CONFIG_HOME set by the fixture, the database sits in a Varnel folder beneath it.
    EXPECT_EQ(DefaultSettingsDatabase(), Folder / "Varnel" / "settings.sqlite");
    const char* home = std::getenv("HOME");
    ASSERT_NE(home, nullptr);
    // A relative XDG_CONFIG_HOME is ignored, as is an empty one.
    for (const char* xdg : {"relative/config", ""}) {
        setenv("XDG_CONFIG_HOME", xdg, 1);
        EXPECT_EQ(DefaultSettingsDatabase(),
                  std::filesystem::path(home) / ".config" / "Varnel" / "settings.sqlite")
            << "XDG_CONFIG_HOME=" << xdg;
    }
}

}  // namespace
}  // namespace varnel::test
