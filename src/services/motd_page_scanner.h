#pragma once

// The tag scanner behind the message-of-the-day window. It reads the daily
// page, a small subset of HTML, with the site's own rules and describes the
// windows the page asks for. No widgets here: the Qt side builds MessageWindow
// from the description, so the rules are tested without a display.

#include <cstddef>
#include <vector>

#include "base/byte_string.h"

namespace varnel {

struct TMOTDLabelSpec {
    enum class TKind { Message, Link };

    TKind Kind = TKind::Message;
    TByteString Text;   // paragraphs cleaned (LF breaks a line), links raw
    bool Bold = false;  // paragraphs closed by an "/h" tag
    TByteString URL;    // links only: lower-cased, empty without double quotes

    bool operator==(const TMOTDLabelSpec&) const = default;
};

struct TMOTDWindowSpec {
    TByteString Caption;
    std::vector<TMOTDLabelSpec> Labels;  // top to bottom, in closing-tag order

    bool operator==(const TMOTDWindowSpec&) const = default;
};

// What one page may ask for; the rest is dropped.
inline constexpr std::size_t kMOTDWindowLimit = 10;
inline constexpr std::size_t kMOTDLabelLimit = 100;  // per window

// One entry per "html" ... "/html" block that the scan completes, in page
// order, up to kMOTDWindowLimit. A block the scan never finishes is not
// described at all.
std::vector<TMOTDWindowSpec> ScanMOTDPage(TByteView page);

// The paragraph clean-up: CR LF and LF become spaces, two adjacent spaces
// become one, and "<br>" in any case becomes LF, each in one pass.
TByteString CleanParagraphText(TByteView text);

}  // namespace varnel
