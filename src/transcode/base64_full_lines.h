#pragma once

// Vector encoders for the bulk of a base64 part: whole 57-byte lines, each
// to its 76 characters and CR LF. Only the base64 encoder calls them, and
// only at a level the processor supports.

#include <cstddef>

namespace varnel {

#if defined(__x86_64__)
// Each encodes lines full lines from src to dst and returns the end of the
// text written. They read no byte past src + 57 * lines.
char* Base64EncodeFullLinesSsse3(const unsigned char* src, std::size_t lines, char* dst);
char* Base64EncodeFullLinesAvx2(const unsigned char* src, std::size_t lines, char* dst);
#endif

}  // namespace varnel
