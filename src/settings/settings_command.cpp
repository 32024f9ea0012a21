/*
 * Carries out the settings command on a TSettingsDatabase. ListSettings opens the file without
 * creating it and prints the two fixed keys, then fill server keys from place 1 up to the first
 * missing one. ApplySettingsText parses every line before touching the file, giving each value or
 * removal line the canonical key above it. Only when all lines parse does it open the file,
 * creating it if needed, and apply everything in one write transaction.
 */
#include "settings/settings_command.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "settings/settings_database.h"
#include "settings/settings_text.h"
#include "settings/settings_values.h"

namespace varnel {
namespace {

// The cast to unsigned char keeps bytes above 127 a valid argument to std::tolower.
std::string Lowered(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Backslashes at either end and letter case are ignored, so "\software\x\" names the same key as
// "Software\X".
bool SameKey(const std::string& keyPath, const char* known) {
    return Lowered(NormalizeKeyPath(keyPath)) == Lowered(NormalizeKeyPath(known));
}

// The keys /settings lists and reads back, in listing order; the fill
// servers' follow them.
constexpr const char* kListedKeys[] = {kVarnelKeyPath, kTrustedCertificatesKeyPath};

// Returns the known spelling rather than the text given, because the trusted-certificate test in
// ApplySettingsText compares with ==.
std::string ListedKey(const std::string& keyPath) {
    for (const char* known : kListedKeys)
        if (SameKey(keyPath, known)) return known;
    if (const int place = FillServerPlace(keyPath); place > 0) return FillServerKeyPath(place);
    throw TSettingsError(std::string("only ") + FormatKeyLine(kVarnelKeyPath) + ", " +
                         FormatKeyLine(kTrustedCertificatesKeyPath) + " and " +
                         FormatKeyLine(std::string(kFillServersKeyPath) + "\\1") + " to \\" +
                         std::to_string(kMaxFillServers) + " can be changed");
}

bool IsPassword(const TRegistryValue& value) {
    return Lowered(value.Name) == Lowered(kFillPasswordValue);
}

// A stored password is listed as the placeholder, never as itself.
TRegistryValue Listed(const TRegistryValue& value) {
    // A password with no bytes, or only the terminating zero, is shown as stored, so the
    // placeholder appears only where a password exists.
    if (!IsPassword(value) || value.Data.empty() || value.Data == StringData({})) return value;
    return {value.Name, REG_SZ, StringData(kPasswordPlaceholder)};
}

// The placeholder read back keeps the password that is stored.
bool KeepsStoredPassword(const TSettingsLine& line) {
    // Only a REG_SZ line equal to the placeholder counts; such lines are dropped, so the stored
    // password is neither changed nor removed.
    return line.Kind == TSettingsLine::TKind::Value && IsPassword(line.Value) && line.Value.Type == REG_SZ &&
           line.Value.Data == StringData(kPasswordPlaceholder);
}

void ListKey(TSettingsDatabase& store, const std::string& keyPath, std::ostream& out) {
    std::vector<TRegistryValue> values;
    // A missing file or key still prints its key line, with no values under it.
    if (store.State() == TStoreState::Open && store.KeyExists(keyPath)) values = store.List(keyPath);
    out << FormatKeyLine(keyPath) << '\n';
    for (const TRegistryValue& value : values) out << FormatValueLine(Listed(value)) << '\n';
}

// A trusted certificate is its fingerprint as text, nothing else.
void CheckTrustedCertificate(const TSettingsLine& line) {
    if (line.Kind != TSettingsLine::TKind::Value) return;
    if (!StoredFingerprint(line.Value))
        throw TSettingsError("a trusted certificate is \"sha256:\" and 64 hex digits");
}

// Says why the database cannot be used; false when it can.
bool ReportUnusable(const TSettingsDatabase& database, const std::filesystem::path& file, std::ostream& err) {
    // Missing counts as usable; the listing then shows empty keys.
    switch (database.State()) {
        case TStoreState::Open:
        case TStoreState::Missing:
            return false;
        case TStoreState::Damaged:
            err << database.Problem() << '\n';
            return true;
        case TStoreState::Unavailable:
            break;
    }
    err << UnavailableStoreMessage(file) << '\n';
    return true;
}

}  // namespace

int ListSettings(std::ostream& out, std::ostream& err, const std::filesystem::path& database) {
    TSettingsDatabase store(database, false);
    if (ReportUnusable(store, database, err)) return 1;
    try {
        out << "; Varnel settings in " << database.string() << '\n';
        for (const char* keyPath : kListedKeys) ListKey(store, keyPath, out);
        // Stops at the first place without a key, so places after a gap are not listed.
        for (int place = 1; place <= kMaxFillServers && store.State() == TStoreState::Open; ++place) {
            if (!store.KeyExists(FillServerKeyPath(place))) break;
            ListKey(store, FillServerKeyPath(place), out);
        }
        out.flush();
    } catch (const TSettingsDatabaseError& error) {
        err << "Cannot read the settings file '" << database.string() << "': " << error.what() << '\n';
        return 1;
    }
    // A failed write to out, such as to a closed pipe, also gives 1.
    return out ? 0 : 1;
}

int ApplySettingsText(std::istream& in, std::ostream& err, const std::filesystem::path& database) {
    // Each change keeps the key it was given under in KeyPath; lines before
    // any key line go to the Varnel key.
    std::vector<TSettingsLine> changes;
    std::string currentKey = kVarnelKeyPath;
    bool wrong = false;
    std::string text;
    for (int number = 1; std::getline(in, text); ++number) {
        try {
            TSettingsLine line = ParseSettingsLine(text);
            // If ListedKey throws, currentKey keeps the previous key while the remaining lines are
            // still checked.
            if (line.Kind == TSettingsLine::TKind::Key) currentKey = ListedKey(line.KeyPath);
            // Key and removal lines under that key pass; only value lines are tested.
            if (currentKey == kTrustedCertificatesKeyPath) CheckTrustedCertificate(line);
            if (KeepsStoredPassword(line)) continue;
            if (line.Kind == TSettingsLine::TKind::Value || line.Kind == TSettingsLine::TKind::Remove) {
                line.KeyPath = currentKey;
                changes.push_back(std::move(line));
            }
        } catch (const TSettingsError& error) {
            err << "line " << number << ": " << error.what() << '\n';
            wrong = true;
        }
    }
    // Every wrong line has been reported by now, and the file was never opened.
    if (wrong) {
        err << "Nothing was changed.\n";
        return 1;
    }
    // With nothing to change the file is not opened, so it is not created either.
    if (changes.empty()) return 0;
    TSettingsDatabase store(database, true);
    if (ReportUnusable(store, database, err)) return 1;
    try {
        // A throw inside the loop skips Commit, and the transaction's destructor rolls every
        // change back.
        TSettingsDatabase::TWriteTransaction transaction(store);
        for (const TSettingsLine& change : changes) {
            // Each change, removals included, makes its key and parents exist; CreateKey's own
            // transaction joins this one.
            store.CreateKey(change.KeyPath);
            if (change.Kind == TSettingsLine::TKind::Remove)
                store.Remove(change.KeyPath, change.Value.Name);
            else
                store.Put(change.KeyPath, change.Value);
        }
        transaction.Commit();
    } catch (const TSettingsDatabaseError& error) {
        err << "Cannot write the settings file '" << database.string() << "': " << error.what()
            << ". Nothing was changed.\n";
        return 1;
    }
    return 0;
}

int RunSettingsCommand(std::istream& in, bool readInput, std::ostream& out, std::ostream& err,
                       const std::filesystem::path& database) {
    if (readInput) {
        // A failed apply skips the listing.
        if (const int status = ApplySettingsText(in, err, database); status != 0) return status;
    }
    return ListSettings(out, err, database);
}

}  // namespace varnel
