#pragma once

#include <QString>
#include <QStringList>
#include <functional>

#include "app/cmdline/command_line.h"

class QWidget;

namespace varnel {

// The program in window mode, from the application's start to its end: the
// command line is parsed here, once, and the window is handed the settings
// it overrides. Without a display it says so on stderr and returns non-zero.
int RunWindowMode(int argc, char** argv);

// A command line in error says so, with the usage, on stderr and through
// showError (the command line's error box, given the window to come as
// parent, none here); the start then ends. True when there is no error.
bool CommandLineAccepted(const TCommandLineResult& parsed,
                         const std::function<void(QWidget* parent, const QString& text)>& showError);

// Arguments as a later start hands them over, parsed as the entry parses
// its own.
TCommandLineResult ParseArguments(const QStringList& arguments);

}  // namespace varnel
