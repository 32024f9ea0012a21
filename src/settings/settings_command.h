#pragma once

// `varnel /settings`: shows the stored values as text (see settings_text.h)
// and, when given such text, applies it first. Lets a person see and fix the
// settings without a registry editor. Each returns the process exit code and
// writes its errors to `err`.

#include <filesystem>
#include <istream>
#include <ostream>

#include "settings/settings_key.h"

namespace varnel {

// What the listing shows in a fill server's stored password's place; given
// back, it keeps the stored password.
inline constexpr const char* kPasswordPlaceholder = "<stored password>";

// Prints every value under the key, one a line; creates nothing.
int ListSettings(std::ostream& out, std::ostream& err,
                 const std::filesystem::path& database = DefaultSettingsDatabase());

// Applies settings text: all of it in one transaction, or, when any line is
// wrong, none of it.
int ApplySettingsText(std::istream& in, std::ostream& err,
                      const std::filesystem::path& database = DefaultSettingsDatabase());

// The whole command. readInput: standard input is not a terminal, so it holds
// text to apply (`varnel /settings < fixed.txt`); then the result is listed.
int RunSettingsCommand(std::istream& in, bool readInput, std::ostream& out, std::ostream& err,
                       const std::filesystem::path& database = DefaultSettingsDatabase());

}  // namespace varnel
