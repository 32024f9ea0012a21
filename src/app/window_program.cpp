/*
 * Finds the varnel-window program and replaces the current process with it, passing argv
 * unchanged; if the program is not found or cannot start, it prints why and returns 2.
 */
#include "app/window_program.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

namespace varnel {

namespace {

// Beside this program in the build tree; under libexec once installed.
std::filesystem::path FindWindowProgram() {
    std::error_code error;
    // The program's own path comes from /proc/self/exe; if that link cannot be read, the result is
    // an empty path.
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return {};
    const std::filesystem::path dir = self.parent_path();
    for (const std::filesystem::path& candidate :
         {dir / "varnel-window", dir / ".." / VARNEL_INSTALL_LIBEXECDIR / "varnel" / "varnel-window"}) {
        // The first executable candidate wins, the build-tree neighbour before the libexec one,
        // normalized so the ".." is gone.
        if (::access(candidate.c_str(), X_OK) == 0) return candidate.lexically_normal();
    }
    return {};
}

}  // namespace

int ExecWindowProgram(char** argv) {
    const std::filesystem::path program = FindWindowProgram();
    if (program.empty()) {
        std::fprintf(stderr,
                     "varnel: the window program varnel-window is not installed beside varnel; "
                     "run 'varnel /console' to relay without a window\n");
        return 2;
    }
    ::execv(program.c_str(), argv);
    // execv returns only on failure, so reaching here means the start failed and errno gives the
    // reason.
    std::fprintf(stderr, "varnel: cannot start %s: %s\n", program.c_str(), std::strerror(errno));
    return 2;
}

}  // namespace varnel
