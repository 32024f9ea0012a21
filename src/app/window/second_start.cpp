/*
 * Compares the field's address text, both ports, TLS and CA file with what the running service
 * captured. Any one difference returns true.
 */
#include "app/window/second_start.h"

#include "relay/connection_context.h"
#include "settings/settings_values.h"

namespace varnel {

bool ListenerSettingsDiffer(const TStoredSettings& fields, const TConnectionSettings& running) {
    return fields.AddressText != running.RemoteAddress || fields.RemotePort != running.RemotePort ||
           fields.LocalPort != running.LocalPort || fields.UseTls != running.UseTls ||
           fields.TlsCaFile != running.CaFile;
}

}  // namespace varnel
