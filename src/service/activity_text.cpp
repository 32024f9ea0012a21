/*
 * Turns connection events and article reports into the log's lines and the rows' state text.
 * ActivityText starts every line with "Connection N" and adds a tail chosen by the event's kind,
 * handing block checks, articles and connect failures to their own formatters. HasLogLine picks
 * which events get a line at all. Sizes and rates use decimal units (1 kB = 1000 bytes), formatted
 * through Fixed. No state is kept between calls.
 */
#include "service/activity_text.h"

#include <cstdio>

namespace varnel {

namespace {

// Formats with printf's "%.*f", so it rounds as printf does: Fixed(5.08, 1) gives "5.1".
std::string Fixed(double value, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

// "2.10 MB", "12.3 kB", "983 bytes".
std::string SizeText(std::int64_t bytes) {
    const auto size = static_cast<double>(bytes);
    // The thresholds are decimal: 2100000 bytes gives "2.10 MB", 1500 gives "1.5 kB", 999 gives
    // "999 bytes".
    if (bytes >= 1000000) return Fixed(size / 1e6, 2) + " MB";
    if (bytes >= 1000) return Fixed(size / 1e3, 1) + " kB";
    return std::to_string(bytes) + " bytes";
}

}  // namespace

bool HasLogLine(const TConnectionEvent& event) {
    switch (event.Kind()) {
        case TConnectionEventKind::Opened:
        case TConnectionEventKind::Closed:
        case TConnectionEventKind::Article:
        case TConnectionEventKind::Note:
            return true;
        case TConnectionEventKind::BlockChecked:
            // A check that comes with its article is told at the end of the article's line by
            // AppendDecoded, so it gets no line of its own.
            return !event.Get<TBlockCheckedEvent>().OnArticleLine;
        default:
            return false;
    }
}

std::string ActivityText(const TConnectionEvent& event) {
    // Kinds with no case below (Name, Progress, State, Lights) return only this prefix.
    std::string text = "Connection " + std::to_string(event.Connection);
    switch (event.Kind()) {
        case TConnectionEventKind::Opened:
            return text + " opened";
        case TConnectionEventKind::Closed: {
            const std::string& reason = event.Get<TClosedEvent>().Reason;
            return reason.empty() ? text + " closed" : text + " closed: " + reason;
        }
        case TConnectionEventKind::BlockChecked:
            return text + ": " + BlockCheckText(event.Get<TBlockCheckedEvent>().Check);
        case TConnectionEventKind::Article:
            return text + ": " + ArticleText(event.Get<TArticleEvent>().Report);
        case TConnectionEventKind::ConnectFailed:
            return text + ": " + ConnectFailureText(event.Get<TConnectFailedEvent>().Failure);
        case TConnectionEventKind::Note:
            return text + ": " + event.Get<TNoteEvent>().Text;
        case TConnectionEventKind::Refused:
            return text + ": " + event.Get<TRefusedEvent>().Address;
        case TConnectionEventKind::TurnedAway:
            return text + ": " + event.Get<TTurnedAwayEvent>().Reason;
        default:
            break;
    }
    return text;
}

std::string BlockCheckText(const TBlockCheck& check) {
    return BlockLabel(check) + ": " + BlockResultText(check);
}

std::string SpacedPartName(const std::string& displayName) {
    // A closing "(digits)" or "(digits/digits)" right after a name.
    if (displayName.size() < 4 || displayName.back() != ')') return displayName;
    const std::size_t open = displayName.rfind('(');
    // open == 0 leaves no name before the parenthesis, and a space before it means the name is
    // already spaced.
    if (open == std::string::npos || open == 0 || displayName[open - 1] == ' ') return displayName;
    // The part between the parentheses: for "m89.bin(1/2)", open is 7 and the length is 12 - 7 - 2
    // = 3, giving "1/2".
    const std::string_view part(displayName.data() + open + 1, displayName.size() - open - 2);
    const std::size_t slash = part.find('/');
    const auto digits = [](std::string_view text) {
        return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
    };
    // Both sides of a slash must be non-empty digits, so "(1/)" and "(a)" leave the name
    // unchanged.
    const bool isPart = slash == std::string_view::npos
                            ? digits(part)
                            : digits(part.substr(0, slash)) && digits(part.substr(slash + 1));
    if (!isPart) return displayName;
    return displayName.substr(0, open) + " " + displayName.substr(open);
}

std::string RateText(double bytesPerSecond) {
    // 5100000 gives "5.1 MB/s"; below a million the rate is whole kB: 820000 gives "820 kB/s".
    if (bytesPerSecond >= 1e6) return Fixed(bytesPerSecond / 1e6, 1) + " MB/s";
    return Fixed(bytesPerSecond / 1e3, 0) + " kB/s";
}

std::string ActivityStateText(const TStateEvent& state) {
    switch (state.Activity) {
        case TConnectionActivity::Connecting:
            return "connecting to " + state.Host + "\u2026";
        case TConnectionActivity::Idle:
            return "idle";
        case TConnectionActivity::Moving:
            // With no host only the rate is shown.
            return state.Host.empty() ? RateText(state.BytesPerSecond)
                                      : RateText(state.BytesPerSecond) + " from " + state.Host;
    }
    // Reached only for an activity value the switch does not name.
    return {};
}

namespace {

std::string& AppendDecoded(std::string& text, const TArticleReport& report) {
    // Added only when the article carried a decoded block.
    if (report.Decoded)
        text.append(", ")
            .append(BlockLabel(report.Check))
            .append(" decoded, ")
            .append(BlockResultText(report.Check));
    return text;
}

}  // namespace

std::string ArticleText(const TArticleReport& report) {
    std::string text = report.Command;
    if (!report.Article.empty()) text.append(" ").append(report.Article);
    // A filled article reports the code and server that lacked it and the server that supplied it,
    // with no time or rate.
    if (!report.FilledFrom.empty()) {
        // "ARTICLE <x@y>: 430 on news.example.net, from fill.example.org (1.2 MB)"
        text.append(": ")
            .append(std::to_string(report.MissingCode))
            .append(" on ")
            .append(report.MissingOn)
            .append(", from ")
            .append(report.FilledFrom);
        text.append(" (").append(SizeText(report.Bytes)).append(")");
        return AppendDecoded(text, report);
    }
    text.append(": ").append(SizeText(report.Bytes));
    // What would read "in 0.00 s" was not timed in any useful sense; under a
    // millisecond is a single read, with no rate worth the name either.
    if (report.Seconds < 0.005)
        text.append(" in under 0.01 s");
    else
        text.append(" in ").append(Fixed(report.Seconds, 2)).append(" s");
    // The rate is only computed from a millisecond up, which keeps the division off zero: 2100000
    // bytes in 0.41 s gives "5.1 MB/s".
    if (report.Seconds >= 0.001)
        text.append(" (").append(RateText(static_cast<double>(report.Bytes) / report.Seconds)).append(")");
    else
        text.append(" (too quick to measure a rate)");
    return AppendDecoded(text, report);
}

}  // namespace varnel
