/*
 * Supplies the window's default ways to ask and tell: Qt message boxes for the quit and restart
 * questions, help and browser openers, and notifications that fall back to a tray balloon.
 * WithDefaultPresenters fills from DefaultWindowPresenters only the members a caller left empty,
 * so tests can replace some and keep the rest. The command-line error box splits the error from
 * the usage text and shows the usage in a fixed-width font.
 */
#include "app/window/window_presenters.h"

#include <QCheckBox>
#include <QFontDatabase>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <QUrl>

#include "app/window/help_file.h"
#include "services/message_presenter.h"
#include "services/web_address.h"

namespace varnel {

namespace {

// A question that closes connections: the button that goes ahead is the
// default, beside Cancel.
struct TQuestionBox {
    // GoAhead can use Box in its initializer because members are initialized in declaration order
    // and Box is declared first.
    TQuestionBox(QWidget* parent, const QString& question, const QString& goAhead)
        : Box(QMessageBox::Question, QStringLiteral("Varnel"), question, QMessageBox::NoButton, parent),
          GoAhead(Box.addButton(goAhead, QMessageBox::AcceptRole)) {
        Box.addButton(QMessageBox::Cancel);
        Box.setDefaultButton(GoAhead);
    }
    bool ask() {
        Box.exec();
        // Cancel, Escape and closing the box all give false; only the GoAhead button counts as
        // yes.
        return Box.clickedButton() == GoAhead;
    }
    QMessageBox Box;
    QPushButton* GoAhead;
};

}  // namespace

TWindowPresenters DefaultWindowPresenters(const HelpFile& help) {
    TWindowPresenters presenters;
    presenters.Messages = &QtMessagePresenter();
    presenters.ShowCommandLineError = ShowCommandLineErrorBox;
    presenters.ShowHelp = [help](int context) { return help.show(context); };
    presenters.OpenUrl = DesktopUrlOpener();
    presenters.AskQuit = [](QWidget* parent, const QString& question) {
        TQuestionBox box(parent, question, QStringLiteral("&Quit"));
        // The checkbox is parented to the box and is deleted with it, so its state is read before
        // box leaves scope.
        auto* dontAsk = new QCheckBox(QStringLiteral("&Don't ask again"), &box.Box);
        box.Box.setCheckBox(dontAsk);
        const bool quit = box.ask();
        return TQuitAnswer{quit, dontAsk->isChecked()};
    };
    presenters.AskRestart = [](QWidget* parent, const QString& question) {
        return TQuestionBox(parent, question, QStringLiteral("&Restart")).ask();
    };
    // The session bus is reached only when there is something to say.
    presenters.Notify = [](QSystemTrayIcon* shownIcon, const QString& text) {
        NotifyThrough(DesktopNotifier())(shownIcon, text);
    };
    return presenters;
}

std::function<void(QSystemTrayIcon*, const QString&)> NotifyThrough(DesktopNotifier notifier) {
    return [notifier = std::move(notifier)](QSystemTrayIcon* shownIcon, const QString& text) {
        // When the notifier reports success, no balloon is shown. Otherwise a balloon appears only
        // if an icon is shown and the platform supports tray messages; if not, the text is
        // dropped.
        if (notifier.notify(text)) return;
        if (shownIcon != nullptr && QSystemTrayIcon::supportsMessages()) {
            shownIcon->showMessage(QStringLiteral("Varnel"), text, QSystemTrayIcon::Warning);
        }
    };
}

namespace {

QString ConnectedNewsreaders(int connected) {
    // Only exactly 1 takes the singular; 0 and every other count use the plural, for example "0
    // newsreaders are connected."
    return connected == 1 ? QStringLiteral("1 newsreader is connected.")
                          : QStringLiteral("%1 newsreaders are connected.").arg(connected);
}

}  // namespace

QString QuitQuestion(int connected) {
    return ConnectedNewsreaders(connected) + QStringLiteral(" Quit anyway?");
}

QString RestartQuestion(int connected, int port) {
    return ConnectedNewsreaders(connected) +
           QStringLiteral(" Restart listening on port %1 and close %2?")
               .arg(port)
               .arg(connected == 1 ? QStringLiteral("it") : QStringLiteral("them"));
}

void ShowAddressBox(QWidget* parent, const QUrl& address) {
    auto* box = new QMessageBox(QMessageBox::Information, QStringLiteral("Varnel"),
                                QStringLiteral("No web browser could be started. The address:"),
                                QMessageBox::Ok, parent);
    box->setObjectName(QStringLiteral("addressBox"));
    // The box is shown with open rather than exec, so the call returns at once; WA_DeleteOnClose
    // frees the box when it closes.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setInformativeText(address.toString());
    box->setTextInteractionFlags(Qt::TextSelectableByMouse);
    box->open();
}

void ShowCommandLineErrorBox(QWidget* parent, const QString& text) {
    CommandLineErrorBox(parent, text)->exec();
}

std::unique_ptr<QMessageBox> CommandLineErrorBox(QWidget* parent, const QString& text) {
    // Typed text goes into it, so never rich text; the label breaks on LF.
    QString shown = text;
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    // The usage starts at the blank line before "Usage: ". For example, "bad option\n\nUsage:
    // varnel ..." gives "bad option" as the main text and "Usage: varnel ..." as the informative
    // text, with the +2 skipping both newlines.
    const qsizetype usageAt = shown.indexOf(QStringLiteral("\n\nUsage: "));
    auto box =
        std::make_unique<QMessageBox>(QMessageBox::Critical, QStringLiteral("Error"),
                                      usageAt < 0 ? shown : shown.left(usageAt), QMessageBox::Ok, parent);
    box->setTextFormat(Qt::PlainText);
    if (usageAt >= 0) {
        box->setInformativeText(shown.mid(usageAt + 2));
        // If a child label with this name is found, it gets plain text, the fixed font and no
        // wrapping so the columns line up; if not, the usage keeps the box's default style.
        if (auto* usage = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"))) {
            usage->setTextFormat(Qt::PlainText);
            usage->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
            usage->setWordWrap(false);
        }
    }
    return box;
}

TWindowPresenters WithDefaultPresenters(TWindowPresenters given, const HelpFile& help) {
    const TWindowPresenters defaults = DefaultWindowPresenters(help);
    if (given.Messages == nullptr) given.Messages = defaults.Messages;
    if (!given.ShowCommandLineError) given.ShowCommandLineError = defaults.ShowCommandLineError;
    if (!given.ShowHelp) given.ShowHelp = defaults.ShowHelp;
    if (!given.OpenUrl) given.OpenUrl = defaults.OpenUrl;
    if (!given.AskQuit) given.AskQuit = defaults.AskQuit;
    if (!given.AskRestart) given.AskRestart = defaults.AskRestart;
    if (!given.Notify) given.Notify = defaults.Notify;
    return given;
}

}  // namespace varnel
