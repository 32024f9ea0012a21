// Varnel's entry: picks window or console mode from the command line.
#include <cstdio>

int main(int, char**) {
    std::fprintf(stderr, "varnel: this build has neither the window nor the console mode yet\n");
    return 1;
}
