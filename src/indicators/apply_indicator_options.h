#pragma once

#include "indicator_flags.h"

namespace varnel {

class TProxyServer;

// Hands the four indicator options to every live relay. Each relay takes
// them at the top of its next loop pass and lays its row out again; nothing
// here waits for a relay, and a relay that fails does not stop the others.
void ApplyIndicatorOptions(TProxyServer& server, const TIndicatorFlags& flags);

}  // namespace varnel
