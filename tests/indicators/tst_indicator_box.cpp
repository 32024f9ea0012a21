// The indicator rows in their box: layout by options, stacking, removal,
// and what a row keeps while it is off its parents.
#include <QElapsedTimer>
#include <QImage>
#include <QTest>
#include <QVBoxLayout>
#include <cstdlib>

#include "indicators/display_name.h"
#include "indicators/indicator_bar.h"
#include "indicators/indicator_box.h"
#include "indicators/indicator_light.h"
#include "indicators/indicator_name_panel.h"
#include "indicators/qt_indicator_row.h"

using namespace varnel;

Q_DECLARE_METATYPE(varnel::TShowOptions)

namespace {

QtIndicatorRow& AsQt(TIndicatorRow& row) {
    return static_cast<QtIndicatorRow&>(row);
}

bool Placed(const QWidget& child, const QWidget& parent) {
    return child.parentWidget() == &parent && child.isVisibleTo(&parent);
}

// Stands in for the window: sizes itself to the box, as the window does.
class BoxHost {
public:
    BoxHost() : m_box(new IndicatorBox) {
        auto* layout = new QVBoxLayout(&m_widget);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSizeConstraint(QLayout::SetFixedSize);
        m_box->setFixedWidth(282);
        layout->addWidget(m_box);
        m_widget.show();
    }
    IndicatorBox& box() { return *m_box; }
    QWidget& window() { return m_widget; }
    int height() const { return m_widget.height(); }

private:
    QWidget m_widget;
    IndicatorBox* m_box;
};

// Counts the paints of the widgets it is installed on.
class PaintCounter final : public QObject {
public:
    int Paints = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++Paints;
        return QObject::eventFilter(watched, event);
    }
};

}  // namespace

class TestIndicatorBox : public QObject {
    Q_OBJECT
private slots:
    void layoutFollowsOptions_data();
    void layoutFollowsOptions();
    void rowsStackOldestFirstAndCloseGaps();
    void relaidRowKeepsItsPlace();
    void detachedRowKeepsBarAndLights();
    void progressIsClampedToFullBar();
    void displayNameDecoding_data();
    void displayNameDecoding();
    void rowNameSpacesThePart();
    void stateIsGreyUnlessDataMoves_data();
    void stateIsGreyUnlessDataMoves();
    void boxGoneBeforeRows();
    void rowsPaintAtMostTenTimesASecond();
    void nothingPaintedWhileHidden();
    void changeUndoneBeforeItShowsCostsNoPaint();
};

void TestIndicatorBox::layoutFollowsOptions_data() {
    QTest::addColumn<TShowOptions>("options");
    QTest::addColumn<int>("height");
    QTest::addColumn<bool>("bar");
    QTest::addColumn<bool>("lights");
    QTest::addColumn<QString>("name");
    const QString name = QStringLiteral("file.rar (3/12)");
    QTest::newRow("all on") << TShowOptions{.ShowProgressBar = true, .ShowLights = true, .ShowFilename = true}
                            << 32 << true << true << name;
    QTest::newRow("all off") << TShowOptions{.ShowProgressBar = false,
                                             .ShowLights = false,
                                             .ShowFilename = false}
                             << 18 << false << false << QString();
    QTest::newRow("bar only") << TShowOptions{.ShowProgressBar = true,
                                              .ShowLights = false,
                                              .ShowFilename = false}
                              << 32 << true << false << QString();
    QTest::newRow("lights only") << TShowOptions{.ShowProgressBar = false,
                                                 .ShowLights = true,
                                                 .ShowFilename = false}
                                 << 18 << false << true << QString();
    QTest::newRow("name only") << TShowOptions{.ShowProgressBar = false,
                                               .ShowLights = false,
                                               .ShowFilename = true}
                               << 18 << false << false << name;
}

