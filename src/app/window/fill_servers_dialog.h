#pragma once

#include <QDialog>
#include <filesystem>
#include <vector>

#include "base/byte_string.h"
#include "settings/settings_key.h"
#include "settings/settings_values.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSpinBox;

namespace varnel {

class FillServerTester;
class MessagePresenter;

// Options > Fill Servers…: the backup servers an article missing on the
// news server is asked of, in priority order, each with its address, port,
// TLS and CA file, login and connection limit, and whether it is used.
// Test connects to the selected one and says how that went. OK stores the
// list; a stored password is never shown, and a password field left empty
// keeps it.
//
// Its controls keep the object names tests find them by ("serverList",
// "addressField", "testButton", "testResult", ...).
class FillServersDialog final : public QDialog {
    Q_OBJECT
public:
    // servers: as the window holds them. messages: where a list that cannot
    // be stored is told. database: the settings file the list is saved to
    // and the trusted certificates are read from.
    FillServersDialog(std::vector<TFillServer> servers, MessagePresenter& messages, QWidget* parent = nullptr,
                      std::filesystem::path database = DefaultSettingsDatabase());
    ~FillServersDialog() override;
    FillServersDialog(const FillServersDialog&) = delete;
    FillServersDialog& operator=(const FillServersDialog&) = delete;

    // The list as edited; after OK, as stored.
    std::vector<TFillServer> servers() const;

    // OK: stores the list and closes; a server without an address, or a
    // store that cannot be written, is told and the dialog stays.
    void accept() override;

private:
    struct Entry {
        TFillServer Server;
        // What the store holds: the password an empty field stands for.
        TByteString StoredPassword;
    };

    void createControls();
    int currentRow() const;
    void addServer();
    void removeServer();
    void moveServer(int by);
    // The selected server's values into the fields.
    void showServer();
    // The fields into the selected server.
    void takeFields();
    void tlsToggled(bool on);
    void browseCaFile();
    void updateItem(int row);
    void updateControls();
    void testServer();
    void testFinished(const QString& text);

    std::vector<Entry> m_entries;
    MessagePresenter& m_messages;
    std::filesystem::path m_database;
    FillServerTester* m_tester = nullptr;

    QListWidget* m_list = nullptr;
    QPushButton* m_addButton = nullptr;
    QPushButton* m_removeButton = nullptr;
    QPushButton* m_upButton = nullptr;
    QPushButton* m_downButton = nullptr;
    QGroupBox* m_details = nullptr;
    QLineEdit* m_address = nullptr;
    QSpinBox* m_port = nullptr;
    QCheckBox* m_tls = nullptr;
    QLineEdit* m_caFile = nullptr;
    QPushButton* m_browseButton = nullptr;
    QLineEdit* m_user = nullptr;
    QLineEdit* m_password = nullptr;
    QSpinBox* m_connections = nullptr;
    QCheckBox* m_enabled = nullptr;
    QPushButton* m_testButton = nullptr;
    QLabel* m_testResult = nullptr;
};

}  // namespace varnel
