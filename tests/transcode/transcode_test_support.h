#pragma once

// Shared pieces of the transcoder tests: an indicator that records its calls,
// line splitting, and sharutils' uudecode as the independent judge of the UU
// output.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "transcode/reply_transcoder.h"

namespace varnel::test {

// Joins texts. Tests build expected texts with it: GCC 12 gives a false
// -Wrestrict warning for "literal" + std::string temporaries at -O3.
template <typename... Parts>
std::string Cat(const Parts&... parts) {
    std::string text;
    (text.append(parts), ...);
    return text;
}

// Records every indicator call as a short text, e.g. "name two.bin(1/2)".
class TRecordingIndicator final : public TTranscodeIndicator {
public:
    void ShowIndicatorName(const TByteString& displayName) override {
        Calls.push_back("name " + displayName);
    }
    void ClearIndicatorName() override { Calls.push_back("clear"); }
    void UpdateIndicatorProgress(std::int64_t decodedCount, std::int64_t expectedSize) override {
        Calls.push_back("progress " + std::to_string(decodedCount) + "/" + std::to_string(expectedSize));
    }
    void ResetIndicatorProgress() override { Calls.push_back("reset"); }
    void ShowBlockCheck(const TBlockCheck& check) override {
        Checks.push_back(check);
        Calls.push_back("check " + BlockLabel(check) + ": " + BlockResultText(check));
    }

    std::vector<std::string> Take() { return std::exchange(Calls, {}); }

    std::vector<std::string> Calls;
    std::vector<TBlockCheck> Checks;
};

inline std::string RandomBytes(std::size_t size, std::uint32_t seed) {
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (auto& b : bytes) b = static_cast<char>(random());
    return bytes;
}

inline std::string ReadWholeFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in) << "cannot open " << path;
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void WriteWholeFile(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(out) << "cannot write " << path;
}

inline std::vector<std::string> SplitCrLfLines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
        lines.push_back(text.substr(start, end - start));
    }
    EXPECT_EQ(start, text.size()) << "text does not end in CR LF";
    return lines;
}

inline std::string TranscodeAll(TReplyTranscoder& transcoder, const std::vector<std::string>& lines) {
    std::string out;
    for (const auto& line : lines) transcoder.TranscodeLine(line, out);
    return out;
}

// What a newsreader keeps of a transcoded article body: the final "." gone
// and the server's doubled leading dots undone.
inline std::string AsReceivedBody(const std::string& transcoded) {
    std::string body;
    for (auto& line : SplitCrLfLines(transcoded)) {
        if (line == ".") break;
        if (line.starts_with("..")) line.erase(0, 1);
        body += line;
        body += "\r\n";
    }
    return body;
}

// A temporary folder, removed with what it holds.
class TTempFolder {
public:
    TTempFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "varnel-test-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        FPath = pattern;
    }
    ~TTempFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(FPath, ignored);
    }
    TTempFolder(const TTempFolder&) = delete;
    TTempFolder& operator=(const TTempFolder&) = delete;

    const std::filesystem::path& Path() const { return FPath; }

private:
    std::filesystem::path FPath;
};

// A temporary folder that uudecode writes into, removed afterwards.
class TUudecodeFolder {
public:
    // Runs uudecode on the UU text in the folder; true when it succeeded.
    // The decoded file lands under the name of the begin line.
    bool Decode(const std::string& uuText) {
        WriteWholeFile(FPath / "input.uu", uuText);
        const std::string command = "cd '" + FPath.string() + "' && /usr/bin/uudecode input.uu";
        return std::system(command.c_str()) == 0;
    }

    // The files uudecode wrote, besides its input.
    std::vector<std::string> Outputs() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(FPath)) {
            if (entry.path().filename() != "input.uu") names.push_back(entry.path().filename().string());
        }
        return names;
    }

    std::string Read(const std::string& name) const { return ReadWholeFile(FPath / name); }

private:
    TTempFolder FFolder;
    const std::filesystem::path& FPath = FFolder.Path();
};

// uudecode must turn uuText into exactly one file, name, holding file.
inline void ExpectDecodesTo(const std::string& uuText, const std::string& name, const std::string& file) {
    TUudecodeFolder folder;
    ASSERT_TRUE(folder.Decode(uuText)) << "uudecode failed";
    ASSERT_EQ(folder.Outputs(), std::vector<std::string>{name});
    const std::string decoded = folder.Read(name);
    ASSERT_EQ(decoded.size(), file.size());
    EXPECT_TRUE(decoded == file) << "decoded bytes differ";
}

}  // namespace varnel::test