void TestIndicatorBox::layoutFollowsOptions() {
    QFETCH(TShowOptions, options);
    QFETCH(int, height);
    QFETCH(bool, bar);
    QFETCH(bool, lights);
    QFETCH(QString, name);

    BoxHost host;
    IndicatorBox& box = host.box();
    auto row = box.CreateIndicator();
    QtIndicatorRow& qtRow = AsQt(*row);
    QVERIFY(qtRow.rowPanel().parentWidget() == nullptr);  // created, not placed

    // Lay out from the opposite options first: a re-layout must undo them.
    row->LayoutIndicator({.ShowProgressBar = !options.ShowProgressBar,
                          .ShowLights = !options.ShowLights,
                          .ShowFilename = !options.ShowFilename},
                         "old.bin");
    row->LayoutIndicator(options, "file.rar (3/12)");

    QCOMPARE(qtRow.rowPanel().height(), height);
    QTRY_COMPARE(host.height(), height);
    QVERIFY(Placed(qtRow.namePanel(), qtRow.rowPanel()));
    QCOMPARE(qtRow.namePanel().height(), 16);
    QCOMPARE(Placed(qtRow.progressBar(), qtRow.rowPanel()), bar);
    QCOMPARE(Placed(qtRow.lightPanel(), qtRow.namePanel()), lights);
    QCOMPARE(Placed(qtRow.sendLight(), qtRow.lightPanel()), lights);
    QCOMPARE(Placed(qtRow.receiveLight(), qtRow.lightPanel()), lights);
    QCOMPARE(qtRow.namePanel().text(), name);
    if (lights) {
        // Wide enough to see at normal size: 14 by 7 each, stacked.
        QTRY_COMPARE(qtRow.sendLight().geometry(), QRect(0, 0, 14, 7));
        QTRY_COMPARE(qtRow.receiveLight().geometry(), QRect(0, 7, 14, 7));
    }

    row.reset();
    QTRY_COMPARE(host.height(), 0);
}

void TestIndicatorBox::rowsStackOldestFirstAndCloseGaps() {
    BoxHost host;
    IndicatorBox& box = host.box();
    const TShowOptions withBar{.ShowProgressBar = true, .ShowLights = true, .ShowFilename = true};
    const TShowOptions withoutBar{.ShowProgressBar = false, .ShowLights = true, .ShowFilename = true};
    auto first = box.CreateIndicator();
    auto second = box.CreateIndicator();
    auto third = box.CreateIndicator();
    first->LayoutIndicator(withBar, "");
    second->LayoutIndicator(withoutBar, "");
    third->LayoutIndicator(withBar, "");

    using TRows = std::vector<const QtIndicatorRow*>;
    QCOMPARE(box.placedRows(), (TRows{&AsQt(*first), &AsQt(*second), &AsQt(*third)}));
    QTRY_COMPARE(host.height(), 32 + 18 + 32);

    second.reset();
    QCOMPARE(box.placedRows(), (TRows{&AsQt(*first), &AsQt(*third)}));
    QTRY_COMPARE(host.height(), 64);
    QTRY_COMPARE(AsQt(*third).rowPanel().y(), 32);

    // A row created after a removal still goes to the bottom.
    auto fourth = box.CreateIndicator();
    fourth->LayoutIndicator(withoutBar, "");
    QCOMPARE(box.placedRows(), (TRows{&AsQt(*first), &AsQt(*third), &AsQt(*fourth)}));
    QTRY_COMPARE(host.height(), 82);
}

