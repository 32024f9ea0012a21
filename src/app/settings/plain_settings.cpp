/*
 * Holds every option, port, address and window value as plain members, starting from the defaults.
 */
#include "plain_settings.h"

#include "settings_values.h"

namespace varnel {

TPlainSettings::TPlainSettings()
    : RemotePort(kDefaultPort), LocalPort(kDefaultPort), Top(kDefaultWindowTop),
      Left(kDefaultWindowLeft) {
    for (TOption option : kStoredOptions)
        Options[option] = OptionDefault(option);
    // SaveWindowPos gets its default apart from kStoredOptions, so Option's at() finds it too.
    Options[TOption::SaveWindowPos] = OptionDefault(TOption::SaveWindowPos);
}

bool TPlainSettings::Option(TOption option) const {
    return Options.at(option);
}

void TPlainSettings::SetOption(TOption option, bool on) {
    Options[option] = on;
}

}  // namespace varnel
