// The settings text read back: whatever text was applied, listing the store
// and applying that listing to an empty store lists the same again.

#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>

#include "settings/settings_command.h"

namespace {

std::filesystem::path Folder() {
    static const std::filesystem::path kFolder = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "varnel-fuzz-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) std::abort();
        return std::filesystem::path(pattern);
    }();
    return kFolder;
}

// The exit code, then the listing without its first line, which names the
// file and so differs between the two stores.
std::string Listing(const std::filesystem::path& database) {
    std::ostringstream out, err;
    const int code = varnel::ListSettings(out, err, database);
    const std::string text = out.str();
    return std::to_string(code) + "\n" + text.substr(std::min(text.size(), text.find('\n') + 1));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::filesystem::path first = Folder() / "first.sqlite";
    const std::filesystem::path second = Folder() / "second.sqlite";
    std::filesystem::remove(first);
    std::filesystem::remove(second);
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    std::ostringstream err;
    if (varnel::ApplySettingsText(in, err, first) != 0) return 0;
    const std::string listed = Listing(first);
    std::ostringstream plain, ignored;
    varnel::ListSettings(plain, ignored, first);
    std::istringstream again(plain.str());
    if (varnel::ApplySettingsText(again, err, second) != 0) std::abort();
    if (Listing(second) != listed) std::abort();
    return 0;
}