void TestIndicatorBox::relaidRowKeepsItsPlace() {
    BoxHost host;
    IndicatorBox& box = host.box();
    std::vector<std::unique_ptr<TIndicatorRow>> rows;
    for (int i = 0; i < 3; ++i) {
        rows.push_back(box.CreateIndicator());
        rows.back()->LayoutIndicator({.ShowProgressBar = false, .ShowLights = false, .ShowFilename = false},
                                     "");
    }
    // Re-lay in an order that would shuffle rows appended at the bottom.
    rows[0]->LayoutIndicator({.ShowProgressBar = true, .ShowLights = false, .ShowFilename = false}, "");
    rows[1]->LayoutIndicator({.ShowProgressBar = true, .ShowLights = false, .ShowFilename = false}, "");
    using TRows = std::vector<const QtIndicatorRow*>;
    QCOMPARE(box.placedRows(), (TRows{&AsQt(*rows[0]), &AsQt(*rows[1]), &AsQt(*rows[2])}));
    QTRY_COMPARE(host.height(), 32 + 32 + 18);
}

void TestIndicatorBox::detachedRowKeepsBarAndLights() {
    IndicatorBox box;
    auto row = box.CreateIndicator();
    QtIndicatorRow& qtRow = AsQt(*row);
    row->LayoutIndicator({.ShowProgressBar = true, .ShowLights = true, .ShowFilename = true}, "a.bin");
    row->SetProgressPosition(66);
    row->SetSendLight(true);

    row->LayoutIndicator({.ShowProgressBar = false, .ShowLights = false, .ShowFilename = true}, "a.bin");
    QVERIFY(qtRow.progressBar().parentWidget() == nullptr);
    QVERIFY(qtRow.sendLight().parentWidget() == nullptr);

    row->LayoutIndicator({.ShowProgressBar = true, .ShowLights = true, .ShowFilename = false}, "a.bin");
    QCOMPARE(qtRow.progressBar().value(), 66);
    QVERIFY(qtRow.sendLight().isOn());
    QVERIFY(!qtRow.receiveLight().isOn());
    QCOMPARE(qtRow.namePanel().text(), QString());  // every re-layout empties it
}

void TestIndicatorBox::progressIsClampedToFullBar() {
    IndicatorBox box;
    auto row = box.CreateIndicator();
    row->LayoutIndicator({.ShowProgressBar = true, .ShowLights = true, .ShowFilename = true}, "");
    row->SetProgressPosition(40);
    row->SetProgressPosition(250);
    QCOMPARE(AsQt(*row).progressBar().value(), 100);
}

void TestIndicatorBox::displayNameDecoding_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    QTest::newRow("ascii") << QByteArray("file.rar (1/3)") << QStringLiteral("file.rar (1/3)");
    QTest::newRow("utf-8") << QByteArray("caf\xc3\xa9.jpg") << QStringLiteral("caf\u00e9.jpg");
    QTest::newRow("latin-1") << QByteArray("caf\xe9.jpg") << QStringLiteral("caf\u00e9.jpg");
    QTest::newRow("truncated utf-8") << QByteArray("x\xc3") << QStringLiteral("x\u00c3");
    // The transcoder's 40 bytes and "..": 13 characters and the first byte of the 14th.
    const QByteArray nichi("\xe6\x97\xa5");
    QTest::newRow("cut inside a 3-byte character")
        << nichi.repeated(13) + QByteArray("\xe6..(1/3)")
        << QString(QStringLiteral("\u65e5").repeated(13) + "..(1/3)");
    QTest::newRow("cut after 2 of 3 bytes") << nichi + QByteArray("\xe6\x97..") << QStringLiteral("\u65e5..");
    QTest::newRow("utf-8 with a stray byte")
        << nichi + QByteArray("\xff") + nichi << QStringLiteral("\u65e5\ufffd\u65e5");
}

void TestIndicatorBox::displayNameDecoding() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    QCOMPARE(DisplayNameText(bytes.toStdString()), text);
}

// A row names the part as the log does.
void TestIndicatorBox::rowNameSpacesThePart() {
    const std::pair<const char*, const char*> cases[] = {
        {"broken.bin(1/2)", "broken.bin (1/2)"},
        {"broken.bin (1/2)", "broken.bin (1/2)"},
        {"single.bin(3)", "single.bin (3)"},
        {"notes(draft)", "notes(draft)"},
        {"plain.bin", "plain.bin"},
        {"half.bin(1/)", "half.bin(1/)"},
        {"(1/2)", "(1/2)"},
    };
    for (const auto& [name, shown] : cases) QCOMPARE(RowNameText(name), QString::fromUtf8(shown));
}

