// Building the window: actions, controls, menus, and what binds them.
#include <QAction>
#include <QApplication>
#include <QFontMetrics>
#include <algorithm>
#include <cmath>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>

#include "action_binding.h"
#include "help_file.h"
#include "indicator_box.h"
#include "main_window.h"
#include "recent_addresses.h"

namespace varnel {

namespace {

const char* const kHelpContext = "HelpContext";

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
        control->setGeometry(DesignScaled(left), DesignScaled(top), DesignScaled(width), DesignScaled(height));
    }
    return control;
}

QLabel* PlaceLabel(QWidget* parent, const char* name, int left, int top, const QString& text) {
    auto* label = Place<QLabel>(parent, name, left, top);
    label->setText(text);
    label->adjustSize();
    return label;
}

QSpinBox* PlacePort(QWidget* parent, const char* name, int left, int top, const QString& hint) {
    auto* field = Place<QSpinBox>(parent, name, left, top, 60, 22);
    field->setRange(1, 65535);
    field->setValue(119);
    field->setToolTip(hint);
    field->setCorrectionMode(QAbstractSpinBox::CorrectToNearestValue);
    field->setProperty(kHelpContext, THelpFile::kPorts);
    return field;
}

}  // namespace

void TfrmMain::CreateActions() {
    const int options = THelpFile::kOptions;
    ActionStayonTop = MakeOption(this, "ActionStayonTop", QStringLiteral("Stay on Top"), false, options);
    ActionShowHints = MakeOption(this, "ActionShowHints", QStringLiteral("Show Hints"), true, options);
    ActionSaveWindowPos =
        MakeOption(this, "ActionSaveWindowPos", QStringLiteral("Save Window Position"), false, options);
    ActionMinimizetoSystemTray = MakeOption(this, "ActionMinimizetoSystemTray",
                                            QStringLiteral("Minimize to System Tray"), true, options);
    ActionRunLocallyOnly =
        MakeOption(this, "ActionRunLocallyOnly", QStringLiteral("Run Locally Only"), true, options);
    ActionAutoStart = MakeOption(this, "ActionAutoStart", QStringLiteral("Auto Start"), false, options);
    ActionStartMinimized = MakeOption(this, "ActionStartMinimized", QStringLiteral("Auto Minimize"), false, 0);
    ActionyEncDecode = MakeOption(this, "ActionyEncDecode", QStringLiteral("yEnc Decode"), true, options,
                                  QStringLiteral("Turn yDecoding on and off"));
    ActionShowProgressBar =
        MakeOption(this, "ActionShowProgressBar", QStringLiteral("Show Progress Bar"), true, 0);
    ActionShowLights = MakeOption(this, "ActionShowLights", QStringLiteral("Show Lights"), true, 0);
    ActionShowFilename = MakeOption(this, "ActionShowFilename", QStringLiteral("Show Filename"), true, 0);

    ActionStart = MakeAction(this, "ActionStart", QStringLiteral("&Start"),
                             QStringLiteral("Start Varnel (Allow connections)"));
    ActionStart->setProperty(kHelpContext, THelpFile::kServer);
    ActionStop = MakeAction(this, "ActionStop", QStringLiteral("Sto&p"),
                            QStringLiteral("Stop Varnel (closes all connections)"));
    ActionStop->setEnabled(false);
    ActionExit = MakeAction(this, "ActionExit", QStringLiteral("Exit"));
    ActionAbout = MakeAction(this, "ActionAbout", QStringLiteral("About"));
    ActionContents = MakeAction(this, "ActionContents", QStringLiteral("Contents"));
    ActionContents->setProperty(kHelpContext, THelpFile::kContents);
    ActionContents->setVisible(false);
    ActionMOTD = MakeAction(this, "ActionMOTD", QStringLiteral("MOTD"));
    ActionMOTD->setProperty(kHelpContext, THelpFile::kMOTD);
    CheckforUpdate1 = MakeAction(this, "CheckforUpdate1", QStringLiteral("Check for Update"));
}

