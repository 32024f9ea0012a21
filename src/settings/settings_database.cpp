/*
 * Keeps settings keys and values in a SQLite file with two tables and sorts each opened file into
 * a TStoreState. Open needs this program's application id, both tables and a clean quick check. A
 * blank file may not be created read-only, so it is Missing, while a foreign or corrupt file is
 * Damaged and left untouched. Members normalize key paths alike and compare through the NOCASE
 * columns, and multi-statement writes run in a TWriteTransaction that joins any outer one.
 */
#include "settings/settings_database.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include <cstdint>
#include <system_error>

#include "settings/sqlite_statement.h"

namespace varnel {
namespace {

// "VRNL": marks a database as ours, so a foreign SQLite file at our path is
// refused instead of having our tables added to it.
constexpr std::int64_t kApplicationId = 0x56524E4C;

// Names and key paths compare without case, as the registry's do.
constexpr const char* kSchema[] = {
    "CREATE TABLE settings_key ("
    " path TEXT NOT NULL COLLATE NOCASE PRIMARY KEY)",
    "CREATE TABLE settings_value ("
    " key_path TEXT NOT NULL COLLATE NOCASE,"
    " name TEXT NOT NULL COLLATE NOCASE,"
    " type INTEGER NOT NULL,"
    " data BLOB NOT NULL,"
    " PRIMARY KEY (key_path, name))",
};

// The two facts Inspect decides by; a field stays 0 when its query returns no row.
struct THeader {
    std::int64_t ApplicationId = 0;
    std::int64_t SchemaEntries = 0;
};

THeader ReadHeader(sqlite3* connection) {
    THeader header;
    TSqliteStatement id(connection, "PRAGMA application_id");
    if (id.Step()) header.ApplicationId = id.Int(0);
    TSqliteStatement schema(connection, "SELECT count(*) FROM sqlite_schema");
    if (schema.Step()) header.SchemaEntries = schema.Int(0);
    return header;
}

bool HasOurTables(sqlite3* connection) {
    TSqliteStatement tables(connection,
                            "SELECT count(*) FROM sqlite_schema WHERE type = 'table'"
                            " AND name IN ('settings_key', 'settings_value')");
    // Both names must exist as tables; either alone is not enough.
    return tables.Step() && tables.Int(0) == 2;
}

bool PassesQuickCheck(sqlite3* connection) {
    TSqliteStatement check(connection, "PRAGMA quick_check(1)");
    // quick_check(1) reports at most one problem, and a first row reading "ok" means it found
    // none.
    return check.Step() && check.Text(0) == "ok";
}

// Folders made on the way are 0700 and a new file 0600, whatever the umask
// (the base directory rule): another user must not be able to swap in a
// settings file. What exists already is left as it is.
bool CreatePrivately(const std::filesystem::path& file) {
    // Walks up from the file's folder collecting folders that do not exist, giving up when
    // exists() fails or a missing root is reached, then creates them from the outermost inward.
    std::vector<std::filesystem::path> missing;
    std::error_code error;
    for (std::filesystem::path folder = file.parent_path();
         !folder.empty() && !std::filesystem::exists(folder, error); folder = folder.parent_path()) {
        if (error || folder == folder.parent_path()) return false;
        missing.push_back(folder);
    }
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
        // EEXIST is accepted, since another process may make the same folder in between.
        if (::mkdir(it->c_str(), 0700) != 0 && errno != EEXIST) return false;
        ::chmod(it->c_str(), 0700);
    }
    // O_EXCL never opens an existing file; when the file is there open fails, true is still
    // returned and the file is left to SQLite.
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
        // An empty file is an empty database to SQLite; its journals take its mode.
        ::fchmod(fd, 0600);
        ::close(fd);
    }
    return true;
}

}  // namespace

// Strips backslashes at both ends only: "\A\B\" becomes "A\B", and "\\" becomes empty, which
// callers take as the root key.
std::string NormalizeKeyPath(const std::string& keyPath) {
    const auto first = keyPath.find_first_not_of('\\');
    if (first == std::string::npos) return {};
    const auto last = keyPath.find_last_not_of('\\');
    return keyPath.substr(first, last - first + 1);
}

TSettingsDatabase::TSettingsDatabase(const std::filesystem::path& file, bool canCreate) : FFile(file) {
    std::error_code error;
    if (!canCreate) {
        if (!std::filesystem::exists(file, error)) {
            // Without canCreate an absent file is Missing, and one whose existence cannot be
            // checked is Unavailable; nothing is created.
            FState = error ? TStoreState::Unavailable : TStoreState::Missing;
            return;
        }
    } else if (!CreatePrivately(file)) {
        return;
    }
    const int flags = SQLITE_OPEN_READWRITE | (canCreate ? SQLITE_OPEN_CREATE : 0);
    if (sqlite3_open_v2(file.c_str(), &FConnection, flags, nullptr) != SQLITE_OK) return;
    sqlite3_extended_result_codes(FConnection, 1);
    // Waits up to kSettingsBusyTimeoutMs for another process's lock before a statement gives up.
    sqlite3_busy_timeout(FConnection, kSettingsBusyTimeoutMs);
    Inspect(canCreate);
}

