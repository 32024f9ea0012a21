#include "app/window/window_mode.h"

#include <QApplication>
#include <QIcon>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/cmdline/command_line.h"
#include "app/cmdline/startup_settings.h"
#include "app/display.h"
#include "app/window/main_window.h"
#include "app/window/quit_signals.h"
#include "app/window/single_instance.h"

// The resources live in this static library; they are registered by name.
static void InitWindowResources() {
    Q_INIT_RESOURCE(varnel_window);
}

namespace varnel {

namespace {

QIcon ApplicationIcon() {
    QIcon icon;
    for (int size : {16, 24, 32, 48, 64, 128, 256}) {
        icon.addFile(QStringLiteral(":/varnel/icons/varnel-%1.png").arg(size), QSize(size, size));
    }
    return icon;
}

}  // namespace

TCommandLineResult ParseArguments(const QStringList& arguments) {
    std::vector<std::string> args;
    for (const QString& argument : arguments) {
        args.push_back(argument.toLocal8Bit().toStdString());
    }
    return ParseCommandLine(args);
}

bool CommandLineAccepted(const TCommandLineResult& parsed,
                         const std::function<void(QWidget* parent, const QString& text)>& showError) {
    if (parsed.Error.empty()) {
        return true;
    }
    const std::string text = parsed.ErrorWithUsage();
    std::fprintf(stderr, "%s\n", text.c_str());
    std::fflush(stderr);
    showError(nullptr, QString::fromStdString(text));
    return false;
}

int RunWindowMode(int argc, char** argv) {
    // Parsed once, before anything else: --help and --version answer on
    // stdout, as varnel's own do, and open no window.
    const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    const TCommandLineResult parsed = ParseCommandLine(args);
    if (parsed.Error.empty() && (parsed.Overrides.Help || parsed.Overrides.Version)) {
        const std::string text = parsed.Overrides.Help ? UsageText() + "\n" : VersionText();
        std::fputs(text.c_str(), stdout);
        return 0;
    }
    if (!DisplayAvailable()) {
        std::fputs(kNoDisplayMessage, stderr);
        return 2;
    }
    InitWindowResources();
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Varnel"));
    QApplication::setDesktopFileName(QStringLiteral("varnel"));
    QApplication::setWindowIcon(ApplicationIcon());
    // The window may sit hidden in the tray while a dialog closes; only
    // closing the main window ends the program.
    QApplication::setQuitOnLastWindowClosed(false);

    // A command line in error says so and ends here, first start or second:
    // nothing runs on arguments that were not understood.
    if (!CommandLineAccepted(parsed, ShowCommandLineErrorBox)) {
        return 2;
    }
    QStringList arguments;
    for (const std::string& arg : args) {
        arguments << QString::fromLocal8Bit(arg);
    }

    // Started again while the window runs (from the menu, with the window in
    // the tray): the running one takes the arguments and comes to the front.
    if (SingleInstance::handOverToRunning(arguments)) {
        return 0;
    }
    SingleInstance instance;
    if (!instance.listen() && SingleInstance::handOverToRunning(arguments)) {
        return 0;  // another start won the race
    }

    MainWindow window(LoadStartupSettings(parsed.Overrides));
    QObject::connect(&instance, &SingleInstance::activationRequested, &window,
                     [&window](const QStringList& handedOver) {
                         window.applySecondStart(handedOver, ParseArguments(handedOver));
                     });
    QObject::connect(&window, &MainWindow::closed, &application, [] { QCoreApplication::exit(0); });
    // A desktop logout (SIGTERM) or Ctrl+C in the terminal (SIGINT) closes
    // as Exit does: relays stopped, settings saved.
    QuitSignals quitSignals;
    QObject::connect(&quitSignals, &QuitSignals::received, &window, &MainWindow::quitNow);
    window.aboutWindow();

    if (window.option(TOption::StartMinimized)) {
        window.show();  // runs Auto Start
        QCoreApplication::processEvents();
        window.showMinimized();
    }
    if (!window.isVisible()) {
        window.show();
    }
    return QApplication::exec();
}

}  // namespace varnel
