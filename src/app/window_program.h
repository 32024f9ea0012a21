#pragma once

// The window lives in a program of its own, varnel-window, so that the
// console and /settings modes never load the GUI libraries. The varnel
// command hands over to it whenever a window is wanted.

namespace varnel {

// Replaces this process with the window program, same arguments. Returns
// only when that failed, with the exit code after saying why on stderr.
int ExecWindowProgram(char** argv);

}  // namespace varnel
