// The window program, started by varnel when a window is wanted.
#include "app/window/window_mode.h"
#include "relay/socket.h"

int main(int argc, char** argv) {
    // As varnel does before it starts this program, for a start without it.
    varnel::RaiseOpenFileLimit();
    return varnel::RunWindowMode(argc, argv);
}
