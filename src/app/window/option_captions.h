#pragma once

#include "settings/settings_values.h"

namespace varnel {

// What the window shows for an option: its menu and check box text, its
// hint (empty when it has none) and its action's object name, by which
// tests find it. The stored name and default stay with the option table.
struct TOptionCaption {
    const char* Caption;
    const char* Hint;
    const char* ActionName;
};

const TOptionCaption& OptionCaption(TOption option);

}  // namespace varnel
