#pragma once

#include <QMainWindow>
#include <QString>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gui_handoff.h"
#include "help_file.h"
#include "indicator_flags.h"
#include "settings_target.h"

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QSpinBox;
class QSystemTrayIcon;
class QTimer;

namespace varnel {

class TFormAboutBox;
class TIndicatorBox;
class TMessageOfTheDay;
class TMessagePresenter;
class TProxyServer;
class THandoffWakeup;
class TSettingsLastMOTD;
class TUpdateCheck;

// How the window shows messages. Tests swap these so nothing blocks.
struct TWindowPresenters {
    // Message and error boxes (caption "Varnel"); null for Qt's own boxes.
    TMessagePresenter* Messages = nullptr;
    // The command line's own dialog (caption "Error").
    std::function<void(QWidget* parent, const QString& text)> ShowCommandLineError;
    // Opens the help page at a context number.
    std::function<void(int context)> ShowHelp;
};
TWindowPresenters DefaultWindowPresenters(const THelpFile& help);

// TfrmMain: the program's one control surface. It owns the listener, the
// GUI hand-off the relays use to reach their indicator rows, the row box
// pnlProgressBarBox, the tray icon and every action. Created by the program
// entry (or a test), which also destroys it; destroying it frees the
// listener, which ends every connection and removes every row.
class TfrmMain final : public QMainWindow, public TSettingsTarget {
    Q_OBJECT
public:
    // args: the process arguments after the program name. Construction runs
    // FormCreate.
    explicit TfrmMain(std::vector<std::string> args, TWindowPresenters presenters = {},
                      QWidget* parent = nullptr);
    ~TfrmMain() override;  // FormDestroy
    TfrmMain(const TfrmMain&) = delete;
    TfrmMain& operator=(const TfrmMain&) = delete;

    // TSettingsTarget.
    bool Option(TOption option) const override;
    void SetOption(TOption option, bool on) override;
    int RemotePortField() const override;
    void SetRemotePortField(int port) override;
    int LocalPortField() const override;
    void SetLocalPortField(int port) override;
    std::vector<TByteString> ServerAddressList() const override;
    void AppendServerAddress(const TByteString& address) override;
    void SetServerAddressText(const TByteString& text) override;
    int WindowTop() const override;
    int WindowLeft() const override;
    void SetWindowTop(int top) override;
    void SetWindowLeft(int left) override;
    bool WindowMaximized() const override;
    void MaximizeWindow() override;

    // Start and Stop as the Parts of the window define them.
    void StartServer();
    void StopServer() noexcept;
    void CaptureConnectionSettings();
    void ApplyViewOptions();
    void SetStayOnTop(bool on);
    void ActionStartUpdate();
    bool Listening() const;

    // The tray: minimize handler, tip, double click.
    void ApplicationEvents1Minimize();
    void UpdateTrayTip();
    void TrayIconDoubleClick();
    const QString& TrayTipText() const { return FTrayTipText; }
    bool TrayIconShown() const { return FTrayIconShown; }
    QSystemTrayIcon* TrayIcon() const { return FTrayIcon; }

    // Start-up creates the About window hidden, once; About shows it.
    TFormAboutBox& CreateAboutBox();

    // True when the command line failed and the program is to quit.
    bool QuitRequested() const { return FQuitRequested; }

    TProxyServer& ProxyServer() { return *FProxyServer; }
    TIndicatorBox& IndicatorBox() { return *pnlProgressBarBox; }
    TGuiHandoff& Handoff() { return FHandoff; }
    QTimer& MOTDTimer() { return *TimerMOTD; }

signals:
    // The window has closed for good: the program ends.
    void Closed();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CreateActions();
    void CreateControls();
    void CreateMenus();
    void ConnectHandlers();
    void FormCreate();
    void FormShow();
    void FormDestroy() noexcept;

    void LoadSettings();
    void SaveOptions();
    void SaveConnectionSettings();
    void SaveWindowState();

    void OptionToggled(TOption option);
    void ActionStartExecute();
    void ActionStopExecute();
    void ActionExitExecute();
    void ActionContentsExecute();
    void ActionAboutExecute();
    void ExecuteStart();
    void ApplyIndicatorOptions();
    void SetListeningState(bool listening);
    void ShowError(const std::exception& error);
    void ShowHelpFor(QObject* target);
    void RefreshIndicatorOptions();
    void ApplyRecentAddresses(const QStringList& entries, const QString& text, int selected);
    QAction* OptionAction(TOption option) const;
    TIndicatorFlags CurrentIndicatorFlags() const;

public:
    // Controls and actions keep the names they are known by.
    QWidget* pnlMainBox = nullptr;
    QWidget* pnlMain = nullptr;
    TIndicatorBox* pnlProgressBarBox = nullptr;
    QLabel* lblNNTPServer = nullptr;
    QComboBox* edtServerName = nullptr;
    QLabel* lblPortNumber = nullptr;
    QSpinBox* sedtPort = nullptr;
    QLabel* lblProxyAddress = nullptr;
    QLineEdit* edtProxyName = nullptr;
    QLabel* lblProxyPort = nullptr;
    QSpinBox* sedtProxyPort = nullptr;
    QPushButton* btnStart = nullptr;
    QPushButton* btnStop = nullptr;
    QCheckBox* cbDecode = nullptr;

    QAction* ActionStayonTop = nullptr;
    QAction* ActionShowHints = nullptr;
    QAction* ActionSaveWindowPos = nullptr;
    QAction* ActionMinimizetoSystemTray = nullptr;
    QAction* ActionRunLocallyOnly = nullptr;
    QAction* ActionAutoStart = nullptr;
    QAction* ActionStartMinimized = nullptr;
    QAction* ActionyEncDecode = nullptr;
    QAction* ActionShowProgressBar = nullptr;
    QAction* ActionShowLights = nullptr;
    QAction* ActionShowFilename = nullptr;
    QAction* ActionStart = nullptr;
    QAction* ActionStop = nullptr;
    QAction* ActionExit = nullptr;
    QAction* ActionAbout = nullptr;
    QAction* ActionContents = nullptr;
    QAction* ActionMOTD = nullptr;
    QAction* ContentsSep = nullptr;
    QAction* CheckforUpdate1 = nullptr;
    QMenu* PopupMenu1 = nullptr;
    QTimer* TimerMOTD = nullptr;  // the message of the day's timer

private:
    std::vector<std::string> FArgs;
    TWindowPresenters FPresenters;
    THelpFile FHelpFile;
    TGuiHandoff FHandoff;
    THandoffWakeup* FWakeup = nullptr;
    TIndicatorOptions FIndicatorOptions;
    std::unique_ptr<TProxyServer> FProxyServer;
    std::unique_ptr<TSettingsLastMOTD> FLastMOTD;
    std::unique_ptr<TMessageOfTheDay> FMessageOfTheDay;
    std::unique_ptr<TUpdateCheck> FUpdateCheck;
    TFormAboutBox* FAboutBox = nullptr;
    QSystemTrayIcon* FTrayIcon = nullptr;
    bool FTrayIconShown = false;
    QString FTrayTipText;
    bool FShownOnce = false;
    bool FQuitRequested = false;
};

}  // namespace varnel