namespace {

// The darkest pixel where a name panel draws its text: the ink's colour.
QColor TextInk(const IndicatorNamePanel& panel) {
    const QImage image = const_cast<IndicatorNamePanel&>(panel).grab().toImage();
    const QRect area = panel.contentsRect().adjusted(2, 1, -16, -1);
    QColor darkest = Qt::white;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            if (pixel.lightness() < darkest.lightness()) darkest = pixel;
        }
    }
    return darkest;
}

}  // namespace

void TestIndicatorBox::stateIsGreyUnlessDataMoves_data() {
    QTest::addColumn<QByteArray>("state");
    QTest::addColumn<int>("activity");
    QTest::addColumn<bool>("grey");
    QTest::newRow("connecting") << QByteArray("connecting to news.example.net\xe2\x80\xa6")
                                << int(TConnectionActivity::Connecting) << true;
    QTest::newRow("idle") << QByteArray("idle") << int(TConnectionActivity::Idle) << true;
    QTest::newRow("a rate") << QByteArray("5.1 MB/s") << int(TConnectionActivity::Moving) << false;
}

// A row without a file says what its connection does: grey while nothing
// flows, the text's own colour while a rate says data moves.
void TestIndicatorBox::stateIsGreyUnlessDataMoves() {
    QFETCH(QByteArray, state);
    QFETCH(int, activity);
    QFETCH(bool, grey);
    BoxHost host;
    auto row = host.box().CreateIndicator();
    row->LayoutIndicator(TShowOptions{.ShowFilename = true}, {});
    row->ShowIndicatorState(state.toStdString(), static_cast<TConnectionActivity>(activity));
    const IndicatorNamePanel& panel = AsQt(*row).namePanel();
    QCOMPARE(panel.shownText(), QString::fromUtf8(state));
    const QColor ink = TextInk(panel);
    const QColor active = panel.palette().color(QPalette::Active, QPalette::ButtonText);
    const QColor disabled = panel.palette().color(QPalette::Disabled, QPalette::ButtonText);
    QVERIFY(std::abs(active.lightness() - disabled.lightness()) > 60);
    const QColor expected = grey ? disabled : active;
    QVERIFY2(std::abs(ink.lightness() - expected.lightness()) < 30,
             qPrintable(QStringLiteral("ink %1, expected %2").arg(ink.name(), expected.name())));
    // A file name, once one comes, is never grey.
    row->ShowIndicatorName("f.bin");
    QVERIFY(std::abs(TextInk(panel).lightness() - active.lightness()) < 30);
}

void TestIndicatorBox::boxGoneBeforeRows() {
    auto box = std::make_unique<IndicatorBox>();
    auto row = box->CreateIndicator();
    row->LayoutIndicator({.ShowProgressBar = true, .ShowLights = true, .ShowFilename = true}, "a.bin");
    box.reset();  // must leave the row's controls to the row
    row->SetProgressPosition(10);
    row.reset();
}

namespace {

// A row with everything shown, its paints counted from here on.
struct TPacedRow {
    explicit TPacedRow(BoxHost& host) : Row(host.box().CreateIndicator()), Qt(AsQt(*Row)) {
        Row->LayoutIndicator(TShowOptions{.ShowProgressBar = true, .ShowLights = true, .ShowFilename = true},
                             "f.bin");
        for (const QWidget* widget : std::initializer_list<const QWidget*>{
                 &Qt.namePanel(), &Qt.progressBar(), &Qt.sendLight(), &Qt.receiveLight()}) {
            const_cast<QWidget*>(widget)->installEventFilter(&Counter);
        }
    }
    // Fifty changes a second would be one every 20 ms; these come as fast
    // as the event loop turns, each delivered before the next.
    void change(int times) {
        for (int i = 1; i <= times; ++i) {
            Row->SetProgressPosition(i);
            Row->SetSendLight(i % 2 == 0);
            Row->SetReceiveLight(i % 2 == 1);
            Row->ShowIndicatorName("part" + std::to_string(i) + ".bin");
            QCoreApplication::processEvents();
        }
    }
    static constexpr int kWidgets = 4;
    std::unique_ptr<TIndicatorRow> Row;
    QtIndicatorRow& Qt;
    PaintCounter Counter;
};

}  // namespace

