// A store that cannot be used: missing folders, a file that is not ours or is
// damaged, a lock held by another program, a read-only file, and two
// processes writing at once.

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sstream>

#include "settings/settings_command.h"
#include "settings/settings_operations.h"
#include "settings_fixture.h"

namespace varnel::test {
namespace {

// The load keeps the defaults and every save does nothing, without an error.
void ExpectOperationsDoNothing(const std::filesystem::path& database) {
    // A non-empty address list and a non-default port would show up on a later load if any save
    // had written them.
    TStoredSettings settings;
    settings.Addresses = {"a.example.net"};
    settings.RemotePort = 563;
    EXPECT_NO_THROW(SaveOptions(settings, database));
    EXPECT_NO_THROW(SaveConnectionSettings(settings, database));
    EXPECT_NO_THROW(SaveWindowState(settings, database));
    TLoadedSettings loaded;
    // An empty TLoadSkips means the caller supplies nothing itself, so every value comes from the
    // store.
    EXPECT_NO_THROW(loaded = LoadSettings({}, database));
    // Except "Use TLS", which may be stored on: its default would relay in plain text.
    EXPECT_EQ(loaded.Skipped, std::vector<std::string>{"Use TLS: the settings cannot be read; nothing is "
                                                       "relayed until TLS is turned on or off"});
    // TlsUnknown records that the TLS choice could not be read from the store.
    EXPECT_TRUE(loaded.TlsUnknown);
    // Setting UseTls in the skips means the caller decides TLS itself, so the load must not flag
    // TLS as unknown.
    TLoadSkips told;
    told.UseTls = true;
    EXPECT_FALSE(LoadSettings(told, database).TlsUnknown) << "the command line said which";
    // 119 is the remote port a load returns when nothing could be read.
    EXPECT_EQ(loaded.Values.RemotePort, 119);
    EXPECT_TRUE(loaded.Values.Addresses.empty());
}

// The file is opened through sqlite3 directly, bypassing the settings code. An ASSERT failure here
// returns only from this helper.
void RawSql(const std::filesystem::path& file, const char* sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);
}

using SettingsStoreFailure = SettingsFolder;

// Masking keeps only the permission bits, so the checks compare plain modes such as 0700.
std::filesystem::perms Mode(const std::filesystem::path& path) {
    return std::filesystem::status(path).permissions() & std::filesystem::perms::mask;
}

// Under umask 000 the folders and the file were world-writable, so another
// user could swap in settings with "Run Locally" off.
TEST_F(SettingsStoreFailure, NewFoldersAndFileArePrivateWhateverTheUmask) {
    using std::filesystem::perms;
    // This folder already exists with mode 0755. It must keep that mode, because only folders the
    // save creates are made private.
    const std::filesystem::path existing = Folder / "shared";
    std::filesystem::create_directory(existing);
    std::filesystem::permissions(existing, perms::owner_all | perms::group_read | perms::group_exec |
                                               perms::others_read | perms::others_exec);
    // Pointing XDG_CONFIG_HOME here places the default database under existing/config/Varnel, and
    // neither folder exists yet.
    setenv("XDG_CONFIG_HOME", (existing / "config").c_str(), 1);
    // With umask 0, nothing is masked off, so any private mode has to be set explicitly. The old
    // mask is restored before the checks run.
    const mode_t previous = ::umask(0);
    TStoredSettings settings;
    settings.Addresses = {"news.example.net"};
    SaveConnectionSettings(settings, DefaultSettingsDatabase());
    ::umask(previous);

    // The created folders must be 0700 and the file 0600.
    EXPECT_EQ(Mode(existing / "config"), perms::owner_all);
    EXPECT_EQ(Mode(existing / "config" / "Varnel"), perms::owner_all);
    EXPECT_EQ(Mode(DefaultSettingsDatabase()), perms::owner_read | perms::owner_write);
    EXPECT_EQ(Mode(existing), perms::owner_all | perms::group_read | perms::group_exec | perms::others_read |
                                  perms::others_exec);
    EXPECT_EQ(LoadSettings({}, DefaultSettingsDatabase()).Values.AddressText, "news.example.net");
}

TEST_F(SettingsStoreFailure, FolderWhereTheFileShouldBeMeansNoStore) {
    // A directory sits where the database file should be, so the store cannot be opened or
    // created.
    std::filesystem::create_directories(Database);
    ExpectOperationsDoNothing(Database);
    TSettingsKey key;
    // Opening the key fails, yet StoreProblem stays empty. This case is reported as unavailable,
    // not as damaged.
    EXPECT_FALSE(key.OpenKey(kVarnelKeyPath, true));
    EXPECT_EQ(key.StoreProblem(), "");
    EXPECT_TRUE(std::filesystem::is_directory(Database));
    // The load says what the settings listing says.
    const std::string unavailable = LoadSettings().StoreUnavailable;
    EXPECT_NE(unavailable.find("'" + Database.string() + "'"), std::string::npos) << unavailable;
    std::ostringstream out, err;
    // The listing fails with status 1 and writes exactly the load's message, plus a newline, to
    // the error stream.
    EXPECT_EQ(ListSettings(out, err), 1);
    EXPECT_EQ(err.str(), unavailable + "\n");
}

// The config home is a regular file, so no folders can be created beneath it, and the file's
// content must stay "x".
TEST_F(SettingsStoreFailure, ConfigHomeThatIsAFileMeansNoStore) {
    WriteFile(Folder / "plain-file", "x");
    setenv("XDG_CONFIG_HOME", (Folder / "plain-file").c_str(), 1);
    ExpectOperationsDoNothing(DefaultSettingsDatabase());
    EXPECT_EQ(FileBytes(Folder / "plain-file"), "x");
}

enum class TBadFile { NotSqlite, ForeignSqlite, DamagedPage };

// Gives the name used in parameterized test names. "?" is returned only for a value outside the
// three enumerators.
const char* BadFileName(TBadFile file) {
    switch (file) {
        case TBadFile::NotSqlite:
            return "NotSqlite";
        case TBadFile::ForeignSqlite:
            return "ForeignSqlite";
        case TBadFile::DamagedPage:
            return "DamagedPage";
    }
    return "?";
}

void PrintTo(TBadFile file, std::ostream* out) {
    *out << BadFileName(file);
}

class BadSettingsFile : public SettingsFolder, public ::testing::WithParamInterface<TBadFile> {
protected:
    void MakeBadFile() {
        switch (GetParam()) {
            case TBadFile::NotSqlite:
                // The file starts with plain settings text instead of a SQLite header; the padding
                // makes it larger than a few bytes.
                WriteFile(Database, "[Varnel]\nShow Hints=1\n" + std::string(5000, 'z'));
                break;
            case TBadFile::ForeignSqlite:
                std::filesystem::create_directories(Database.parent_path());
                // This is a valid SQLite database whose only table is unknown to the settings
                // code.
                RawSql(Database, "CREATE TABLE notes (text TEXT); INSERT INTO notes VALUES ('mine');");
                break;
            case TBadFile::DamagedPage: {
                // A real store is written, then bytes 4096 to 8191 are overwritten. The size check
                // makes sure that damaged range lies wholly inside the file.
                SaveOptions(TStoredSettings());
                std::string bytes = FileBytes(Database);
                ASSERT_GT(bytes.size(), 8192u);
                std::fill(bytes.begin() + 4096, bytes.begin() + 8192, '\xa5');
                WriteFile(Database, bytes);
                break;
            }
        }
    }
};

TEST_P(BadSettingsFile, IsReportedOnceAndNeverChanged) {
    MakeBadFile();
    // The bytes are captured before any operation, so the final comparison shows that nothing in
    // the sequence changed the file.
    const std::string before = FileBytes(Database);

    // The problem message must quote the file's path and call it damaged.
    const std::string problem = LoadSettings().StoreProblem;
    EXPECT_NE(problem.find("'" + Database.string() + "'"), std::string::npos) << problem;
    EXPECT_NE(problem.find("damaged"), std::string::npos) << problem;
    ExpectOperationsDoNothing(Database);

    std::ostringstream out, err;
    EXPECT_EQ(ListSettings(out, err), 1);
    EXPECT_EQ(err.str(), problem + "\n");
    // Applying a settings line in registry-export form must also fail with status 1 and write
    // nothing.
    std::istringstream fix("\"Decode\"=dword:00000000\n");
    EXPECT_EQ(ApplySettingsText(fix, err), 1);

    EXPECT_EQ(FileBytes(Database), before);
    // Exactly one entry left in the folder means no journal, backup or replacement file was
    // created beside the store.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Database.parent_path()),
                            std::filesystem::directory_iterator()),
              1);
}

