#pragma once

// Vector encoders for the bulk of a UU stream: whole 45-byte lines, each to
// its 63 characters ('M', 60 characters, CR LF). Only the UU encoder calls
// them, and only at a level the processor supports.

#include <cstddef>

namespace varnel {

#if defined(__x86_64__)
// Each encodes lines full lines from src to dst and returns the end of the
// text written. They read no byte past src + 45 * lines.
char* UUEncodeFullLinesSsse3(const unsigned char* src, std::size_t lines, char* dst);
char* UUEncodeFullLinesAvx2(const unsigned char* src, std::size_t lines, char* dst);
#endif

}  // namespace varnel
