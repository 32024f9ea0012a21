// The About window, the message-of-the-day window and the rule for which
// addresses reach the desktop.

#include <QGuiApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QtTest>

#include "services/about_window.h"
#include "services/clickable_label.h"
#include "services/message_presenter.h"
#include "services/message_window.h"
#include "services/web_address.h"

namespace varnel::test {

namespace {

// Stands in for the desktop: remembers what it was asked to open.
struct TOpenRecorder {
    // The URLs in the order the windows asked to open them.
    QList<QUrl> Opened;
    // The returned opener records each URL and reports success. The lambda captures this, so the
    // recorder has to outlive every window it is given; each test declares it first.
    TUrlOpener opener() {
        return [this](const QUrl& url) {
            Opened << url;
            return true;
        };
    }
};

// A fixed version record in which only the prerelease flag varies. That flag decides whether the
// product version text ends in " beta".
TVersionRecord Record(bool prerelease) {
    return TVersionRecord{"Varnel", "Copyright (C) 2026 Test", "1.2", {2, 0, 1, 7}, prerelease};
}

// A plain message label spec. The empty braces leave its URL unset.
TMOTDLabelSpec Message(const char* text, bool bold = false) {
    return {TMOTDLabelSpec::TKind::Message, text, bold, {}};
}

// A link spec. Links are built not bold here; the URL text is kept as given, including an empty
// one.
TMOTDLabelSpec Link(const char* text, const char* url) {
    return {TMOTDLabelSpec::TKind::Link, text, false, url};
}

// The windows' widgets, by the object names they are given.
QLabel* Label(const QWidget& window, const char* name) {
    // Searches all descendants by object name. Q_ASSERT stops a debug run when a widget with that
    // name is not found.
    auto* label = window.findChild<QLabel*>(QLatin1String(name));
    Q_ASSERT(label != nullptr);
    return label;
}

QPushButton* OkButton(const QWidget& window) {
    auto* button = window.findChild<QPushButton*>(QStringLiteral("okButton"));
    Q_ASSERT(button != nullptr);
    return button;
}

}  // namespace

class ServicesWindowsTest : public QObject {
    Q_OBJECT

private slots:
    void aboutBoxTexts_data();
    void aboutBoxTexts();
    void aboutBoxLinkOpensSiteAndStaysOpen();
    void aboutBoxEnterCloses();

    void openableAddresses_data();
    void openableAddresses();
    void motdLinkClickOpensOnlyWebAddresses_data();
    void motdLinkClickOpensOnlyWebAddresses();

    void motdWindowLayout();
    void motdLabelsArePlainText();
    void motdWindowReleasedOnClose();

