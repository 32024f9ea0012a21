// The window program, started by varnel when a window is wanted.
#include "app/window/window_mode.h"

int main(int argc, char** argv) {
    return varnel::RunWindowMode(argc, argv);
}