TSettingsDatabase::~TSettingsDatabase() {
    // sqlite3_close accepts a null handle, so this also holds when open was never reached.
    sqlite3_close(FConnection);
}

void TSettingsDatabase::Inspect(bool canCreate) {
    try {
        const THeader header = ReadHeader(FConnection);
        // Our id needs both tables and a clean check. No id with an empty schema is a blank file,
        // Missing when read-only and initialised otherwise. Anything else, such as another id or
        // someone else's tables, is Damaged.
        if (header.ApplicationId == kApplicationId) {
            if (!HasOurTables(FConnection) || !PassesQuickCheck(FConnection)) return MarkDamaged();
            FState = TStoreState::Open;
        } else if (header.ApplicationId == 0 && header.SchemaEntries == 0) {
            if (!canCreate) {
                FState = TStoreState::Missing;
                return;
            }
            Initialise();
        } else {
            MarkDamaged();
        }
    } catch (const TSettingsDatabaseError& error) {
        // A file SQLite cannot read as a database, or finds corrupt, is Damaged; other errors,
        // such as a lock held too long, make the store Unavailable.
        if (error.Code() == SQLITE_NOTADB || error.Code() == SQLITE_CORRUPT)
            MarkDamaged();
        else
            FState = TStoreState::Unavailable;
    }
}

void TSettingsDatabase::Initialise() {
    // Another process may be creating the same file right now: decide again
    // under the write lock.
    TWriteTransaction transaction(*this);
    const THeader header = ReadHeader(FConnection);
    // If another process finished initialising while this one waited, the id now matches and only
    // the empty transaction is committed.
    if (header.ApplicationId != kApplicationId) {
        // Returning skips Commit, so the destructor rolls the transaction back.
        if (header.ApplicationId != 0 || header.SchemaEntries != 0) return MarkDamaged();
        // A pragma takes no parameters; the number is our own constant.
        Execute(("PRAGMA application_id = " + std::to_string(kApplicationId)).c_str());
        Execute("PRAGMA user_version = 1");
        for (const char* statement : kSchema) Execute(statement);
    }
    transaction.Commit();
    FState = TStoreState::Open;
}

void TSettingsDatabase::MarkDamaged() {
    FState = TStoreState::Damaged;
    FProblem = "The settings file '" + FFile.string() +
               "' is damaged or is not a Varnel settings database. It was left unchanged;"
               " Varnel runs with its default settings and does not save them.";
}

void TSettingsDatabase::Execute(const char* sql) {
    TSqliteStatement(FConnection, sql).Run();
}

bool TSettingsDatabase::KeyExists(const std::string& keyPath) {
    const std::string path = NormalizeKeyPath(keyPath);
    // The empty path is the root, which always exists.
    if (path.empty()) return true;
    TSqliteStatement query(FConnection, "SELECT 1 FROM settings_key WHERE path = ?1");
    query.BindText(1, path);
    return query.Step();
}

void TSettingsDatabase::CreateKey(const std::string& keyPath) {
    const std::string path = NormalizeKeyPath(keyPath);
    if (path.empty()) return;
    TWriteTransaction transaction(*this);
    TSqliteStatement insert(FConnection, "INSERT OR IGNORE INTO settings_key (path) VALUES (?1)");
    // "A\B\C" makes "A", "A\B" and "A\B\C", as the registry creates parents.
    for (std::size_t end = path.find('\\');; end = path.find('\\', end + 1)) {
        // For "A\B\C", end takes 1, 3 and then npos, and substr(0, npos) is the whole path; INSERT
        // OR IGNORE makes existing parents harmless, and Reset lets the statement be bound again.
        insert.BindText(1, NormalizeKeyPath(path.substr(0, end))).Run();
        insert.Reset();
        if (end == std::string::npos) break;
    }
    transaction.Commit();
}

std::optional<TRegistryValue> TSettingsDatabase::Find(const std::string& keyPath, const std::string& name) {
    TSqliteStatement query(FConnection,
                           "SELECT name, type, data FROM settings_value"
                           " WHERE key_path = ?1 AND name = ?2");
    query.BindText(1, NormalizeKeyPath(keyPath)).BindText(2, name);
    // No row means no value of that name under that key, matched without case.
    if (!query.Step()) return std::nullopt;
    return TRegistryValue{query.Text(0), query.Int(1), query.Bytes(2)};
}