    void standardErrorText_data();
    void standardErrorText();
};

void ServicesWindowsTest::aboutBoxTexts_data() {
    QTest::addColumn<bool>("prerelease");
    QTest::addColumn<QString>("productVersion");
    // The two rows differ only in the prerelease flag, and only the product version text changes
    // with it.
    QTest::newRow("release") << false << "Product Version: 1.2";
    QTest::newRow("prerelease") << true << "Product Version: 1.2 beta";
}

void ServicesWindowsTest::aboutBoxTexts() {
    QFETCH(bool, prerelease);
    QFETCH(QString, productVersion);

    TOpenRecorder recorder;
    AboutWindow about(nullptr, Record(prerelease), "https://site.example", recorder.opener());
    QVERIFY(!about.isVisible());  // created hidden; shown on demand
    QCOMPARE(about.windowTitle(), QStringLiteral("About"));
    QCOMPARE(Label(about, "productName")->text(), QStringLiteral("Varnel"));
    QCOMPARE(Label(about, "buildVersion")->text(), QStringLiteral("Build Version: 2.0.1.7"));
    QCOMPARE(Label(about, "productVersion")->text(), productVersion);
    QCOMPARE(Label(about, "copyright")->text(), QStringLiteral("Copyright (C) 2026 Test"));
    QCOMPARE(Label(about, "comments")->text(), QStringLiteral("Get instructions and the latest updates at:"));
    QCOMPARE(Label(about, "siteLink")->text(), QStringLiteral("https://site.example"));

    // Each of the four build parts prints in decimal joined by dots, with no padding. Large and
    // multi-digit parts such as 65535 and 300 come out in full.
    const TVersionRecord wide{"V", "C", "9", {65535, 0, 10, 300}, false};
    QCOMPARE(AboutWindow::buildVersionText(wide), QStringLiteral("Build Version: 65535.0.10.300"));
}

// Clicking the site link hands its address to the opener and leaves the box shown.
void ServicesWindowsTest::aboutBoxLinkOpensSiteAndStaysOpen() {
    TOpenRecorder recorder;
    AboutWindow about(nullptr, Record(false), "https://site.example", recorder.opener());
    about.show();
    QVERIFY(QTest::qWaitForWindowExposed(&about));
    QTest::mouseClick(Label(about, "siteLink"), Qt::LeftButton);
    QCOMPARE(recorder.Opened, QList<QUrl>{QUrl("https://site.example")});
    QVERIFY(about.isVisible());
}

void ServicesWindowsTest::aboutBoxEnterCloses() {
    TOpenRecorder recorder;
    AboutWindow about(nullptr, Record(false), "https://site.example", recorder.opener());
    about.show();
    QVERIFY(QTest::qWaitForWindowExposed(&about));
    // Return accepts the dialog, which hides it and sets its result to Accepted.
    QTest::keyClick(&about, Qt::Key_Return);
    QVERIFY(!about.isVisible());
    QCOMPARE(about.result(), int(QDialog::Accepted));
    // Hidden, not destroyed: the next showing shows the same texts.
    about.show();
    QCOMPARE(Label(about, "buildVersion")->text(), QStringLiteral("Build Version: 2.0.1.7"));
    about.close();
}

void ServicesWindowsTest::openableAddresses_data() {
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("openable");
    // Only http and https addresses with a host are openable, whatever the case of the scheme.
    // Empty, relative and host-less addresses and every other scheme tested are refused.
    QTest::newRow("http") << "http://www.example.org/news" << true;
    QTest::newRow("https") << "https://www.example.org" << true;
    QTest::newRow("capital scheme") << "HTTPS://www.example.org" << true;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("file") << "file:///etc/passwd" << false;
    QTest::newRow("custom scheme") << "steam://run/1" << false;
    QTest::newRow("javascript") << "javascript:alert(1)" << false;
    QTest::newRow("relative") << "news/today.html" << false;
    QTest::newRow("no host") << "http://" << false;
    QTest::newRow("mailto") << "mailto:someone@example.org" << false;
}

void ServicesWindowsTest::openableAddresses() {
    QFETCH(QString, address);
    QFETCH(bool, openable);
    QCOMPARE(IsOpenableWebAddress(address), openable);
}

void ServicesWindowsTest::motdLinkClickOpensOnlyWebAddresses_data() {
    QTest::addColumn<QByteArray>("url");
    QTest::addColumn<bool>("opened");
    QTest::newRow("http") << QByteArray("http://www.example.org/x") << true;
    // A link whose address had no quotes ends up with an empty URL. Clicking it must open nothing.
    QTest::newRow("empty, as from an address without quotes") << QByteArray() << false;
    QTest::newRow("file") << QByteArray("file:///bin/sh") << false;
    QTest::newRow("custom scheme") << QByteArray("ms-settings:") << false;
}

void ServicesWindowsTest::motdLinkClickOpensOnlyWebAddresses() {
    QFETCH(QByteArray, url);
    QFETCH(bool, opened);

    QWidget owner;
    TOpenRecorder recorder;
    TMOTDWindowSpec spec{"News", {Link("Click me", url.constData())}};
    // The window is created hidden with the owner as parent and is shown only by finishAndShow.
    // The click waits until the window is exposed.
    MessageWindow* form = CreateMessageWindow(spec, &owner, recorder.opener());
    form->finishAndShow();
    QVERIFY(QTest::qWaitForWindowExposed(form));
    auto* link = form->findChild<MessageLink*>();
    QVERIFY(link);
    QTest::mouseClick(link, Qt::LeftButton);
    QCOMPARE(recorder.Opened.size(), opened ? 1 : 0);
    // An openable URL reaches the opener unchanged.
    if (opened) QCOMPARE(recorder.Opened.first(), QUrl(QString::fromLatin1(url)));
}

void ServicesWindowsTest::motdWindowLayout() {
    QWidget owner;
    TOpenRecorder recorder;
    TMOTDWindowSpec spec{"News",
                         {Message("A fairly long first line of today's message"),
                          Link("More", "http://example.org"), Message("Two\nlines", true)}};
    MessageWindow* form = CreateMessageWindow(spec, &owner, recorder.opener());
    QVERIFY(!form->isVisible());
    form->finishAndShow();
    QVERIFY(QTest::qWaitForWindowExposed(form));

    // The window's parent is the owner widget, and it keeps the stays-on-top flag.
    QCOMPARE(form->parent(), &owner);
    QCOMPARE(form->windowTitle(), QStringLiteral("News"));
    QVERIFY(form->windowFlags().testFlag(Qt::WindowStaysOnTopHint));

    QList<QLabel*> labels;
    // Only direct QLabel children are gathered, and a MessageLink counts as one. Sorting by y
    // checks the order on screen, not the order of creation.
    for (QObject* child : form->children()) {
        if (auto* label = qobject_cast<QLabel*>(child)) labels << label;
    }
    QCOMPARE(labels.size(), 3);
    std::sort(labels.begin(), labels.end(), [](QLabel* a, QLabel* b) { return a->y() < b->y(); });
    QCOMPARE(labels[0]->text(), QStringLiteral("A fairly long first line of today's message"));
    QVERIFY(qobject_cast<MessageLink*>(labels[1]));
    QCOMPARE(labels[2]->text(), QStringLiteral("Two\nlines"));
    QVERIFY(labels[2]->font().bold());
    QVERIFY(!labels[0]->font().bold());
    QVERIFY(labels[1]->font().underline());

    // Walks down the column. Each label starts where the previous one ended, spans the form's
    // width, and is its text's height plus 10 pixels. For example, a 15-pixel text gives a label
    // 25 pixels tall, so the next one starts 25 pixels lower. The form is at least the text width
    // plus 10 wide.
    int top = 0;
    for (QLabel* label : labels) {
        QCOMPARE(label->y(), top);
        QCOMPARE(label->width(), form->width());
        QCOMPARE(label->alignment(), Qt::AlignHCenter | Qt::AlignBottom);
        // The size() call with flags 0 counts the newline, so "Two\nlines" measures two lines
        // high.
        const QSize text = label->fontMetrics().size(0, label->text());
        QCOMPARE(label->height(), text.height() + 10);
        QVERIFY(form->width() >= text.width() + 10);
        top += label->height();
    }
    QVERIFY(labels[2]->height() > labels[0]->height());  // two lines
    // The OK button sits 10 pixels below the last label and is centred with integer halves. The
    // form ends 10 pixels below the button.
    QCOMPARE(OkButton(*form)->y(), top + 10);
    QCOMPARE(OkButton(*form)->x(), form->width() / 2 - OkButton(*form)->width() / 2);
    QCOMPARE(form->height(), OkButton(*form)->y() + OkButton(*form)->height() + 10);

    // The window is centred on the primary screen's available area, not on the owner widget.
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    // Centred to within the window frame's margins.
    QVERIFY(qAbs(form->frameGeometry().center().x() - area.center().x()) <= 4);
    QVERIFY(qAbs(form->frameGeometry().center().y() - area.center().y()) <= 4);
}

void ServicesWindowsTest::motdLabelsArePlainText() {
    QWidget owner;
    TOpenRecorder recorder;
    // Markup in the caption, the message and the link text is shown literally. Each label uses
    // Qt::PlainText, so the img tag loads nothing and the title keeps its tags as text.
    TMOTDWindowSpec spec{"<b>Caption</b>",
                         {Message("<b>bold?</b> <img src=\"file:///x\">"), Link("<i>x</i>", "")}};
    MessageWindow* form = CreateMessageWindow(spec, &owner, recorder.opener());
    for (QLabel* label : form->findChildren<QLabel*>()) {
        QCOMPARE(label->textFormat(), Qt::PlainText);
    }
    QCOMPARE(form->windowTitle(), QStringLiteral("<b>Caption</b>"));
}

void ServicesWindowsTest::motdWindowReleasedOnClose() {
    QWidget owner;
    TOpenRecorder recorder;
    // QPointer turns null once its window is deleted. This is how the test sees that a window
    // released itself.
    QPointer<MessageWindow> first = CreateMessageWindow({"One", {Message("1")}}, &owner, recorder.opener());
    QPointer<MessageWindow> second = CreateMessageWindow({"Two", {Message("2")}}, &owner, recorder.opener());
    first->finishAndShow();
    second->finishAndShow();
    QTest::mouseClick(OkButton(*first), Qt::LeftButton);
    // QTRY_VERIFY polls while running the event loop, so a deletion that happens after the click
    // is still seen.
    QTRY_VERIFY(first.isNull());
    QVERIFY(!second.isNull());  // each window is closed on its own
    second->close();
    QTRY_VERIFY(second.isNull());
}

void ServicesWindowsTest::standardErrorText_data() {
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("shown");
    QTest::newRow("letter") << "beta versions don't support this feature"
                            << "beta versions don't support this feature.";
    // The rows fix the rule by the last character. Letters, digits and "/" sort after "." and get
    // a full stop appended. ".", a quote and "!" sort at or before it and leave the text as it is.
    // Empty text stays empty.
    QTest::newRow("digit") << "port 119"
                           << "port 119.";
    QTest::newRow("slash sorts after the stop") << "a/"
                                                << "a/.";
    QTest::newRow("full stop") << "done."
                               << "done.";
    QTest::newRow("quote sorts before the stop") << "bad 'x'"
                                                 << "bad 'x'";
    QTest::newRow("exclamation") << "oops!"
                                 << "oops!";
    QTest::newRow("empty") << ""
                           << "";
}

void ServicesWindowsTest::standardErrorText() {
    QFETCH(QString, message);
    QFETCH(QString, shown);
    QCOMPARE(StandardErrorText(message), shown);
}

}  // namespace varnel::test

QTEST_MAIN(varnel::test::ServicesWindowsTest)
#include "tst_services_windows.moc"
