#pragma once

// A small yEnc encoder for tests and benchmarks: writes a file as the
// articles a poster and a news server together deliver, one string per line
// without CR LF, dot-stuffed as NNTP sends them and ending in ".".

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "transcode/block_check.h"

namespace varnel::test {

using TArticle = std::vector<std::string>;

// The data lines of one run of bytes. Escapes only the four bytes yEnc must
// escape, so data lines may start with '.' and need the server's doubling.
inline std::vector<std::string> YEncDataLines(std::string_view data, std::size_t lineLength = 128) {
    std::vector<std::string> lines;
    std::string current;
    for (char byte : data) {
        const auto encoded = static_cast<char>(static_cast<unsigned char>(byte) + 42);
        if (encoded == '\0' || encoded == '\n' || encoded == '\r' || encoded == '=') {
            current.push_back('=');
            current.push_back(static_cast<char>(static_cast<unsigned char>(encoded) + 64));
        } else {
            current.push_back(encoded);
        }
        if (current.size() >= lineLength) {
            lines.push_back(std::move(current));
            current.clear();
        }
    }
    if (!current.empty()) lines.push_back(std::move(current));
    return lines;
}

// What the server does to a body line that starts with '.'.
inline std::string DotStuffed(std::string line) {
    if (!line.empty() && line.front() == '.') line.insert(line.begin(), '.');
    return line;
}

inline std::string CrcText(std::string_view bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::uint32_t crc = Crc32Update(0, bytes.data(), bytes.size());
    std::string text(8, '0');
    for (std::size_t i = 8; i-- > 0; crc >>= 4) text[i] = kDigits[crc & 0xFu];
    return text;
}

// The articles of a post of file in parts nearly equal parts; one part gives
// the single-part form (no "part=", no "=ypart"). Each trailer carries the
// part's CRC ("pcrc32"), or the file's ("crc32") for a single part.
inline std::vector<TArticle> YEncPost(std::string_view file, std::string_view name, std::size_t parts,
                                      std::size_t lineLength = 128) {
    std::vector<TArticle> articles;
    const std::size_t size = file.size();
    for (std::size_t part = 1; part <= parts; ++part) {
        const std::size_t begin = size * (part - 1) / parts;
        const std::size_t end = size * part / parts;
        TArticle article;
        const std::string common = " line=" + std::to_string(lineLength) + " size=" + std::to_string(size) +
                                   " name=" + std::string(name);
        if (parts == 1) {
            article.push_back("=ybegin" + common);
        } else {
            article.push_back("=ybegin part=" + std::to_string(part) + " total=" + std::to_string(parts) +
                              common);
            article.push_back("=ypart begin=" + std::to_string(begin + 1) + " end=" + std::to_string(end));
        }
        for (auto& line : YEncDataLines(file.substr(begin, end - begin), lineLength)) {
            article.push_back(DotStuffed(std::move(line)));
        }
        std::string trailer = "=yend size=" + std::to_string(end - begin);
        if (parts > 1) trailer += " part=" + std::to_string(part);
        trailer += parts > 1 ? " pcrc32=" : " crc32=";
        trailer += CrcText(file.substr(begin, end - begin));
        article.push_back(std::move(trailer));
        article.push_back(".");
        articles.push_back(std::move(article));
    }
    return articles;
}

}  // namespace varnel::test
