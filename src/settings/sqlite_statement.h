#pragma once

// A prepared SQLite statement that finalises itself: the only way the store
// talks to SQLite, so every outside text goes in as a bound parameter.
// Owned by the function that runs it.

#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "settings/settings_database.h"

namespace varnel {

class TSqliteStatement {
public:
    TSqliteStatement(sqlite3* connection, const char* sql) : FConnection(connection) {
        if (sqlite3_prepare_v2(connection, sql, -1, &FStatement, nullptr) != SQLITE_OK) Fail();
    }
    ~TSqliteStatement() { sqlite3_finalize(FStatement); }
    TSqliteStatement(const TSqliteStatement&) = delete;
    TSqliteStatement& operator=(const TSqliteStatement&) = delete;

    TSqliteStatement& BindText(int index, std::string_view text) {
        Check(sqlite3_bind_text(FStatement, index, text.data(), static_cast<int>(text.size()),
                                SQLITE_TRANSIENT));
        return *this;
    }
    TSqliteStatement& BindBlob(int index, std::string_view bytes) {
        // A zero-length blob must stay a blob, not become NULL.
        Check(bytes.empty() ? sqlite3_bind_zeroblob(FStatement, index, 0)
                            : sqlite3_bind_blob(FStatement, index, bytes.data(),
                                                static_cast<int>(bytes.size()), SQLITE_TRANSIENT));
        return *this;
    }
    TSqliteStatement& BindInt(int index, std::int64_t value) {
        Check(sqlite3_bind_int64(FStatement, index, value));
        return *this;
    }

    // True while a row is there; false when done.
    bool Step() {
        const int rc = sqlite3_step(FStatement);
        if (rc == SQLITE_ROW) return true;
        if (rc == SQLITE_DONE) return false;
        Fail();
    }
    void Run() {
        while (Step()) {
        }
    }
    // Ready to run again with new bindings.
    void Reset() {
        sqlite3_reset(FStatement);
        sqlite3_clear_bindings(FStatement);
    }

    std::int64_t Int(int column) const { return sqlite3_column_int64(FStatement, column); }
    std::string Text(int column) const { return Bytes(column); }
    std::string Bytes(int column) const {
        const auto* data = static_cast<const char*>(sqlite3_column_blob(FStatement, column));
        const int size = sqlite3_column_bytes(FStatement, column);
        return data ? std::string(data, static_cast<std::size_t>(size)) : std::string();
    }

private:
    void Check(int rc) {
        if (rc != SQLITE_OK) Fail();
    }
    [[noreturn]] void Fail() {
        throw TSettingsDatabaseError(sqlite3_errmsg(FConnection),
                                     sqlite3_extended_errcode(FConnection) & 0xff);
    }

    sqlite3* FConnection;
    sqlite3_stmt* FStatement = nullptr;
};

}  // namespace varnel
