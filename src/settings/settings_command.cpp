#include "settings/settings_command.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "settings/settings_database.h"
#include "settings/settings_text.h"

namespace varnel {
namespace {

std::string Lowered(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

bool IsVarnelKey(const std::string& keyPath) {
    return Lowered(NormalizeKeyPath(keyPath)) == Lowered(NormalizeKeyPath(kVarnelKeyPath));
}

// Says why the database cannot be used; false when it can.
bool ReportUnusable(const TSettingsDatabase& database, const std::filesystem::path& file,
                    std::ostream& err) {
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
    err << "Cannot open the settings file '" << file.string()
        << "': it cannot be created, is not readable or stays locked by another program.\n";
    return true;
}

}  // namespace

int ListSettings(std::ostream& out, std::ostream& err, const std::filesystem::path& database) {
    TSettingsDatabase store(database, false);
    if (ReportUnusable(store, database, err))
        return 1;
    try {
        std::vector<TRegistryValue> values;
        if (store.State() == TStoreState::Open && store.KeyExists(kVarnelKeyPath))
            values = store.List(kVarnelKeyPath);
        out << "; Varnel settings in " << database.string() << '\n'
            << FormatKeyLine(kVarnelKeyPath) << '\n';
        for (const TRegistryValue& value : values)
            out << FormatValueLine(value) << '\n';
        out.flush();
    } catch (const TSettingsDatabaseError& error) {
        err << "Cannot read the settings file '" << database.string() << "': " << error.what()
            << '\n';
        return 1;
    }
    return out ? 0 : 1;
}

int ApplySettingsText(std::istream& in, std::ostream& err, const std::filesystem::path& database) {
    std::vector<TSettingsLine> changes;
    bool wrong = false;
    std::string text;
    for (int number = 1; std::getline(in, text); ++number) {
        try {
            TSettingsLine line = ParseSettingsLine(text);
            if (line.Kind == TSettingsLine::TKind::Key && !IsVarnelKey(line.KeyPath))
                throw TSettingsError(std::string("only ") + FormatKeyLine(kVarnelKeyPath) +
                                     " can be changed");
            if (line.Kind == TSettingsLine::TKind::Value || line.Kind == TSettingsLine::TKind::Remove)
                changes.push_back(std::move(line));
        } catch (const TSettingsError& error) {
            err << "line " << number << ": " << error.what() << '\n';
            wrong = true;
        }
    }
    if (wrong) {
        err << "Nothing was changed.\n";
        return 1;
    }
    if (changes.empty())
        return 0;
    TSettingsDatabase store(database, true);
    if (ReportUnusable(store, database, err))
        return 1;
    try {
        TSettingsDatabase::TWriteTransaction transaction(store);
        store.CreateKey(kVarnelKeyPath);
        for (const TSettingsLine& change : changes) {
            if (change.Kind == TSettingsLine::TKind::Remove)
                store.Remove(kVarnelKeyPath, change.Value.Name);
            else
                store.Put(kVarnelKeyPath, change.Value);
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
        if (const int status = ApplySettingsText(in, err, database); status != 0)
            return status;
    }
    return ListSettings(out, err, database);
}

}  // namespace varnel
