/*
 * Runs sabyenc3 in a python3 child and times its decode passes over the articles. The constructor
 * writes the articles to a temporary file, spawns the script with pipes on its standard input and
 * output, and waits for its "ready" line. Each Pass sends one "run" line and reads back one line.
 * The destructor closes the pipes, waits for the child and removes the folder.
 */
#include "sabyenc_child.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

extern char** environ;

namespace varnel::test {

namespace {

// Reads the articles (their sizes on the first line), then on each "run"
// line decodes them all and answers with the seconds it took, or "bad" when
// a CRC did not match.
constexpr const char* kScript = R"(
import sys, time, sabyenc3
path, chunk = sys.argv[1], int(sys.argv[2])
with open(path, 'rb') as f:
    sizes = [int(s) for s in f.readline().split()]
    articles = []
    for size in sizes:
        data = f.read(size)
        articles.append([data[i:i + chunk] for i in range(0, len(data), chunk)])
print('ready', sabyenc3.simd, flush=True)
for line in sys.stdin:
    start = time.perf_counter()
    good = all(sabyenc3.decode_usenet_chunks(a)[2] for a in articles)
    seconds = time.perf_counter() - start
    print(seconds if good else 'bad', flush=True)
)";

// The first python3 that has sabyenc3: Debian's module sits in the system
// python3, which another python3 on PATH may hide.
std::string PythonWithSabyenc() {
    // Tries the python3 on PATH first, then the system one, each through the shell; an exit status
    // of zero means the import worked.
    for (const char* python : {"python3", "/usr/bin/python3"}) {
        const std::string command = std::string(python) + " -c 'import sabyenc3' >/dev/null 2>&1";
        if (std::system(command.c_str()) == 0) return python;
    }
    return {};
}

}  // namespace

TSabyencChild::TSabyencChild(const std::vector<std::string>& articles, std::size_t chunkSize) {
    const std::string python = PythonWithSabyenc();
    if (python.empty()) {
        FProblem = "no python3 with sabyenc3 (apt-get install python3-sabyenc)";
        return;
    }
    FFolder = std::filesystem::temp_directory_path() / ("varnel-sabyenc-" + std::to_string(::getpid()));
    std::filesystem::create_directories(FFolder);
    const std::string file = (FFolder / "articles").string();
    {
        // The file holds one line of sizes, each followed by a space, then the articles back to
        // back. Articles of 5 and 3 bytes give "5 3 \n" and then 8 bytes, which the script splits
        // by those sizes.
        std::ofstream out(file, std::ios::binary);
        for (const std::string& article : articles) out << article.size() << ' ';
        out << '\n';
        for (const std::string& article : articles)
            out.write(article.data(), static_cast<std::streamsize>(article.size()));
    }
    int toChild[2], fromChild[2];
    if (::pipe(toChild) != 0) return;
    if (::pipe(fromChild) != 0) {
        ::close(toChild[0]);
        ::close(toChild[1]);
        return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child gets commands on its standard input and answers on its standard output, and it
    // closes the parent's ends so that its own copies don't keep those pipes open.
    posix_spawn_file_actions_adddup2(&actions, toChild[0], 0);
    posix_spawn_file_actions_adddup2(&actions, fromChild[1], 1);
    posix_spawn_file_actions_addclose(&actions, toChild[1]);
    posix_spawn_file_actions_addclose(&actions, fromChild[0]);
    std::string program = python, dashC = "-c", script = kScript, chunk = std::to_string(chunkSize);
    std::string path = file;
    char* argv[] = {program.data(), dashC.data(), script.data(), path.data(), chunk.data(), nullptr};
    if (::posix_spawnp(&FPid, python.c_str(), &actions, nullptr, argv, environ) != 0) FPid = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(toChild[0]);
    ::close(fromChild[1]);
    FToChild = toChild[1];
    FFromChild = fromChild[0];
    const std::string ready = ReadLine();
    if (FPid <= 0 || !ready.starts_with("ready ")) {
        FProblem = "python3 with sabyenc3 did not start";
        return;
    }
    FSimd = ready.substr(6);
}

TSabyencChild::~TSabyencChild() {
    if (FToChild >= 0) ::close(FToChild);  // its loop ends at the end of input
    if (FFromChild >= 0) ::close(FFromChild);
    if (FPid > 0) {
        int status = 0;
        ::waitpid(FPid, &status, 0);
    }
    std::error_code ignored;
    if (!FFolder.empty()) std::filesystem::remove_all(FFolder, ignored);
}

// Reads a byte at a time up to a newline, which is dropped. End of file or a read error ends the
// line early, so a child that is gone gives an empty line.
std::string TSabyencChild::ReadLine() {
    std::string line;
    char c;
    while (::read(FFromChild, &c, 1) == 1 && c != '\n') line.push_back(c);
    return line;
}

double TSabyencChild::Pass() {
    if (::write(FToChild, "run\n", 4) != 4) return -1;
    const std::string answer = ReadLine();
    char* end = nullptr;
    const double seconds = std::strtod(answer.c_str(), &end);
    // strtod parses nothing of "bad" or of an empty line, leaving end at the start, so both give
    // -1.
    return end != answer.c_str() ? seconds : -1;
}

}  // namespace varnel::test
