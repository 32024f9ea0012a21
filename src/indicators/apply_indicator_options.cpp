/*
 * Posts the four indicator flags to each relay the server's ForEachRelay visits, passing them as
 * separate booleans.
 */
#include "apply_indicator_options.h"

#include "client_thread.h"
#include "proxy_server.h"

namespace varnel {

void ApplyIndicatorOptions(TProxyServer& server, const TIndicatorFlags& flags) {
    server.ForEachRelay([&flags](TClientThread& relay) {
        relay.PostIndicatorFlags(flags.FShowProgressBar, flags.FShowLights, flags.FShowFilename, flags.FDecode);
    });
}

}  // namespace varnel
