#pragma once

#include "transcode/byte_string.h"

namespace varnel {

// The machine's first IPv4 address in dotted form, the empty text when its
// host name resolves to no IPv4 address, or "NO IP FOUND" when the host
// name cannot be had or resolved. Blocks while the resolver works.
TByteString LookupLocalAddress();

}  // namespace varnel
