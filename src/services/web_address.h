#pragma once

// Handing web addresses to the desktop. The addresses come from the build
// (the About window) or from the network (message-of-the-day links), so only
// http and https addresses ever reach the desktop; a file: address or a
// custom scheme could start a local program.

#include <functional>

#include <QString>
#include <QUrl>

namespace varnel {

// What opens an address; QDesktopServices::openUrl in the program, a recorder
// in tests.
using TUrlOpener = std::function<bool(const QUrl&)>;

TUrlOpener DesktopUrlOpener();

// An absolute http or https address with a host.
bool IsOpenableWebAddress(const QString& address);

// Opens the address through opener when it is openable; false otherwise or
// when the opener fails. Callers ignore the result, as the shell's was.
bool OpenWebAddress(const QString& address, const TUrlOpener& opener);

}  // namespace varnel
