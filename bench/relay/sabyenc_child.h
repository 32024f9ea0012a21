#pragma once

// sabyenc3 (Debian's python3-sabyenc: SABnzbd's yEnc decoder, with vector
// kernels up to AVX-512) in a python3 child process, timing its decode and
// CRC check of the same articles Varnel's transcoder gets.

#include <sys/types.h>

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

namespace varnel::test {

class TSabyencChild {
public:
    // Starts python3 with sabyenc3 on the articles, each given to
    // decode_usenet_chunks in chunks of chunkSize bytes. Running() is false,
    // and Problem() says why, when no python3 here has sabyenc3.
    TSabyencChild(const std::vector<std::string>& articles, std::size_t chunkSize);
    ~TSabyencChild();
    TSabyencChild(const TSabyencChild&) = delete;
    TSabyencChild& operator=(const TSabyencChild&) = delete;

    bool Running() const { return FPid > 0 && FProblem.empty(); }
    const std::string& Problem() const { return FProblem; }
    // The vector instructions sabyenc3 says it uses.
    const std::string& Simd() const { return FSimd; }
    // Seconds one pass over every article took inside the child; negative
    // when a CRC did not match or the child failed.
    double Pass();

private:
    std::string ReadLine();

    std::filesystem::path FFolder;
    pid_t FPid = -1;
    int FToChild = -1;
    int FFromChild = -1;
    std::string FSimd;
    std::string FProblem;
};

}  // namespace varnel::test
