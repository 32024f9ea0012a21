// Building the window: actions, controls, menus, and what binds them.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "app/window/action_binding.h"
#include "app/window/help_file.h"
#include "app/window/main_window.h"
#include "app/window/main_window_ui.h"
#include "app/window/recent_addresses.h"
#include "indicators/indicator_box.h"

namespace varnel {

namespace {

const char* const kHelpContext = "HelpContext";

// Wide enough that the port fields hold five digits beside their arrows, with
// the TLS check box beside the remote port.
constexpr int kPanelWidth = 340;
constexpr int kPortFieldWidth = 76;

QAction* MakeAction(QObject* owner, const char* name, const QString& caption, const QString& hint = {}) {
    auto* action = new QAction(caption, owner);
    action->setObjectName(QLatin1String(name));
    action->setStatusTip(hint);
    action->setToolTip(hint);
    return action;
}

QAction* MakeOption(QObject* owner, const char* name, const QString& caption, bool on, int helpContext,
                    const QString& hint = {}) {
    QAction* action = MakeAction(owner, name, caption, hint);
    action->setCheckable(true);
    action->setChecked(on);
    if (helpContext != 0) {
        action->setProperty(kHelpContext, helpContext);
    }
    return action;
}

// The window was laid out for an 8-point font 13 pixels high. With the
// desktop's font, usually larger, positions and sizes grow in proportion so
// every text fits, as a scaled form of the original toolkit would. The
// indicator rows keep their pixel heights.
int DesignScaled(int value) {
    static const double factor = [] {
        const int height = QFontMetrics(QApplication::font()).height();
        return std::max(1.0, height / 13.0);
    }();
    return static_cast<int>(std::lround(value * factor));
}

template <typename T>
T* Place(QWidget* parent, const char* name, int left, int top, int width = -1, int height = -1) {
    auto* control = new T(parent);
    control->setObjectName(QLatin1String(name));
    if (width < 0) {
        control->move(DesignScaled(left), DesignScaled(top));
        control->adjustSize();
    } else {
        control->setGeometry(DesignScaled(left), DesignScaled(top), DesignScaled(width),
                             DesignScaled(height));
    }
    return control;
}

QLabel* PlaceLabel(QWidget* parent, const char* name, int left, int top, const QString& text) {
    auto* label = Place<QLabel>(parent, name, left, top);
    label->setText(text);
    label->adjustSize();
    return label;
}

QSpinBox* PlacePort(QWidget* parent, const char* name, int left, int top, int value, const QString& hint) {
    auto* field = Place<QSpinBox>(parent, name, left, top, kPortFieldWidth, 22);
    field->setRange(kMinPort, kMaxPort);
    field->setValue(value);
    field->setToolTip(hint);
    field->setCorrectionMode(QAbstractSpinBox::CorrectToNearestValue);
    field->setProperty(kHelpContext, THelpFile::kPorts);
    return field;
}

}  // namespace

void MainWindow::createActions() {
    // Help topic 2 covers every option but the indicator ones and Auto
    // Minimize, which have no topic of their own.
    const auto helpContext = [](TOption option) {
        switch (option) {
            case TOption::ShowProgressBar:
            case TOption::ShowLights:
            case TOption::ShowFilename:
            case TOption::StartMinimized:
                return 0;
            default:
                return THelpFile::kOptions;
        }
    };
    for (const TOptionInfo& info : kOptionTable) {
        m_ui->optionActions[OptionIndex(info.Option)] =
            MakeOption(this, info.ActionName, QString::fromUtf8(info.Caption), info.Default,
                       helpContext(info.Option), QString::fromUtf8(info.Hint));
    }

    m_ui->tlsAction = MakeOption(this, "ActionUseTls", QStringLiteral("TLS"), false, THelpFile::kServer,
                                 QStringLiteral("Connect to the news server over TLS"));

    m_ui->startAction = MakeAction(this, "ActionStart", QStringLiteral("&Start"),
                                   QStringLiteral("Start Varnel (Allow connections)"));
    m_ui->startAction->setProperty(kHelpContext, THelpFile::kServer);
    m_ui->stopAction = MakeAction(this, "ActionStop", QStringLiteral("Sto&p"),
                                  QStringLiteral("Stop Varnel (closes all connections)"));
    m_ui->stopAction->setEnabled(false);
    m_ui->activityLogAction = MakeAction(this, "ActionActivityLog", QStringLiteral("Activity Log"));
    m_ui->activityLogAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_L));
    m_ui->exitAction = MakeAction(this, "ActionExit", QStringLiteral("Exit"));
    m_ui->exitAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    m_ui->exitAction->setShortcutContext(Qt::ApplicationShortcut);
    addAction(m_ui->exitAction);
    m_ui->showAction = MakeAction(this, "showVarnel", QStringLiteral("Show Varnel"));
    m_ui->aboutAction = MakeAction(this, "ActionAbout", QStringLiteral("About"));
    m_ui->contentsAction = MakeAction(this, "ActionContents", QStringLiteral("Contents"));
    m_ui->contentsAction->setProperty(kHelpContext, THelpFile::kContents);
    m_ui->contentsAction->setVisible(false);
    m_ui->motdAction = MakeAction(this, "ActionMOTD", QStringLiteral("MOTD"));
    m_ui->motdAction->setProperty(kHelpContext, THelpFile::kMOTD);
    m_ui->checkForUpdateAction = MakeAction(this, "checkForUpdate", QStringLiteral("Check for Update"));
}