INSTANTIATE_TEST_SUITE_P(Cases, BadSettingsFile,
                         ::testing::Values(TBadFile::NotSqlite, TBadFile::ForeignSqlite,
                                           TBadFile::DamagedPage),
                         [](const auto& testParam) { return std::string(BadFileName(testParam.param)); });

// A zero-length file is taken up as a new store, not reported as damaged.
TEST_F(SettingsStoreFailure, EmptyFileBecomesTheStore) {
    WriteFile(Database, "");
    TStoredSettings settings;
    settings.Options[TOption::Decode] = false;
    SaveOptions(settings);
    EXPECT_EQ(StoredInteger("Decode"), 0);
}

TEST_F(SettingsStoreFailure, WriteLockHeldTooLongFailsTheFirstWriteAndStops) {
    StoreInteger("Remote Port", 563);
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(Database.c_str(), &other), SQLITE_OK);
    // BEGIN IMMEDIATE gives the other connection the write lock until it rolls back.
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);

    // Readers still get in while another program holds the write lock.
    const TLoadedSettings loaded = LoadSettings();
    EXPECT_TRUE(loaded.Skipped.empty());
    EXPECT_EQ(loaded.Values.RemotePort, 563);
    try {
        SaveOptions(TStoredSettings());
        ADD_FAILURE() << "a write went through another program's lock";
    } catch (const TSettingsError& error) {
        // SaveOptions writes "Stay On Top" first, so the first failed write names it.
        EXPECT_STREQ(error.what(), "Failed to set data for 'Stay On Top'");
    }
    // The lock is released before the checks so that the reads below are not blocked.
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    // Neither value was stored, which shows the save stopped at its first failure instead of going
    // on with the remaining options.
    EXPECT_FALSE(Stored("Stay On Top"));
    EXPECT_FALSE(Stored("Show Hints"));
}

