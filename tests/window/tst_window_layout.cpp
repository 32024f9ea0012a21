// The window on a small screen (1024x600, run once more at scale 2): ten
// indicator rows fit or scroll, the window never runs past the screen, and a
// position stored on a larger screen comes back on this one. The screen is
// the offscreen platform's, set up by the JSON file CTest passes.
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include "indicators/activity_log_window.h"
#include "indicators/indicator_box.h"
#include "indicators/qt_indicator_row.h"
#include "window_test_support.h"

using namespace varnel;
using namespace varnel::test;

class TestWindowLayout : public QObject {
    Q_OBJECT
private slots:
    void tenRowsStayOnTheScreen();
    void storedPositionComesBackOnTheScreen_data();
    void storedPositionComesBackOnTheScreen();
    void storedSizeComesBackOnTheScreen_data();
    void storedSizeComesBackOnTheScreen();
    void sizeIsKeptWithThePosition();
    void activityLogStaysOnTheScreen();
};

namespace {

QRect Available() {
    return QGuiApplication::primaryScreen()->availableGeometry();
}

// "window 10,20 400x300 on 1024x600", for a failure's message.
QByteArray Placement(const QWidget& window) {
    const QRect frame = window.frameGeometry();
    return QStringLiteral("%1 %2,%3 %4x%5 on %6x%7")
        .arg(window.objectName())
        .arg(frame.x())
        .arg(frame.y())
        .arg(frame.width())
        .arg(frame.height())
        .arg(Available().width())
        .arg(Available().height())
        .toUtf8();
}

}  // namespace

void TestWindowLayout::tenRowsStayOnTheScreen() {
    TempSettings settings;
    TWindowUnderTest window;
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.Window.get()));
    const int heightWithoutRows = window->height();
    std::vector<std::unique_ptr<TIndicatorRow>> rows;
    for (int i = 0; i < 10; ++i) {
        rows.push_back(Inside(*window).indicatorBox().CreateIndicator());
        rows.back()->LayoutIndicator(
            TShowOptions{.ShowProgressBar = true, .ShowLights = true, .ShowFilename = true},
            "holiday.part" + std::to_string(i) + ".rar (1/12)");
    }
    auto* scroller = Child<QScrollArea>(*window, "rowScroller");
    const int rowsHeight = 10 * 32;
    QTRY_COMPARE(Inside(*window).indicatorBox().height(), rowsHeight);
    // The window grew for the rows, as far as the screen lets it.
    QTRY_VERIFY(window->height() > heightWithoutRows);
    // The move into the screen follows the growth.
    DeliverEventsSoFar();
    QVERIFY2(Available().contains(window->frameGeometry()), Placement(*window).constData());
    const bool allShown = scroller->viewport()->height() >= rowsHeight;
    if (Available().height() >= 600) {
        QVERIFY2(allShown, "at 1024x600 all ten rows show without scrolling");
    } else {
        // Scale 2: the rest scrolls into view.
        QVERIFY(scroller->verticalScrollBar()->maximum() > 0);
    }
    auto* last = const_cast<QFrame*>(&static_cast<QtIndicatorRow*>(rows.back().get())->rowPanel());
    scroller->ensureWidgetVisible(last);
    QVERIFY(last->visibleRegion().boundingRect().height() > 0);
    QVERIFY(last->width() > 200);

    // Every caption is shown whole.
    for (QLabel* label : window->findChildren<QLabel*>(QRegularExpression("^lbl"))) {
        QVERIFY2(label->width() >= label->sizeHint().width(), qPrintable(label->objectName()));
    }
    // The user can make it wider, and it stays on the screen.
    QVERIFY(window->minimumWidth() < window->maximumWidth());

    rows.clear();
    QTRY_VERIFY(window->height() < heightWithoutRows + 32);
}

void TestWindowLayout::storedPositionComesBackOnTheScreen_data() {
    QTest::addColumn<int>("left");
    QTest::addColumn<int>("top");
    QTest::newRow("saved on 1600x1000, bottom right") << 1200 << 700;
    QTest::newRow("saved on a screen to the left") << -900 << 100;
    QTest::newRow("saved far below") << 10 << 5000;
}