// However fast a connection reports, each of its row's widgets paints at
// most once a tenth of a second, and ends showing the latest.
void TestIndicatorBox::rowsPaintAtMostTenTimesASecond() {
    BoxHost host;
    TPacedRow paced(host);
    QVERIFY(QTest::qWaitForWindowExposed(&host.window()));
    QCoreApplication::processEvents();
    paced.Counter.Paints = 0;
    QElapsedTimer clock;
    clock.start();
    paced.change(100);
    const qint64 intervals = clock.elapsed() / 100 + 2;  // the first at once, the last at its end
    QVERIFY2(paced.Counter.Paints <= TPacedRow::kWidgets * intervals,
             qPrintable(QStringLiteral("%1 paints in %2 ms").arg(paced.Counter.Paints).arg(clock.elapsed())));
    QTRY_COMPARE(paced.Qt.progressBar().value(), 100);
    QTRY_COMPARE(paced.Qt.namePanel().text(), QStringLiteral("part100.bin"));
    QVERIFY(paced.Qt.sendLight().isOn());
}

// Hidden (the window in the tray), a row paints nothing, and shows the
// latest when it comes back.
void TestIndicatorBox::nothingPaintedWhileHidden() {
    BoxHost host;
    TPacedRow paced(host);
    QVERIFY(QTest::qWaitForWindowExposed(&host.window()));
    host.window().hide();
    QCoreApplication::processEvents();
    paced.Counter.Paints = 0;
    paced.change(100);
    QCOMPARE(paced.Counter.Paints, 0);
    QCOMPARE(paced.Qt.progressBar().value(), 100);
    host.window().show();
    QVERIFY(QTest::qWaitForWindowExposed(&host.window()));
    QTRY_VERIFY(paced.Counter.Paints >= TPacedRow::kWidgets);
}

// Between two articles a row's name goes and comes back; within one
// interval nothing the user could see has changed, so the name panel is not
// painted, while the bar, paced on the same clock, shows its step.
void TestIndicatorBox::changeUndoneBeforeItShowsCostsNoPaint() {
    BoxHost host;
    auto row = host.box().CreateIndicator();
    row->LayoutIndicator(TShowOptions{.ShowProgressBar = true, .ShowFilename = true}, "f.bin");
    QtIndicatorRow& qtRow = AsQt(*row);
    PaintCounter name;
    PaintCounter bar;
    const_cast<IndicatorNamePanel&>(qtRow.namePanel()).installEventFilter(&name);
    const_cast<IndicatorBar&>(qtRow.progressBar()).installEventFilter(&bar);
    QVERIFY(QTest::qWaitForWindowExposed(&host.window()));
    QCoreApplication::processEvents();
    name.Paints = 0;
    bar.Paints = 0;
    row->SetProgressPosition(10);  // shows at once; what follows waits for the interval's end
    row->ClearIndicatorName();
    row->ShowIndicatorName("f.bin");
    row->SetProgressPosition(20);
    QTRY_COMPARE(qtRow.progressBar().shownValue(), 20);
    QVERIFY(bar.Paints >= 1);
    QCOMPARE(name.Paints, 0);
    QCOMPARE(qtRow.namePanel().text(), QStringLiteral("f.bin"));
}

QTEST_MAIN(TestIndicatorBox)
#include "tst_indicator_box.moc"
