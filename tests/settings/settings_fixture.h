/*
 * Gives each gtest fixture its own settings location. SetUp creates a uniquely named temporary
 * folder, saves any earlier XDG_CONFIG_HOME, points the variable at the folder and records the
 * database path derived from it. TearDown puts the variable back and deletes the folder. The Store
 * helpers open the database with create, make the program's key and put one raw typed value.
 * Stored and StoredInteger open without create and read back exactly what is there. FileBytes and
 * WriteFile read and write whole files.
 */
#pragma once

// A private settings folder per test: XDG_CONFIG_HOME points at a fresh temp
// folder, so DefaultSettingsDatabase() lands in it, and both go when the test
// ends. Helpers put raw values in and look at them past the key object.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "settings/settings_database.h"
#include "settings/settings_key.h"

namespace varnel::test {

class SettingsFolder : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the XXXXXX in place and creates the folder. If it fails, ASSERT_NE
        // returns from SetUp before the variable is changed.
        std::string pattern = (std::filesystem::temp_directory_path() / "varnel-settings-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        Folder = pattern;
        // The earlier value is kept so TearDown can restore it. If there was none, TearDown unsets
        // the variable instead.
        if (const char* old = std::getenv("XDG_CONFIG_HOME")) OldXdg = old;
        setenv("XDG_CONFIG_HOME", Folder.c_str(), 1);
        // Taken after setenv, so the path lies inside Folder.
        Database = DefaultSettingsDatabase();
    }
    void TearDown() override {
        if (OldXdg)
            setenv("XDG_CONFIG_HOME", OldXdg->c_str(), 1);
        else
            unsetenv("XDG_CONFIG_HOME");
        std::error_code ignored;
        // Owner permissions are added back first so remove_all can clear the folder even if its
        // mode was narrowed. Both calls take an error_code, so cleanup does not throw.
        std::filesystem::permissions(Folder, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ignored);
        std::filesystem::remove_all(Folder, ignored);
    }

    void Store(const TRegistryValue& value) {
        TSettingsDatabase database(Database, true);
        ASSERT_EQ(database.State(), TStoreState::Open);
        // The key is created before the value is put.
        database.CreateKey(kVarnelKeyPath);
        database.Put(kVarnelKeyPath, value);
    }
    void StoreInteger(const std::string& name, std::int32_t value) {
        Store({name, REG_DWORD, DwordData(value)});
    }
    void StoreString(const std::string& name, const std::string& text) {
        Store({name, REG_SZ, StringData(text)});
    }
    std::optional<TRegistryValue> Stored(const std::string& name) {
        // Opened without create, so looking never makes a database file. A database that is not
        // there reads as no value.
        TSettingsDatabase database(Database, false);
        if (database.State() != TStoreState::Open) return std::nullopt;
        return database.Find(kVarnelKeyPath, name);
    }
    std::optional<std::int32_t> StoredInteger(const std::string& name) {
        const auto value = Stored(name);
        // Anything other than a four-byte dword gives nullopt rather than a misread number.
        if (!value || value->Type != REG_DWORD || value->Data.size() != 4) return std::nullopt;
        return static_cast<std::int32_t>(DwordBits(value->Data));
    }

    static std::string FileBytes(const std::filesystem::path& file) {
        std::ifstream in(file, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    static void WriteFile(const std::filesystem::path& file, const std::string& bytes) {
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << bytes;
    }

    std::filesystem::path Folder;
    // The path DefaultSettingsDatabase gave once XDG_CONFIG_HOME pointed at Folder.
    std::filesystem::path Database;
    std::optional<std::string> OldXdg;
};

}  // namespace varnel::test
