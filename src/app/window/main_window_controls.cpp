// Building the window: actions, controls, menus, and what binds them.
#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>

#include "app/window/action_binding.h"
#include "app/window/help_file.h"
#include "app/window/main_window.h"
#include "app/window/main_window_ui.h"
#include "app/window/option_captions.h"
#include "app/window/recent_addresses.h"
#include "app/window/row_scroll_area.h"
#include "app/window/status_line.h"
#include "indicators/indicator_box.h"

namespace varnel {

namespace {

// Property name under which actions and controls carry their help topic number; a help context of
// 0 means the property is never set at all, so "no topic" is told by its absence.
const char* const kHelpContext = "HelpContext";

// The action is parented to owner, so Qt deletes it with that object. The one hint serves as both
// status tip and tool tip; the default empty hint leaves both empty.
QAction* MakeAction(QObject* owner, const char* name, const QString& caption, const QString& hint = {}) {
    auto* action = new QAction(caption, owner);
    action->setObjectName(QLatin1String(name));
    action->setStatusTip(hint);
    action->setToolTip(hint);
    return action;
}

// The action is checkable and starts in the state given by on. A helpContext of 0 skips the
// property rather than storing 0.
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

// Creates a control of type T as a child of parent and gives it an object name; T must be
// constructible from a QWidget pointer.
template <typename T>
T* Make(QWidget* parent, const char* name) {
    auto* control = new T(parent);
    control->setObjectName(QLatin1String(name));
    return control;
}

// The label is set as the buddy of the given control, so the label refers to that control.
QLabel* MakeLabel(QWidget* parent, const char* name, const QString& text, QWidget* buddy) {
    auto* label = Make<QLabel>(parent, name);
    label->setText(text);
    label->setBuddy(buddy);
    return label;
}

// Both port fields use the same range and help topic. CorrectToNearestValue clamps a typed number
// outside kMinPort..kMaxPort to the nearer bound instead of restoring the old value.
QSpinBox* MakePort(QWidget* parent, const char* name, int value, const QString& hint) {
    auto* field = Make<QSpinBox>(parent, name);
    field->setRange(kMinPort, kMaxPort);
    field->setValue(value);
    field->setToolTip(hint);
    field->setCorrectionMode(QAbstractSpinBox::CorrectToNearestValue);
    field->setProperty(kHelpContext, HelpFile::kPorts);
    // Five digits beside the arrows, whatever the font.
    field->setMinimumWidth(field->fontMetrics().horizontalAdvance(QStringLiteral("655350")) +
                           field->fontMetrics().height() * 2);
    return field;
}

}  // namespace

// Called once for the Options menu and once for the tray menu, and both menus hold the same two
// actions, so a choice in either shows in both. The object name depends on trayMenu already being
// set for the tray call. For the Options call, trayMenu does not exist yet, so the comparison is
// false and the name is "attachmentsMenu".
QMenu* MainWindow::createAttachmentsMenu(QMenu* parent) {
    auto* menu = new QMenu(QStringLiteral("Attachments a&s"), parent);
    menu->setObjectName(parent == m_ui->trayMenu ? QStringLiteral("trayAttachmentsMenu")
                                                 : QStringLiteral("attachmentsMenu"));
    menu->addAction(m_ui->attachmentsUuAction);
    menu->addAction(m_ui->optionAction(TOption::AttachmentsAsMime));
    return menu;
}

// Must run before createControls, createMenus and connectActions, which all bind to or connect
// these actions.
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
                return HelpFile::kOptions;
        }
    };
    // Each option fills its own slot by OptionIndex; its initial checked state is the table's
    // Default.
    for (const TOptionInfo& info : kOptionTable) {
        m_ui->optionActions[OptionIndex(info.Option)] = MakeOption(
            this, OptionCaption(info.Option).ActionName, CaptionWithAccessKey(info.Option), info.Default,
            helpContext(info.Option), QString::fromUtf8(OptionCaption(info.Option).Hint));
    }

    QAction* mime = m_ui->optionAction(TOption::AttachmentsAsMime);
    // UU starts as the opposite of MIME. In the exclusive action group, checking one unchecks the
    // other, and connectActions keeps UU inverted when MIME changes without a click.
    m_ui->attachmentsUuAction = MakeOption(
        this, "ActionAttachmentsAsUu", QStringLiteral("&UU"), !mime->isChecked(), HelpFile::kOptions,
        QStringLiteral("Give yEnc posts to the newsreader as UU, in the article's text"));
    auto* attachments = new QActionGroup(this);
    attachments->addAction(m_ui->attachmentsUuAction);
    attachments->addAction(mime);

    // TLS starts off; tlsToggled later moves the remote port between kDefaultPort and
    // kDefaultTlsPort.
    m_ui->tlsAction = MakeOption(this, "ActionUseTls", QStringLiteral("TLS"), false, HelpFile::kServer,
                                 QStringLiteral("Connect to the news server over TLS"));

    m_ui->startAction = MakeAction(this, "ActionStart", QStringLiteral("&Start"),
                                   QStringLiteral("Start Varnel (Allow connections)"));
    m_ui->startAction->setProperty(kHelpContext, HelpFile::kServer);
    m_ui->stopAction = MakeAction(this, "ActionStop", QStringLiteral("Sto&p"),
                                  QStringLiteral("Stop Varnel (closes all connections)"));
    // Stop starts disabled. updateStartEnabled requires Stop to be disabled, so this is what lets
    // Start become enabled once an address is entered.
    m_ui->stopAction->setEnabled(false);
    m_ui->activityLogAction = MakeAction(this, "ActionActivityLog", QStringLiteral("&Activity Log"));
    m_ui->activityLogAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_L));
    m_ui->saveLogAction = MakeAction(this, "saveLog", QStringLiteral("Save &Log\u2026"));
    m_ui->exitAction = MakeAction(this, "ActionExit", QStringLiteral("E&xit"));
    // An application-wide shortcut, with the action also added to the window, lets Ctrl+Q reach
    // Exit from any of the program's windows, such as the Activity Log.
    m_ui->exitAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    m_ui->exitAction->setShortcutContext(Qt::ApplicationShortcut);
    addAction(m_ui->exitAction);
    m_ui->showAction = MakeAction(this, "showVarnel", QStringLiteral("Show Varnel"));
    m_ui->aboutAction = MakeAction(this, "ActionAbout", QStringLiteral("&About"));
    m_ui->aboutQtAction = MakeAction(this, "aboutQt", QStringLiteral("About &Qt"));
    m_ui->contentsAction = MakeAction(this, "ActionContents", QStringLiteral("&Contents"));
    m_ui->contentsAction->setProperty(kHelpContext, HelpFile::kContents);
    m_ui->contentsAction->setShortcut(QKeySequence::HelpContents);
    // Contents starts hidden, as does its separator in the Help menu.
    m_ui->contentsAction->setVisible(false);
    m_ui->motdAction = MakeAction(this, "ActionMOTD", QStringLiteral("&MOTD"));
    m_ui->motdAction->setProperty(kHelpContext, HelpFile::kMOTD);
    m_ui->checkForUpdateAction = MakeAction(this, "checkForUpdate", QStringLiteral("Check for &Update"));
}

