#pragma once

namespace varnel {

struct TConnectionSettings;
struct TStoredSettings;

// What the running listener and its connections took at Start: the server,
// its port, TLS, the CA file and the Varnel port. A second start's
// arguments that change one of them need the listener started again, which
// closes every connection; the options and the rest apply at once.
bool ListenerSettingsDiffer(const TStoredSettings& fields, const TConnectionSettings& running);

}  // namespace varnel
