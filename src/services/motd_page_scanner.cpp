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
class OpenText {
public:
    void open(std::size_t start) {
        m_start = start;
        m_text.clear();
    }
    const TByteString& cut(TByteView page, std::size_t closeLess) {
        const std::size_t size = m_start ? page.size() - *m_start : m_text.size();
        const auto n = static_cast<long long>(closeLess) - static_cast<long long>(page.size() - size);
        if (n < 1) {
            m_text.clear();
        } else if (m_start) {
            m_text = TByteString(page.substr(*m_start, static_cast<std::size_t>(n)));
        } else {
            m_text.resize(static_cast<std::size_t>(n));
        }
        m_start.reset();
        return m_text;
    }
    // Once cut or set.
    const TByteString& text() const { return m_text; }
    void set(TByteString text) {
        m_start.reset();
        m_text = std::move(text);
    }

private:
    std::optional<std::size_t> m_start;  // still the page's tail from here
    TByteString m_text;                  // once cut
};

bool IsParagraphOpen(TByteView tag) {
    return tag == "p" || tag == "h1" || tag == "h2" || tag == "h3" || tag == "h4";
}

bool IsParagraphClose(TByteView tag) {
    return tag == "/p" || tag == "/h1" || tag == "/h2" || tag == "/h3" || tag == "/h4";
}

// One run of the scanner over one page; lives only for that run.
class Scanner {
public:
    explicit Scanner(TByteView page) : m_page(page) {}

    std::vector<TMOTDWindowSpec> run() {
        if (m_page.find('<') == TByteView::npos) return std::move(m_shown);
        // The first tag is read as if the page's first character were a '<'.
        std::size_t pos = 0;
        for (;;) {
            const std::size_t greater = m_page.find('>', pos);
            if (greater == TByteView::npos) break;
            const TByteView rawTag =
                pos + 1 <= greater ? m_page.substr(pos + 1, greater - pos - 1) : TByteView{};
            act(LowerAscii(rawTag), pos, greater);
            const std::size_t less = m_page.find('<', greater);
            if (less == TByteView::npos) break;
            pos = less;
        }
        // A window begun but not finished is dropped unshown.
        return std::move(m_shown);
    }

private:
    void act(const TByteString& tag, std::size_t less, std::size_t greater) {
        const std::size_t tail = greater + 1;
        if (tag == "html") {
            m_form.emplace();
            m_form->Caption = TByteString(kDefaultCaption);
        } else if (tag == "/html") {
            if (m_form) {
                // Windows past the cap are dropped: a page cannot flood the desktop.
                if (m_shown.size() < kMOTDWindowLimit) m_shown.push_back(std::move(*m_form));
                m_form.reset();
            }
        } else if (IsParagraphOpen(tag)) {
            m_paragraphText.open(tail);
            m_paragraphPending = m_form.has_value();
        } else if (IsParagraphClose(tag)) {
            m_paragraphText.set(CleanParagraphText(m_paragraphText.cut(m_page, less)));
            if (m_form && m_paragraphPending) {
                TMOTDLabelSpec label;
                label.Kind = TMOTDLabelSpec::TKind::Message;
                label.Text = m_paragraphText.text();
                label.Bold = tag.starts_with("/h");
                addLabel(std::move(label));
                m_paragraphPending = false;
            }
        } else if (TByteView(tag).substr(0, 6) == "a href") {
            m_linkText.open(tail);
            m_linkUrl.reset();
            if (m_form) {
                TByteString url;
                const std::size_t first = tag.find('"');
                const std::size_t second =
                    first == TByteString::npos ? TByteString::npos : tag.find('"', first + 1);
                if (second != TByteString::npos) url = tag.substr(first + 1, second - first - 1);
                m_linkUrl = std::move(url);
            }
        } else if (tag == "/a") {
            const TByteString& text = m_linkText.cut(m_page, less);
            if (m_form && m_linkUrl) {
                TMOTDLabelSpec label;
                label.Kind = TMOTDLabelSpec::TKind::Link;
                label.Text = text;
                label.URL = std::move(*m_linkUrl);
                addLabel(std::move(label));
                m_linkUrl.reset();
            }
        } else if (tag == "title") {
            m_titleText.open(tail);
        } else if (tag == "/title") {
            const TByteString& text = m_titleText.cut(m_page, less);
            if (m_form) m_form->Caption = text;
        }
    }

    // Labels past the cap are dropped, as windows are.
    void addLabel(TMOTDLabelSpec label) {
        if (m_form->Labels.size() < kMOTDLabelLimit) m_form->Labels.push_back(std::move(label));
    }

    TByteView m_page;
    std::vector<TMOTDWindowSpec> m_shown;
    std::optional<TMOTDWindowSpec> m_form;  // the window under construction
    // A label is pending from its opening tag, created only while a window
    // was under construction; it lands in whichever window is current when
    // its closing tag comes.
    bool m_paragraphPending = false;
    std::optional<TByteString> m_linkUrl;  // set: a link label is pending
    OpenText m_paragraphText;
    OpenText m_linkText;
    OpenText m_titleText;
};

}  // namespace

TByteString CleanParagraphText(TByteView text) {
    TByteString result = ReplaceAll(text, "\r\n", " ", false);
    result = ReplaceAll(result, "\n", " ", false);
    result = ReplaceAll(result, "  ", " ", false);
    return ReplaceAll(result, "<br>", "\n", true);
}

std::vector<TMOTDWindowSpec> ScanMOTDPage(TByteView page) {
    return Scanner(page).run();
}

}  // namespace varnel
