#include "services/motd_page_scanner.h"

#include <optional>

namespace varnel {

namespace {

constexpr TByteView kDefaultCaption = "Hollimer MOTD";

char LowerAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

TByteString LowerAscii(TByteView text) {
    TByteString result(text);
    for (char& c : result) c = LowerAscii(c);
    return result;
}

bool EqualsIgnoringAsciiCase(TByteView text, TByteView lowerPattern) {
    if (text.size() != lowerPattern.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (LowerAscii(text[i]) != lowerPattern[i]) return false;
    }
    return true;
}

// One left-to-right pass that never looks again at what it put in.
TByteString ReplaceAll(TByteView text, TByteView from, TByteView to, bool ignoreCase) {
    TByteString result;
    result.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        TByteView here = text.substr(i, from.size());
        bool match = here.size() == from.size() &&
                     (ignoreCase ? EqualsIgnoringAsciiCase(here, from) : here == from);
        if (match) {
            result.append(to);
            i += from.size();
        } else {
            result.push_back(text[i]);
            ++i;
        }
    }
    return result;
}

// A text opened by a tag runs from that tag's '>' to the end of the page; the
// closing tag at closeLess (0-based index of its '<') cuts it back. The
// arithmetic works on lengths only, so it does not care which tag opened it.
void CutText(TByteString& text, std::size_t pageLength, std::size_t closeLess) {
    const auto n = static_cast<long long>(closeLess) -
                   static_cast<long long>(pageLength - text.size());
    if (n < 1) {
        text.clear();
    } else {
        text.resize(static_cast<std::size_t>(n));
    }
}

bool IsParagraphOpen(TByteView tag) {
    return tag == "p" || tag == "h1" || tag == "h2" || tag == "h3" || tag == "h4";
}

bool IsParagraphClose(TByteView tag) {
    return tag == "/p" || tag == "/h1" || tag == "/h2" || tag == "/h3" || tag == "/h4";
}

// One run of the scanner over one page; lives only for that run.
class TScanner {
public:
    explicit TScanner(TByteView page) : FPage(page) {}

    std::vector<TMOTDWindowSpec> Run() {
        if (FPage.find('<') == TByteView::npos) return std::move(FShown);
        // The first tag is read as if the page's first character were a '<'.
        std::size_t pos = 0;
        for (;;) {
            const std::size_t greater = FPage.find('>', pos);
            if (greater == TByteView::npos) break;
            const TByteView rawTag = pos + 1 <= greater ? FPage.substr(pos + 1, greater - pos - 1)
                                                        : TByteView{};
            Act(LowerAscii(rawTag), pos, greater);
            const std::size_t less = FPage.find('<', greater);
            if (less == TByteView::npos) break;
            pos = less;
        }
        // A window begun but not finished is dropped unshown.
        return std::move(FShown);
    }

private:
    void Act(const TByteString& tag, std::size_t less, std::size_t greater) {
        const TByteView tail = FPage.substr(greater + 1);
        if (tag == "html") {
            FForm.emplace();
            FForm->Caption = TByteString(kDefaultCaption);
        } else if (tag == "/html") {
            if (FForm) {
                FShown.push_back(std::move(*FForm));
                FForm.reset();
            }
        } else if (IsParagraphOpen(tag)) {
            FParagraphText = TByteString(tail);
            FParagraphPending = FForm.has_value();
        } else if (IsParagraphClose(tag)) {
            CutText(FParagraphText, FPage.size(), less);
            FParagraphText = CleanParagraphText(FParagraphText);
            if (FForm && FParagraphPending) {
                TMOTDLabelSpec label;
                label.Kind = TMOTDLabelSpec::TKind::Message;
                label.Text = FParagraphText;
                label.Bold = tag.starts_with("/h");
                FForm->Labels.push_back(std::move(label));
                FParagraphPending = false;
            }
        } else if (TByteView(tag).substr(0, 6) == "a href") {
            FLinkText = TByteString(tail);
            FLinkURL.reset();
            if (FForm) {
                TByteString url;
                const std::size_t first = tag.find('"');
                const std::size_t second =
                    first == TByteString::npos ? TByteString::npos : tag.find('"', first + 1);
                if (second != TByteString::npos) url = tag.substr(first + 1, second - first - 1);
                FLinkURL = std::move(url);
            }
        } else if (tag == "/a") {
            CutText(FLinkText, FPage.size(), less);
            if (FForm && FLinkURL) {
                TMOTDLabelSpec label;
                label.Kind = TMOTDLabelSpec::TKind::Link;
                label.Text = FLinkText;
                label.URL = std::move(*FLinkURL);
                FForm->Labels.push_back(std::move(label));
                FLinkURL.reset();
            }
        } else if (tag == "title") {
            FTitleText = TByteString(tail);
        } else if (tag == "/title") {
            CutText(FTitleText, FPage.size(), less);
            if (FForm) FForm->Caption = FTitleText;
        }
    }

    TByteView FPage;
    std::vector<TMOTDWindowSpec> FShown;
    std::optional<TMOTDWindowSpec> FForm;  // the window under construction
    // A label is pending from its opening tag, created only while a window
    // was under construction; it lands in whichever window is current when
    // its closing tag comes.
    bool FParagraphPending = false;
    std::optional<TByteString> FLinkURL;  // set: a link label is pending
    TByteString FParagraphText;
    TByteString FLinkText;
    TByteString FTitleText;
};

}  // namespace

TByteString CleanParagraphText(TByteView text) {
    TByteString result = ReplaceAll(text, "\r\n", " ", false);
    result = ReplaceAll(result, "\n", " ", false);
    result = ReplaceAll(result, "  ", " ", false);
    return ReplaceAll(result, "<br>", "\n", true);
}

std::vector<TMOTDWindowSpec> ScanMOTDPage(TByteView page) {
    return TScanner(page).Run();
}

}  // namespace varnel