// Builds the central widget as three stacked parts: the grid of address and port controls, the
// status line, and the scrolling indicator rows. The buttons and check boxes are bound to actions
// that createActions must already have made.
void MainWindow::createControls() {
    Ui& ui = *m_ui;
    ui.mainBox = new QWidget(this);
    ui.mainBox->setObjectName(QStringLiteral("pnlMainBox"));
    auto* boxLayout = new QVBoxLayout(ui.mainBox);
    boxLayout->setSpacing(4);

    ui.controlsPanel = new QWidget(ui.mainBox);
    ui.controlsPanel->setObjectName(QStringLiteral("pnlMain"));
    boxLayout->addWidget(ui.controlsPanel);
    QWidget* panel = ui.controlsPanel;
    auto* grid = new QGridLayout(panel);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setVerticalSpacing(2);

    ui.serverAddress = Make<QComboBox>(panel, "edtServerName");
    ui.serverAddress->setEditable(true);
    // With NoInsert, pressing Enter never adds the typed text to the list. The list is rebuilt
    // from the recent addresses only when Start succeeds (applyRecentAddresses).
    ui.serverAddress->setInsertPolicy(QComboBox::NoInsert);
    ui.serverAddress->setMaxVisibleItems(kMaxRecentAddresses);
    ui.serverAddress->setToolTip(QStringLiteral("Remote news server hostname or IP"));
    ui.serverAddress->lineEdit()->setPlaceholderText(QStringLiteral("news.example.com"));
    // The width comes from a fixed minimum of 18 characters, not from the longest item, so a long
    // stored address does not widen the window.
    ui.serverAddress->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    ui.serverAddress->setMinimumContentsLength(18);
    ui.serverAddress->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Enter in the field starts, as it would on a dialog's default button;
    // the field's own handling runs first.
    connect(ui.serverAddress->lineEdit(), &QLineEdit::returnPressed, this,
            [this] { QTimer::singleShot(0, this, [this] { startIfEnabled(); }); });
    ui.serverAddress->setProperty(kHelpContext, HelpFile::kServer);
    ui.serverAddressLabel =
        MakeLabel(panel, "lblNNTPServer", QStringLiteral("NNTP Server Address"), ui.serverAddress);
    ui.remotePort =
        MakePort(panel, "sedtPort", kDefaultPort, QStringLiteral("Remote news port (Default is 119)"));
    ui.remotePortLabel = MakeLabel(panel, "lblPortNumber", QStringLiteral("Remote Port"), ui.remotePort);
    ui.tlsCheckBox = Make<QCheckBox>(panel, "cbTls");
    // The check box follows tlsAction, so its state and tlsToggled stay one with the menu and
    // tray.
    BindToAction(*ui.tlsCheckBox, *ui.tlsAction);
    ui.tlsCheckBox->setProperty(kHelpContext, HelpFile::kServer);

    ui.localAddress = Make<QLineEdit>(panel, "edtProxyName");
    // The field is read-only. Giving it the button colour as its base makes it look unlike an
    // editable field; start and stop write the listening address or "localhost" into it.
    ui.localAddress->setReadOnly(true);
    ui.localAddress->setBackgroundRole(QPalette::Button);
    QPalette readOnly = ui.localAddress->palette();
    readOnly.setColor(QPalette::Base, readOnly.color(QPalette::Button));
    ui.localAddress->setPalette(readOnly);
    ui.localAddress->setToolTip(QStringLiteral("Local Varnel address"));
    ui.localAddress->setProperty(kHelpContext, HelpFile::kLocalAddress);
    ui.localAddressLabel =
        MakeLabel(panel, "lblProxyAddress", QStringLiteral("Varnel Address"), ui.localAddress);
    ui.localPort = MakePort(panel, "sedtProxyPort", kDefaultLocalPort,
                            QStringLiteral("Local news port (Default is 1119)"));
    ui.localPortLabel = MakeLabel(panel, "lblProxyPort", QStringLiteral("Varnel Port"), ui.localPort);

    ui.startButton = Make<QPushButton>(panel, "btnStart");
    BindToAction(*ui.startButton, *ui.startAction);
    ui.startButton->setAutoDefault(true);
    // Start is the default button at first. setListeningState later moves the default between
    // Start and Stop as listening begins and ends.
    ui.startButton->setDefault(true);
    ui.startButton->setProperty(kHelpContext, HelpFile::kServer);
    ui.stopButton = Make<QPushButton>(panel, "btnStop");
    BindToAction(*ui.stopButton, *ui.stopAction);
    ui.stopButton->setAutoDefault(true);
    // Bound to the Decode option, which is why stop moves the focus away from it.
    ui.decodeCheckBox = Make<QCheckBox>(panel, "cbDecode");
    BindToAction(*ui.decodeCheckBox, *ui.optionAction(TOption::Decode));
    ui.decodeCheckBox->setProperty(kHelpContext, HelpFile::kOptions);

    // Two columns as designed: the addresses, wide and growing with the
    // window, and the ports beside them; the buttons under both.
    grid->addWidget(ui.serverAddressLabel, 0, 0);
    // The port labels span columns 1 and 2, so each sits over both the port field and the TLS
    // check box beside it.
    grid->addWidget(ui.remotePortLabel, 0, 1, 1, 2);
    grid->addWidget(ui.serverAddress, 1, 0);
    grid->addWidget(ui.remotePort, 1, 1);
    grid->addWidget(ui.tlsCheckBox, 1, 2);
    grid->addItem(new QSpacerItem(0, 6, QSizePolicy::Minimum, QSizePolicy::Fixed), 2, 0);
    grid->addWidget(ui.localAddressLabel, 3, 0);
    grid->addWidget(ui.localPortLabel, 3, 1, 1, 2);
    grid->addWidget(ui.localAddress, 4, 0);
    grid->addWidget(ui.localPort, 4, 1);
    grid->addItem(new QSpacerItem(0, 6, QSizePolicy::Minimum, QSizePolicy::Fixed), 5, 0);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(ui.startButton);
    buttons->addWidget(ui.stopButton);
    buttons->addSpacing(8);
    buttons->addWidget(ui.decodeCheckBox);
    buttons->addStretch(1);
    // The button row spans all three columns. The stretch on column 0 gives any extra width to the
    // address fields, not the ports.
    grid->addLayout(buttons, 6, 0, 1, 3);
    grid->setColumnStretch(0, 1);

    ui.statusLine = new StatusLine(ui.mainBox);
    boxLayout->addWidget(ui.statusLine);
    // Dismissed, it leaves no gap under the rows; wrapped, it takes no room from them.
    connect(ui.statusLine, &StatusLine::shapeChanged, this, &MainWindow::fitToRows, Qt::QueuedConnection);

    // The box is created without a parent; setWidget makes the scroll area its owner.
    ui.indicatorBox = new IndicatorBox;
    ui.rowScroller = new RowScrollArea(ui.mainBox);
    ui.rowScroller->setWidget(ui.indicatorBox);
    // A stretch of 1 gives the rows area any extra height, while the controls and status line keep
    // their size.
    boxLayout->addWidget(ui.rowScroller, 1);
    setCentralWidget(ui.mainBox);
    // The rows come and go from the relays: the window follows them, up to
    // what the screen holds; the scroll area shows the rest.
    connect(ui.indicatorBox, &IndicatorBox::rowsChanged, this, &MainWindow::fitToRows, Qt::QueuedConnection);

    // The chain follows the grid row by row, ending at the Decode check box after Stop.
    setTabOrder(ui.serverAddress, ui.remotePort);
    setTabOrder(ui.remotePort, ui.tlsCheckBox);
    setTabOrder(ui.tlsCheckBox, ui.localAddress);
    setTabOrder(ui.localAddress, ui.localPort);
    setTabOrder(ui.localPort, ui.startButton);
    setTabOrder(ui.startButton, ui.stopButton);
    setTabOrder(ui.stopButton, ui.decodeCheckBox);
}

