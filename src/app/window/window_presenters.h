#pragma once

// How the window asks and tells: the message boxes, the questions before
// connections are cut, help, the browser and desktop notifications. The
// window takes them as given; tests swap them so nothing blocks.

#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "app/window/desktop_notifier.h"

class QMessageBox;
class QSystemTrayIcon;
class QUrl;
class QWidget;

namespace varnel {

class HelpFile;
class MessagePresenter;

// The answer to "N newsreaders are connected. Quit anyway?".
struct TQuitAnswer {
    bool Quit = false;
    bool DontAskAgain = false;
};

// "2 newsreaders are connected. Quit anyway?"
QString QuitQuestion(int connected);
// "2 newsreaders are connected. Restart listening on port 1200 and close
// them?": a second start's arguments that need a new listener.
QString RestartQuestion(int connected, int port);

// How the window shows messages. Tests swap these so nothing blocks.
struct TWindowPresenters {
    // Message and error boxes (caption "Varnel"); null for Qt's own boxes.
    MessagePresenter* Messages = nullptr;
    // The command line's own dialog (caption "Error"), for a second start's.
    std::function<void(QWidget* parent, const QString& text)> ShowCommandLineError;
    // Opens the help page in a browser at a context number; false when none
    // could be started (the window then shows it itself).
    std::function<bool(int context)> ShowHelp;
    // Asks the question before quitting (Quit / Cancel, "Don't ask again").
    std::function<TQuitAnswer(QWidget* parent, const QString& question)> AskQuit;
    // Asks before a second start closes the connections (Restart / Cancel);
    // true: restart.
    std::function<bool(QWidget* parent, const QString& question)> AskRestart;
    // Opens a web address in the browser (the About window's links); false
    // when none could be started (the address is then shown to copy).
    std::function<bool(const QUrl& address)> OpenUrl;
    // A desktop notification (title "Varnel"); the tray icon, when one is
    // shown, is the way left when the desktop has no notification service.
    std::function<void(QSystemTrayIcon* shownIcon, const QString& text)> Notify;
    // The site the online services use; unset: the build's. Empty: none,
    // and the services are hidden.
    std::optional<QString> SiteBaseAddress;
};
TWindowPresenters DefaultWindowPresenters(const HelpFile& help);
// What `given` leaves unset, from DefaultWindowPresenters.
TWindowPresenters WithDefaultPresenters(TWindowPresenters given, const HelpFile& help);
// Notifications through `notifier`, the tray icon's balloon where it
// cannot send one.
std::function<void(QSystemTrayIcon* shownIcon, const QString& text)> NotifyThrough(DesktopNotifier notifier);

// A web address no browser could open, to be copied by hand; not waited for.
void ShowAddressBox(QWidget* parent, const QUrl& address);

// The command line's error box: the error, then the usage text in a
// fixed-width font so its columns line up. Not yet shown.
std::unique_ptr<QMessageBox> CommandLineErrorBox(QWidget* parent, const QString& text);
// Shows that box and waits for its OK.
void ShowCommandLineErrorBox(QWidget* parent, const QString& text);

}  // namespace varnel
