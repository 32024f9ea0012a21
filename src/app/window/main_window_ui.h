#pragma once

// The main window's controls and actions, private to its own source files.

#include <array>

#include "settings/settings_values.h"

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QSpinBox;
class QWidget;

namespace varnel {

class RowScrollArea;
class StatusLine;
class IndicatorBox;

struct MainWindow::Ui {
    QWidget* mainBox = nullptr;  // everything
    QWidget* controlsPanel = nullptr;
    IndicatorBox* indicatorBox = nullptr;
    RowScrollArea* rowScroller = nullptr;  // holds the indicator box
    QLabel* serverAddressLabel = nullptr;
    QComboBox* serverAddress = nullptr;  // its list holds the recent addresses
    QLabel* remotePortLabel = nullptr;
    QSpinBox* remotePort = nullptr;
    QCheckBox* tlsCheckBox = nullptr;  // beside the remote port
    QLabel* localAddressLabel = nullptr;
    QLineEdit* localAddress = nullptr;  // where newsreaders reach the program
    QLabel* localPortLabel = nullptr;
    QSpinBox* localPort = nullptr;
    QPushButton* startButton = nullptr;
    QPushButton* stopButton = nullptr;
    QCheckBox* decodeCheckBox = nullptr;
    StatusLine* statusLine = nullptr;  // under the controls, hidden while empty

    // The options, in the order of kOptionTable.
    std::array<QAction*, kOptionTable.size()> optionActions{};
    // "Attachments As" is the MIME option's action; this is its other radio
    // item, checked whenever that one is not.
    QAction* attachmentsUuAction = nullptr;
    // Stored with the connection settings at Start, not when it flips.
    QAction* tlsAction = nullptr;
    QAction* startAction = nullptr;
    QAction* stopAction = nullptr;
    QAction* activityLogAction = nullptr;
    QAction* saveLogAction = nullptr;
    QAction* aboutQtAction = nullptr;
    QAction* exitAction = nullptr;
    QAction* aboutAction = nullptr;
    QAction* contentsAction = nullptr;
    QAction* contentsSeparator = nullptr;
    QAction* motdAction = nullptr;
    QAction* checkForUpdateAction = nullptr;
    QAction* showAction = nullptr;  // the tray menu's way back to the window
    QMenu* trayMenu = nullptr;

    QAction* optionAction(TOption option) const { return optionActions[OptionIndex(option)]; }
};

}  // namespace varnel
