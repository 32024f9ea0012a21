#pragma once

namespace varnel {

// The program in window mode, from the application's start to its end.
// Without a display it says so on stderr and returns non-zero.
int RunWindowMode(int argc, char** argv);

}  // namespace varnel