void TfrmMain::CreateControls() {
    pnlMainBox = new QWidget(this);
    pnlMainBox->setObjectName(QStringLiteral("pnlMainBox"));
    auto* boxLayout = new QVBoxLayout(pnlMainBox);
    boxLayout->setContentsMargins(0, 0, 0, 0);
    boxLayout->setSpacing(0);

    pnlMain = new QWidget(pnlMainBox);
    pnlMain->setObjectName(QStringLiteral("pnlMain"));
    pnlMain->setFixedSize(DesignScaled(282), DesignScaled(147));
    boxLayout->addWidget(pnlMain);

    pnlProgressBarBox = new TIndicatorBox(pnlMainBox);
    pnlProgressBarBox->setFixedWidth(DesignScaled(282));
    boxLayout->addWidget(pnlProgressBarBox);
    setCentralWidget(pnlMainBox);

    lblNNTPServer = PlaceLabel(pnlMain, "lblNNTPServer", 10, 16, QStringLiteral("NNTP Server Address"));
    edtServerName = Place<QComboBox>(pnlMain, "edtServerName", 10, 36, 183, 21);
    edtServerName->setEditable(true);
    edtServerName->setInsertPolicy(QComboBox::NoInsert);
    edtServerName->setMaxVisibleItems(kMaxRecentAddresses);
    edtServerName->setToolTip(QStringLiteral("Remote news server hostname or IP"));
    edtServerName->setProperty(kHelpContext, THelpFile::kServer);
    lblPortNumber = PlaceLabel(pnlMain, "lblPortNumber", 210, 16, QStringLiteral("Remote Port"));
    sedtPort = PlacePort(pnlMain, "sedtPort", 210, 36, QStringLiteral("Remote news port (Default is 119)"));

    lblProxyAddress = PlaceLabel(pnlMain, "lblProxyAddress", 10, 66, QStringLiteral("Varnel Address"));
    edtProxyName = Place<QLineEdit>(pnlMain, "edtProxyName", 10, 84, 183, 21);
    edtProxyName->setReadOnly(true);
    edtProxyName->setBackgroundRole(QPalette::Button);
    QPalette readOnly = edtProxyName->palette();
    readOnly.setColor(QPalette::Base, readOnly.color(QPalette::Button));
    edtProxyName->setPalette(readOnly);
    edtProxyName->setToolTip(QStringLiteral("Local Varnel address"));
    edtProxyName->setProperty(kHelpContext, THelpFile::kLocalAddress);
    lblProxyPort = PlaceLabel(pnlMain, "lblProxyPort", 210, 66, QStringLiteral("Varnel Port"));
    sedtProxyPort =
        PlacePort(pnlMain, "sedtProxyPort", 210, 84, QStringLiteral("Local news port (Default is 119)"));

    btnStart = Place<QPushButton>(pnlMain, "btnStart", 10, 114, 75, 25);
    BindToAction(*btnStart, *ActionStart);
    btnStart->setProperty(kHelpContext, THelpFile::kServer);
    btnStop = Place<QPushButton>(pnlMain, "btnStop", 95, 114, 75, 25);
    BindToAction(*btnStop, *ActionStop);
    cbDecode = Place<QCheckBox>(pnlMain, "cbDecode", 180, 116, 97, 17);
    BindToAction(*cbDecode, *ActionyEncDecode);
    cbDecode->setProperty(kHelpContext, THelpFile::kOptions);

    setTabOrder(edtServerName, sedtPort);
    setTabOrder(sedtPort, edtProxyName);
    setTabOrder(edtProxyName, sedtProxyPort);
    setTabOrder(sedtProxyPort, btnStart);
    setTabOrder(btnStart, btnStop);
    setTabOrder(btnStop, cbDecode);

    // The window has a fixed border and follows its content: it grows and
    // shrinks with the indicator rows.
    layout()->setSizeConstraint(QLayout::SetFixedSize);
}

void TfrmMain::CreateMenus() {
    QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
    file->setObjectName(QStringLiteral("File1"));
    file->addAction(ActionExit);

    QMenu* options = menuBar()->addMenu(QStringLiteral("&Options"));
    options->setObjectName(QStringLiteral("Options1"));
    options->menuAction()->setProperty(kHelpContext, THelpFile::kOptions);
    options->addAction(ActionStayonTop);
    options->addAction(ActionShowHints);
    options->addAction(ActionSaveWindowPos);
    options->addAction(ActionMinimizetoSystemTray);
    options->addSeparator();
    QMenu* indicators = options->addMenu(QStringLiteral("Indicators"));
    indicators->setObjectName(QStringLiteral("Indicators1"));
    indicators->addAction(ActionShowLights);
    indicators->addAction(ActionShowProgressBar);
    indicators->addAction(ActionShowFilename);
    options->addSeparator();
    options->addAction(ActionRunLocallyOnly);
    options->addSeparator();
    options->addAction(ActionAutoStart);
    options->addAction(ActionStartMinimized);

    QMenu* help = menuBar()->addMenu(QStringLiteral("&Help"));
    help->setObjectName(QStringLiteral("Help1"));
    help->addAction(ActionContents);
    ContentsSep = help->addSeparator();
    ContentsSep->setObjectName(QStringLiteral("ContentsSep"));
    ContentsSep->setVisible(false);
    help->addAction(CheckforUpdate1);
    help->addAction(ActionMOTD);
    help->addSeparator();
    help->addAction(ActionAbout);

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    QAction* decode = PopupMenu1->addAction(QStringLiteral("Decode"));
    decode->setObjectName(QStringLiteral("Decode1"));
    BindMenuItemToAction(*decode, *ActionyEncDecode);
    PopupMenu1->addSeparator();
    PopupMenu1->addAction(ActionRunLocallyOnly);
    PopupMenu1->addSeparator();
    PopupMenu1->addAction(ActionStart);
    PopupMenu1->addAction(ActionStop);
    PopupMenu1->addSeparator();
    PopupMenu1->addAction(ActionExit);
}

}  // namespace varnel