void MainWindow::createControls() {
    Ui& ui = *m_ui;
    ui.mainBox = new QWidget(this);
    ui.mainBox->setObjectName(QStringLiteral("pnlMainBox"));
    auto* boxLayout = new QVBoxLayout(ui.mainBox);
    boxLayout->setContentsMargins(0, 0, 0, 0);
    boxLayout->setSpacing(0);

    ui.controlsPanel = new QWidget(ui.mainBox);
    ui.controlsPanel->setObjectName(QStringLiteral("pnlMain"));
    ui.controlsPanel->setFixedSize(DesignScaled(kPanelWidth), DesignScaled(147));
    boxLayout->addWidget(ui.controlsPanel);

    ui.statusLine = new QLabel(ui.mainBox);
    ui.statusLine->setObjectName(QStringLiteral("statusLine"));
    ui.statusLine->setFixedWidth(DesignScaled(kPanelWidth));
    ui.statusLine->setContentsMargins(DesignScaled(10), 0, DesignScaled(10), DesignScaled(4));
    ui.statusLine->setTextFormat(Qt::PlainText);
    ui.statusLine->setTextInteractionFlags(Qt::TextSelectableByMouse);
    ui.statusLine->setVisible(false);
    boxLayout->addWidget(ui.statusLine);

    ui.indicatorBox = new TIndicatorBox(ui.mainBox);
    ui.indicatorBox->setFixedWidth(DesignScaled(kPanelWidth));
    boxLayout->addWidget(ui.indicatorBox);
    setCentralWidget(ui.mainBox);

    QWidget* panel = ui.controlsPanel;
    ui.serverAddressLabel = PlaceLabel(panel, "lblNNTPServer", 10, 16, QStringLiteral("NNTP Server Address"));
    ui.serverAddress = Place<QComboBox>(panel, "edtServerName", 10, 36, 183, 21);
    ui.serverAddress->setEditable(true);
    ui.serverAddress->setInsertPolicy(QComboBox::NoInsert);
    ui.serverAddress->setMaxVisibleItems(kMaxRecentAddresses);
    ui.serverAddress->setToolTip(QStringLiteral("Remote news server hostname or IP"));
    ui.serverAddress->lineEdit()->setPlaceholderText(QStringLiteral("news.example.com"));
    // Enter in the field starts, as it would on a dialog's default button;
    // the field's own handling runs first.
    connect(ui.serverAddress->lineEdit(), &QLineEdit::returnPressed, this,
            [this] { QTimer::singleShot(0, this, [this] { startIfEnabled(); }); });
    ui.serverAddress->setProperty(kHelpContext, THelpFile::kServer);
    ui.remotePortLabel = PlaceLabel(panel, "lblPortNumber", 210, 16, QStringLiteral("Remote Port"));
    ui.remotePort = PlacePort(panel, "sedtPort", 210, 36, kDefaultPort,
                              QStringLiteral("Remote news port (Default is 119)"));
    ui.tlsCheckBox = Place<QCheckBox>(panel, "cbTls", 292, 38, 44, 17);
    BindToAction(*ui.tlsCheckBox, *ui.tlsAction);
    ui.tlsCheckBox->setProperty(kHelpContext, THelpFile::kServer);

    ui.localAddressLabel = PlaceLabel(panel, "lblProxyAddress", 10, 66, QStringLiteral("Varnel Address"));
    ui.localAddress = Place<QLineEdit>(panel, "edtProxyName", 10, 84, 183, 21);
    ui.localAddress->setReadOnly(true);
    ui.localAddress->setBackgroundRole(QPalette::Button);
    QPalette readOnly = ui.localAddress->palette();
    readOnly.setColor(QPalette::Base, readOnly.color(QPalette::Button));
    ui.localAddress->setPalette(readOnly);
    ui.localAddress->setToolTip(QStringLiteral("Local Varnel address"));
    ui.localAddress->setProperty(kHelpContext, THelpFile::kLocalAddress);
    ui.localPortLabel = PlaceLabel(panel, "lblProxyPort", 210, 66, QStringLiteral("Varnel Port"));
    ui.localPort = PlacePort(panel, "sedtProxyPort", 210, 84, kDefaultLocalPort,
                             QStringLiteral("Local news port (Default is 1119)"));

    ui.startButton = Place<QPushButton>(panel, "btnStart", 10, 114, 75, 25);
    BindToAction(*ui.startButton, *ui.startAction);
    ui.startButton->setAutoDefault(true);
    ui.startButton->setDefault(true);
    ui.startButton->setProperty(kHelpContext, THelpFile::kServer);
    ui.stopButton = Place<QPushButton>(panel, "btnStop", 95, 114, 75, 25);
    BindToAction(*ui.stopButton, *ui.stopAction);
    ui.stopButton->setAutoDefault(true);
    ui.decodeCheckBox = Place<QCheckBox>(panel, "cbDecode", 180, 116, 97, 17);
    BindToAction(*ui.decodeCheckBox, *ui.optionAction(TOption::Decode));
    ui.decodeCheckBox->setProperty(kHelpContext, THelpFile::kOptions);

    setTabOrder(ui.serverAddress, ui.remotePort);
    setTabOrder(ui.remotePort, ui.tlsCheckBox);
    setTabOrder(ui.tlsCheckBox, ui.localAddress);
    setTabOrder(ui.localAddress, ui.localPort);
    setTabOrder(ui.localPort, ui.startButton);
    setTabOrder(ui.startButton, ui.stopButton);
    setTabOrder(ui.stopButton, ui.decodeCheckBox);

    // The window has a fixed border and follows its content: it grows and
    // shrinks with the indicator rows.
    layout()->setSizeConstraint(QLayout::SetFixedSize);
}

