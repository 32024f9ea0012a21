#pragma once

#include <QString>

#include "settings/settings_values.h"

namespace varnel {

// What the window shows for an option: its menu and check box text, its
// hint (empty when it has none), its action's object name, by which tests
// find it, and its access key: a letter of the caption, one per menu. The
// stored name and default stay with the option table.
struct TOptionCaption {
    const char* Caption;
    const char* Hint;
    const char* ActionName;
    const char* AccessKey;
};

// The caption with "&" before its access key's first place in it.
QString CaptionWithAccessKey(TOption option);

const TOptionCaption& OptionCaption(TOption option);

}  // namespace varnel