void TestWindowLayout::storedPositionComesBackOnTheScreen() {
    QFETCH(int, left);
    QFETCH(int, top);
    TempSettings settings;
    settings.writeInteger("Save Window Pos", 1);
    settings.writeInteger("Left", left);
    settings.writeInteger("Top", top);
    TWindowUnderTest window;
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.Window.get()));
    QTRY_VERIFY(Available().contains(window->frameGeometry()));
}

// The screen's share in each direction, so the cases hold at scale 2 too.
void TestWindowLayout::storedSizeComesBackOnTheScreen_data() {
    QTest::addColumn<double>("widthShare");
    QTest::addColumn<double>("heightShare");
    QTest::addColumn<bool>("widthKept");
    QTest::newRow("fits the screen") << 0.7 << 0.8 << true;
    QTest::newRow("saved on a larger screen") << 2.5 << 3.0 << false;
    QTest::newRow("smaller than the controls need") << 0.01 << 0.01 << true;
}

void TestWindowLayout::storedSizeComesBackOnTheScreen() {
    QFETCH(double, widthShare);
    QFETCH(double, heightShare);
    QFETCH(bool, widthKept);
    const QSize stored(static_cast<int>(Available().width() * widthShare),
                       static_cast<int>(Available().height() * heightShare));
    TempSettings settings;
    settings.writeInteger("Save Window Pos", 1);
    settings.writeInteger("Left", Available().left() + 10);
    settings.writeInteger("Top", Available().top() + 10);
    settings.writeInteger("Width", stored.width());
    settings.writeInteger("Height", stored.height());
    TWindowUnderTest window;
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.Window.get()));
    DeliverEventsSoFar();
    QVERIFY2(Available().contains(window->frameGeometry()), Placement(*window).constData());
    QVERIFY(window->width() >= window->minimumSizeHint().width());
    QVERIFY(window->height() >= window->minimumSizeHint().height());
    // Within the screen the stored width is the window's; the controls'
    // least width holds below it.
    if (widthKept) {
        const int expected = std::max(stored.width(), window->minimumSizeHint().width());
        QVERIFY2(window->width() == expected, Placement(*window).constData());
    }
}

// Closing stores the size beside the position, and the next start gives it
// back (until rows come, which the height then follows); without Save
// Window Position neither is read.
void TestWindowLayout::sizeIsKeptWithThePosition() {
    TempSettings settings;
    settings.writeInteger("Save Window Pos", 1);
    // A user who sized the window has a server: no first-run guidance shows.
    settings.writeAddresses({QStringLiteral("news.example.net")});
    QSize kept;
    {
        TWindowUnderTest window;
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.Window.get()));
        window->resize(window->width() + 37, window->height() + 23);
        DeliverEventsSoFar();
        kept = window->size();
        QVERIFY(window->close());
    }
    QCOMPARE(settings.integer("Width"), std::optional<std::int32_t>(kept.width()));
    QCOMPARE(settings.integer("Height"), std::optional<std::int32_t>(kept.height()));
    {
        TWindowUnderTest again;
        again->show();
        QVERIFY(QTest::qWaitForWindowExposed(again.Window.get()));
        DeliverEventsSoFar();
        QCOMPARE(again->size(), kept);
    }
    settings.writeInteger("Save Window Pos", 0);
    TWindowUnderTest unkept;
    unkept->show();
    QVERIFY(QTest::qWaitForWindowExposed(unkept.Window.get()));
    QVERIFY(unkept->width() != kept.width());
}

// The log window opens on the screen, at scale 2 as well, however long its
// counters' line.
void TestWindowLayout::activityLogStaysOnTheScreen() {
    TempSettings settings;
    TWindowUnderTest window;
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.Window.get()));
    Action(*window, "ActionActivityLog")->trigger();
    QWidget* log = Inside(*window).activityLogWindow();
    QVERIFY(QTest::qWaitForWindowExposed(log));
    DeliverEventsSoFar();
    QVERIFY2(Available().contains(log->frameGeometry()), Placement(*log).constData());
}

QTEST_MAIN(TestWindowLayout)
#include "tst_window_layout.moc"
