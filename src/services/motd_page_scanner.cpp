#include "services/motd_page_scanner.h"

#include <optional>
#include <utility>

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
        bool match =
            here.size() == from.size() && (ignoreCase ? EqualsIgnoringAsciiCase(here, from) : here == from);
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
// Until the first cut the text is only its start offset: an opening tag
// copies nothing, so a page of opening tags costs one pass.
class TOpenText {
public:
    void Open(std::size_t start) {
        FStart = start;
        FText.clear();
    }
    const TByteString& Cut(TByteView page, std::size_t closeLess) {
        const std::size_t size = FStart ? page.size() - *FStart : FText.size();
        const auto n = static_cast<long long>(closeLess) - static_cast<long long>(page.size() - size);
        if (n < 1) {
            FText.clear();
        } else if (FStart) {
            FText = TByteString(page.substr(*FStart, static_cast<std::size_t>(n)));
        } else {
            FText.resize(static_cast<std::size_t>(n));
        }
        FStart.reset();
        return FText;
    }
    // Once cut or set.
    const TByteString& Text() const { return FText; }
    void Set(TByteString text) {
        FStart.reset();
        FText = std::move(text);
    }

private:
    std::optional<std::size_t> FStart;  // still the page's tail from here
    TByteString FText;                  // once cut
};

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
            const TByteView rawTag =
                pos + 1 <= greater ? FPage.substr(pos + 1, greater - pos - 1) : TByteView{};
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
        const std::size_t tail = greater + 1;
        if (tag == "html") {
            FForm.emplace();
            FForm->Caption = TByteString(kDefaultCaption);
        } else if (tag == "/html") {
            if (FForm) {
                // Windows past the cap are dropped: a page cannot flood the desktop.
                if (FShown.size() < kMOTDWindowLimit) FShown.push_back(std::move(*FForm));
                FForm.reset();
            }
        } else if (IsParagraphOpen(tag)) {
            FParagraphText.Open(tail);
            FParagraphPending = FForm.has_value();
        } else if (IsParagraphClose(tag)) {
            FParagraphText.Set(CleanParagraphText(FParagraphText.Cut(FPage, less)));
            if (FForm && FParagraphPending) {
                TMOTDLabelSpec label;
                label.Kind = TMOTDLabelSpec::TKind::Message;
                label.Text = FParagraphText.Text();
                label.Bold = tag.starts_with("/h");
                AddLabel(std::move(label));
                FParagraphPending = false;
            }
        } else if (TByteView(tag).substr(0, 6) == "a href") {
            FLinkText.Open(tail);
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
            const TByteString& text = FLinkText.Cut(FPage, less);
            if (FForm && FLinkURL) {
                TMOTDLabelSpec label;
                label.Kind = TMOTDLabelSpec::TKind::Link;
                label.Text = text;
                label.URL = std::move(*FLinkURL);
                AddLabel(std::move(label));
                FLinkURL.reset();
            }
        } else if (tag == "title") {
            FTitleText.Open(tail);
        } else if (tag == "/title") {
            const TByteString& text = FTitleText.Cut(FPage, less);
            if (FForm) FForm->Caption = text;
        }
    }

    // Labels past the cap are dropped, as windows are.
    void AddLabel(TMOTDLabelSpec label) {
        if (FForm->Labels.size() < kMOTDLabelLimit) FForm->Labels.push_back(std::move(label));
    }

    TByteView FPage;
    std::vector<TMOTDWindowSpec> FShown;
    std::optional<TMOTDWindowSpec> FForm;  // the window under construction
    // A label is pending from its opening tag, created only while a window
    // was under construction; it lands in whichever window is current when
    // its closing tag comes.
    bool FParagraphPending = false;
    std::optional<TByteString> FLinkURL;  // set: a link label is pending
    TOpenText FParagraphText;
    TOpenText FLinkText;
    TOpenText FTitleText;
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