// The menu bar and tray menu reuse the same action objects as the buttons, so enabling, greying or
// checking one shows everywhere. The Options menu is built before trayMenu exists, which
// createAttachmentsMenu relies on for naming.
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
    file->addAction(ui.saveLogAction);
    file->addSeparator();
    file->addAction(ui.exitAction);

    QMenu* options = menuBar()->addMenu(QStringLiteral("&Options"));
    options->setObjectName(QStringLiteral("optionsMenu"));
    // The help topic is set on the menu's own action, so it applies to the Options menu as a
    // whole.
    options->menuAction()->setProperty(kHelpContext, HelpFile::kOptions);
    addOptions(options, {TOption::StayOnTop, TOption::ShowHints, TOption::SaveWindowPos,
                         TOption::MinimizeToTray, TOption::KeepTrayIcon, TOption::CloseToTray});
    options->addSeparator();
    QMenu* indicators = options->addMenu(QStringLiteral("&Indicators"));
    indicators->setObjectName(QStringLiteral("indicatorsMenu"));
    addOptions(indicators, {TOption::ShowLights, TOption::ShowProgressBar, TOption::ShowFilename});
    options->addSeparator();
    addOptions(options, {TOption::CheckCrc, TOption::NotifyOnErrors});
    options->addMenu(createAttachmentsMenu(options));
    options->addSeparator();
    addOptions(options, {TOption::RunLocally});
    options->addSeparator();
    addOptions(options, {TOption::AutoStart, TOption::StartMinimized, TOption::AskBeforeQuit});
    options->addSeparator();
    // Unlike the other items, this action is made here and owned by the menu; it calls
    // showFillServers directly.
    QAction* fillServers =
        options->addAction(QStringLiteral("&Fill Servers\u2026"), this, &MainWindow::showFillServers);
    fillServers->setObjectName(QStringLiteral("fillServers"));
    fillServers->setStatusTip(
        QStringLiteral("Backup servers an article missing on the news server is fetched from"));

    QMenu* help = menuBar()->addMenu(QStringLiteral("&Help"));
    help->setObjectName(QStringLiteral("helpMenu"));
    help->addAction(ui.contentsAction);
    // The separator is kept in m_ui so it can be shown or hidden together with the Contents item.
    m_ui->contentsSeparator = help->addSeparator();
    m_ui->contentsSeparator->setObjectName(QStringLiteral("ContentsSep"));
    m_ui->contentsSeparator->setVisible(false);
    help->addAction(ui.checkForUpdateAction);
    help->addAction(ui.motdAction);
    help->addSeparator();
    help->addAction(ui.aboutAction);
    help->addAction(ui.aboutQtAction);

    // The tray icon's menu, with yEnc Decode under the window's caption.
    m_ui->trayMenu = new QMenu(this);
    QMenu* tray = m_ui->trayMenu;
    tray->setObjectName(QStringLiteral("trayMenu"));
    // Trays that report only single clicks still have a way back.
    tray->addAction(ui.showAction);
    tray->setDefaultAction(ui.showAction);
    tray->addSeparator();
    // A separate item is bound to the Decode option rather than reusing its action, so the tray
    // can show its own caption while staying in step.
    QAction* decode = tray->addAction(QStringLiteral("yEnc &Decode"));
    decode->setObjectName(QStringLiteral("trayDecodeItem"));
    BindMenuItemToAction(*decode, *ui.optionAction(TOption::Decode));
    tray->addMenu(createAttachmentsMenu(tray));
    tray->addSeparator();
    addOptions(tray, {TOption::RunLocally});
    tray->addSeparator();
    // These are the window's own Start and Stop actions, so the rules in updateStartEnabled and
    // setListeningState grey them here too.
    tray->addAction(ui.startAction);
    tray->addAction(ui.stopAction);
    tray->addSeparator();
    tray->addAction(ui.exitAction);
}

}  // namespace varnel
