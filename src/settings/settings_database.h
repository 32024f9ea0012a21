#pragma once

// One connection to the settings database file: the SQLite layer under
// TSettingsKey and the settings listing. Whoever opens it owns it and closes
// it when done; the store keeps nothing between operations.
//
// The file is trusted only when it is a Varnel settings database. A file that
// is something else, or damaged, is left exactly as it is: it is never
// written, initialised over or deleted, and State() says Damaged.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "settings/registry_value.h"

struct sqlite3;

namespace varnel {

// A failed statement; its text is SQLite's. The key object turns it into the
// registry's messages.
class TSettingsDatabaseError : public std::runtime_error {
public:
    TSettingsDatabaseError(const std::string& message, int code) : std::runtime_error(message), FCode(code) {}
    // SQLite's primary result code (SQLITE_BUSY, SQLITE_NOTADB, ...).
    int Code() const { return FCode; }

private:
    int FCode;
};

enum class TStoreState {
    Open,         // usable
    Missing,      // no database yet and not asked to create one
    Unavailable,  // cannot be opened or created, or locked past the busy time-out
    Damaged,      // not a Varnel settings database, or damaged: never touched
};

// How long a statement waits for another process's lock before failing.
inline constexpr int kSettingsBusyTimeoutMs = 2000;

class TSettingsDatabase {
public:
    // With canCreate a missing folder and file are made; without it a
    // missing file gives Missing and nothing is created.
    TSettingsDatabase(const std::filesystem::path& file, bool canCreate);
    ~TSettingsDatabase();
    TSettingsDatabase(const TSettingsDatabase&) = delete;
    TSettingsDatabase& operator=(const TSettingsDatabase&) = delete;

    TStoreState State() const { return FState; }
    // For Damaged: one sentence naming the file, fit for an error box.
    const std::string& Problem() const { return FProblem; }

    // Key paths are as the registry spells them ("\Software\Hollimer\Varnel");
    // case and the leading backslash do not matter. All of these need State()
    // Open and throw TSettingsDatabaseError when a statement fails.
    bool KeyExists(const std::string& keyPath);
    void CreateKey(const std::string& keyPath);  // with every parent
    std::optional<TRegistryValue> Find(const std::string& keyPath, const std::string& name);
    void Put(const std::string& keyPath, const TRegistryValue& value);
    bool Remove(const std::string& keyPath, const std::string& name);
    // The key, every key below it and all their values.
    void RemoveKey(const std::string& keyPath);
    std::vector<TRegistryValue> List(const std::string& keyPath);
    // The key's value names in stored order, and one value's data size in
    // bytes (nothing when it is absent): neither reads any data, which may
    // be of any size.
    std::vector<std::string> Names(const std::string& keyPath);
    std::optional<std::size_t> DataSize(const std::string& keyPath, const std::string& name);

    // Groups several statements into one write transaction; without it each
    // statement is a transaction of its own. Nested inside another, it joins
    // the outer one.
    class TWriteTransaction {
    public:
        explicit TWriteTransaction(TSettingsDatabase& database);
        ~TWriteTransaction();  // rolls back unless committed
        TWriteTransaction(const TWriteTransaction&) = delete;
        TWriteTransaction& operator=(const TWriteTransaction&) = delete;
        void Commit();

    private:
        TSettingsDatabase& FDatabase;
        bool FDone = false;
    };

private:
    void Inspect(bool canCreate);
    void Initialise();
    void Execute(const char* sql);
    void MarkDamaged();

    std::filesystem::path FFile;
    sqlite3* FConnection = nullptr;
    TStoreState FState = TStoreState::Unavailable;
    std::string FProblem;
};

// Why a database in State() Unavailable cannot be used, naming the file: one
// sentence, the same wherever it is said.
std::string UnavailableStoreMessage(const std::filesystem::path& file);

// Key path as stored: no leading or trailing backslashes.
std::string NormalizeKeyPath(const std::string& keyPath);

}  // namespace varnel