TEST_F(SettingsStoreFailure, ReadOnlyFileLoadsButRefusesWrites) {
    // Root can write files whatever their permission bits, so the refusal cannot be tested.
    if (geteuid() == 0) GTEST_SKIP() << "root writes read-only files";
    StoreInteger("Decode", 0);
    // The file becomes read-only for its owner, mode 0400.
    std::filesystem::permissions(Database, std::filesystem::perms::owner_read);
    const TLoadedSettings loaded = LoadSettings();
    EXPECT_TRUE(loaded.Skipped.empty());
    const TStoredSettings& settings = loaded.Values;
    EXPECT_FALSE(settings.Options[TOption::Decode]);
    try {
        SaveWindowState(settings);
        ADD_FAILURE() << "a read-only store took a write";
    } catch (const TSettingsError& error) {
        // Maximized is the first value SaveWindowState writes, so the error names it.
        EXPECT_STREQ(error.what(), "Failed to set data for 'Maximized'");
    }
}

// Each writer stores its own address, as long as one may be, over and over;
// every read must see one of them whole.
TEST_F(SettingsStoreFailure, TwoProcessesWritingAtOnceLeaveWholeValues) {
    StoreInteger("Addresses Saved", 1);
    // The seeded full-length 'a' address lets reads that run before any write see one whole value.
    StoreString("Address0", std::string(kMaxAddressLength, 'a'));
    constexpr int kWrites = 40;
    std::vector<pid_t> writers;
    for (char letter : {'a', 'b'}) {
        // Each child runs its own writes and leaves through _exit with status 0 or 1. _exit skips
        // atexit handlers and static destructors, so the child does not run the parent's test
        // teardown.
        const pid_t pid = fork();
        ASSERT_NE(pid, -1);
        if (pid == 0) {
            int status = 0;
            try {
                TStoredSettings settings;
                settings.Addresses = {std::string(kMaxAddressLength, letter)};
                settings.RemotePort = 563;
                for (int i = 0; i < kWrites; ++i) {
                    // The Decode value differs per writer, so the option writes also contend with
                    // each other.
                    settings.Options[TOption::Decode] = letter == 'a';
                    SaveConnectionSettings(settings);
                    SaveOptions(settings);
                }
            } catch (...) {
                status = 1;
            }
            _exit(status);
        }
        writers.push_back(pid);
    }
    // Read for as long as a writer is still at work.
    int torn = 0;
    int reads = 0;
    std::vector<int> statuses;
    // Reads continue until both children are reaped. waitpid with WNOHANG reaps any finished child
    // without blocking the next read.
    while (statuses.size() < writers.size()) {
        const TLoadedSettings loaded = LoadSettings();
        EXPECT_TRUE(loaded.Skipped.empty());
        const TStoredSettings& settings = loaded.Values;
        ++reads;
        // Any result other than exactly one address made entirely of 'a' or entirely of 'b' counts
        // as torn.
        if (settings.Addresses.size() != 1 || (settings.Addresses[0] != std::string(kMaxAddressLength, 'a') &&
                                               settings.Addresses[0] != std::string(kMaxAddressLength, 'b')))
            ++torn;
        int status = 0;
        if (const pid_t done = waitpid(-1, &status, WNOHANG); done > 0) statuses.push_back(status);
    }
    for (int status : statuses)
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a writer failed";
    // More than one read must happen, so the check covers more than a single snapshot.
    EXPECT_GT(reads, 1);
    EXPECT_EQ(torn, 0);
}

}  // namespace
}  // namespace varnel::test