void MainWindow::createMenus() {
    const Ui& ui = *m_ui;
    const auto addOptions = [&ui](QMenu* menu, std::initializer_list<TOption> options) {
        for (TOption option : options) {
            menu->addAction(ui.optionAction(option));
        }
    };
    QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
    file->setObjectName(QStringLiteral("fileMenu"));
    file->addAction(ui.activityLogAction);
    file->addSeparator();
    file->addAction(ui.exitAction);

    QMenu* options = menuBar()->addMenu(QStringLiteral("&Options"));
    options->setObjectName(QStringLiteral("optionsMenu"));
    options->menuAction()->setProperty(kHelpContext, THelpFile::kOptions);
    addOptions(options,
               {TOption::StayOnTop, TOption::ShowHints, TOption::SaveWindowPos, TOption::MinimizeToTray});
    options->addSeparator();
    QMenu* indicators = options->addMenu(QStringLiteral("Indicators"));
    indicators->setObjectName(QStringLiteral("indicatorsMenu"));
    addOptions(indicators, {TOption::ShowLights, TOption::ShowProgressBar, TOption::ShowFilename});
    options->addSeparator();
    addOptions(options, {TOption::CheckCrc});
    options->addSeparator();
    addOptions(options, {TOption::RunLocally});
    options->addSeparator();
    addOptions(options, {TOption::AutoStart, TOption::StartMinimized});

    QMenu* help = menuBar()->addMenu(QStringLiteral("&Help"));
    help->setObjectName(QStringLiteral("helpMenu"));
    help->addAction(ui.contentsAction);
    m_ui->contentsSeparator = help->addSeparator();
    m_ui->contentsSeparator->setObjectName(QStringLiteral("ContentsSep"));
    m_ui->contentsSeparator->setVisible(false);
    help->addAction(ui.checkForUpdateAction);
    help->addAction(ui.motdAction);
    help->addSeparator();
    help->addAction(ui.aboutAction);

    // The tray icon's menu, with yEnc Decode under a caption of its own.
    m_ui->trayMenu = new QMenu(this);
    QMenu* tray = m_ui->trayMenu;
    tray->setObjectName(QStringLiteral("trayMenu"));
    // Trays that report only single clicks still have a way back.
    tray->addAction(ui.showAction);
    tray->setDefaultAction(ui.showAction);
    tray->addSeparator();
    QAction* decode = tray->addAction(QStringLiteral("Decode"));
    decode->setObjectName(QStringLiteral("trayDecodeItem"));
    BindMenuItemToAction(*decode, *ui.optionAction(TOption::Decode));
    tray->addSeparator();
    addOptions(tray, {TOption::RunLocally});
    tray->addSeparator();
    tray->addAction(ui.startAction);
    tray->addAction(ui.stopAction);
    tray->addSeparator();
    tray->addAction(ui.exitAction);
}

}  // namespace varnel
