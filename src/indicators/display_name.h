#pragma once

#include <QString>

#include "base/byte_string.h"

namespace varnel {

// Names arrive as the bytes of the post: UTF-8 when they hold any
// well-formed multi-byte character (a character cut at the display limit is
// left out, other bad bytes become U+FFFD), otherwise taken as Latin-1,
// which maps every byte to a character.
QString DisplayNameText(const TByteString& name);

// A row's name as the log writes it: "broken.bin (1/2)", with a blank
// before the part number where the name has none.
QString RowNameText(const TByteString& displayName);

// Text typed into the window, as the bytes the relay and the store keep.
TByteString TextBytes(const QString& text);

}  // namespace varnel
