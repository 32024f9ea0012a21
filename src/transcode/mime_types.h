#pragma once

// The Content-Type a MIME part gets for a file name: by its extension for
// the common types, so that newsreaders show pictures and text inline, and
// application/octet-stream for everything else.

#include "base/byte_string.h"

namespace varnel {

inline constexpr TByteView kOctetStream = "application/octet-stream";

// The type for name's extension (after its last '.', in any case); a name
// without one, or with one not in the table, gets kOctetStream.
TByteView MimeTypeOfName(TByteView name);

}  // namespace varnel