// Put adds no settings_key row; ApplySettingsText calls CreateKey first so the key exists.
void TSettingsDatabase::Put(const std::string& keyPath, const TRegistryValue& value) {
    // An update in place keeps the value's position in the listing.
    TSqliteStatement upsert(FConnection,
                            "INSERT INTO settings_value (key_path, name, type, data)"
                            " VALUES (?1, ?2, ?3, ?4) ON CONFLICT (key_path, name)"
                            " DO UPDATE SET type = excluded.type, data = excluded.data");
    upsert.BindText(1, NormalizeKeyPath(keyPath))
        .BindText(2, value.Name)
        .BindInt(3, value.Type)
        .BindBlob(4, value.Data)
        .Run();
}

bool TSettingsDatabase::Remove(const std::string& keyPath, const std::string& name) {
    TSqliteStatement remove(FConnection, "DELETE FROM settings_value WHERE key_path = ?1 AND name = ?2");
    remove.BindText(1, NormalizeKeyPath(keyPath)).BindText(2, name).Run();
    // sqlite3_changes counts the rows the last statement deleted, so the result is true only when
    // a value existed.
    return sqlite3_changes(FConnection) > 0;
}

// Removes the key, its values and every key below it, but never the root. For "A\B", the prefix
// "A\B\" matches "a\b\C" but not "A\BC".
void TSettingsDatabase::RemoveKey(const std::string& keyPath) {
    const std::string path = NormalizeKeyPath(keyPath);
    if (path.empty()) return;
    TWriteTransaction transaction(*this);
    // A prefix compare, not LIKE: key names may hold '%' and '_'.
    TSqliteStatement removeValues(FConnection,
                                  "DELETE FROM settings_value WHERE key_path = ?1"
                                  " OR substr(key_path, 1, length(?1) + 1) = ?1 || '\\' COLLATE NOCASE");
    removeValues.BindText(1, path).Run();
    TSqliteStatement removeKeys(FConnection,
                                "DELETE FROM settings_key WHERE path = ?1"
                                " OR substr(path, 1, length(?1) + 1) = ?1 || '\\' COLLATE NOCASE");
    removeKeys.BindText(1, path).Run();
    transaction.Commit();
}

std::vector<TRegistryValue> TSettingsDatabase::List(const std::string& keyPath) {
    TSqliteStatement query(FConnection,
                           "SELECT name, type, data FROM settings_value"
                           " WHERE key_path = ?1 ORDER BY rowid");
    query.BindText(1, NormalizeKeyPath(keyPath));
    std::vector<TRegistryValue> values;
    while (query.Step()) values.push_back(TRegistryValue{query.Text(0), query.Int(1), query.Bytes(2)});
    return values;
}

std::vector<std::string> TSettingsDatabase::Names(const std::string& keyPath) {
    TSqliteStatement query(FConnection, "SELECT name FROM settings_value WHERE key_path = ?1 ORDER BY rowid");
    query.BindText(1, NormalizeKeyPath(keyPath));
    std::vector<std::string> names;
    while (query.Step()) names.push_back(query.Text(0));
    return names;
}

std::optional<std::size_t> TSettingsDatabase::DataSize(const std::string& keyPath, const std::string& name) {
    TSqliteStatement query(FConnection,
                           "SELECT length(data) FROM settings_value"
                           " WHERE key_path = ?1 AND name = ?2");
    query.BindText(1, NormalizeKeyPath(keyPath)).BindText(2, name);
    if (!query.Step()) return std::nullopt;
    // length() of a BLOB is its byte count.
    return static_cast<std::size_t>(query.Int(0));
}

std::string UnavailableStoreMessage(const std::filesystem::path& file) {
    return "Cannot open the settings file '" + file.string() +
           "': it cannot be created, is not readable or stays locked by another program.";
}

// BEGIN IMMEDIATE takes the write lock at once, so a read made inside the transaction cannot be
// overtaken by another writer before this one writes.
TSettingsDatabase::TWriteTransaction::TWriteTransaction(TSettingsDatabase& database) : FDatabase(database) {
    // Inside a transaction already: the outer one commits or rolls back.
    if (!sqlite3_get_autocommit(FDatabase.FConnection)) {
        FDone = true;
        return;
    }
    FDatabase.Execute("BEGIN IMMEDIATE");
}

TSettingsDatabase::TWriteTransaction::~TWriteTransaction() {
    // Reached without Commit, as when a statement throws, the transaction is rolled back; the
    // result is ignored so the destructor raises nothing.
    if (!FDone) sqlite3_exec(FDatabase.FConnection, "ROLLBACK", nullptr, nullptr, nullptr);
}

void TSettingsDatabase::TWriteTransaction::Commit() {
    if (FDone) return;
    // If COMMIT raises an error, FDone stays false and the destructor rolls back.
    FDatabase.Execute("COMMIT");
    FDone = true;
}

}  // namespace varnel
