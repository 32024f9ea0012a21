#pragma once

// The small rules of the online services that need no Qt: the date text that
// names the daily page, the addresses built on the site, and how the update
// answer is read.

#include <string>
#include <string_view>

#include "base/byte_string.h"

namespace varnel {

// "mmddyyyy": two-digit month and day, four-digit year, no separators.
TByteString DateText(int year, int month, int day);
// Today's local date as DateText.
TByteString TodayDateText();

// base + "/varnel/updates/" + product version text.
std::string UpdateAddress(std::string_view siteBase, std::string_view productVersion);
// base + "/motd/" + date text + ".html".
std::string MOTDAddress(std::string_view siteBase, TByteView dateText);

// Only the one-character body "0" says this version is the latest; anything
// else, a line end after it or an empty body included, means an upgrade.
bool IsLatestVersionAnswer(TByteView body);

// The version an upgrade answer names: the body without blanks and line
// ends around it, when that is a short version text ("2.0", "1.4.2 beta");
// empty when the site named none (an empty body, an HTML page).
std::string ReportedVersion(TByteView body);

}  // namespace varnel
