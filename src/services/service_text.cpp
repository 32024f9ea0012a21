/*
 * Pure text rules for the online services. DateText formats a checked date as eight digits, and
 * TodayDateText feeds it the local calendar date. The two address builders append fixed paths to
 * the site base. The update answer is read in two steps: IsLatestVersionAnswer first, and
 * ReportedVersion only when that says no.
 */
#include "services/service_text.h"

#include <cstdio>
#include <ctime>
#include <stdexcept>

namespace varnel {

TByteString DateText(int year, int month, int day) {
    // The range check keeps each field within its width, so snprintf writes exactly eight digits
    // and the ninth byte holds the terminating zero; (5, 3, 7) gives "03070005".
    if (year < 0 || year > 9999 || month < 1 || month > 12 || day < 1 || day > 31) {
        throw std::invalid_argument("Not a calendar date: " + std::to_string(year) + "-" +
                                    std::to_string(month) + "-" + std::to_string(day));
    }
    char text[9];
    std::snprintf(text, sizeof text, "%02d%02d%04d", month, day, year);
    return TByteString(text, 8);
}

TByteString TodayDateText() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    if (localtime_r(&now, &local) == nullptr) {
        throw std::runtime_error("Cannot read today's local date");
    }
    // std::tm counts years from 1900 and months from 0, so tm_mon 0 becomes month 1.
    return DateText(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
}

std::string UpdateAddress(std::string_view siteBase, std::string_view productVersion) {
    std::string address(siteBase);
    address += "/varnel/updates/";
    address += productVersion;
    return address;
}

std::string MOTDAddress(std::string_view siteBase, TByteView dateText) {
    std::string address(siteBase);
    address += "/motd/";
    address += dateText;
    address += ".html";
    return address;
}

bool IsLatestVersionAnswer(TByteView body) {
    return body == "0";
}

std::string ReportedVersion(TByteView body) {
    constexpr std::string_view kBlank = " \t\r\n";
    constexpr std::size_t kLongestVersion = 32;
    const std::size_t first = body.find_first_not_of(kBlank);
    if (first == TByteView::npos) return {};
    // Once a first non-blank byte is found a last one exists too; for "  2.0\r\n" first is 2, last
    // is 4 and text is "2.0".
    const TByteView text = body.substr(first, body.find_last_not_of(kBlank) - first + 1);
    // "0" with a line end is an upgrade answer that names no version.
    if (text == "0" || text.size() > kLongestVersion || text.front() < '0' || text.front() > '9') return {};
    for (char c : text) {
        const bool allowed = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                             c == '.' || c == '-' || c == '+' || c == ' ';
        if (!allowed) return {};
    }
    return std::string(text);
}

}  // namespace varnel
