/*
 * Edits the ordered list of fill servers: a list with Add, Remove and Move buttons, the selected
 * server's fields, a Test button, and OK. m_entries holds each server beside the password it was
 * loaded with, and list rows match entries index for index. showServer copies the current entry
 * into the fields, and each edit flows back through takeFields, which rewrites the entry and its
 * row's text. Tests run one at a time through a FillServerTester, using the certificates trusted
 * in the stored settings. OK refuses any server without an address, then saves the whole list
 * before closing.
 */
#include "app/window/fill_servers_dialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>

#include "app/window/fill_server_tester.h"
#include "indicators/display_name.h"
#include "relay/connect_failure.h"
#include "services/message_presenter.h"
#include "settings/settings_operations.h"

namespace varnel {

namespace {

// Every control gets an object name, so each one can be looked up by that name.
template <typename T>
T* Make(QWidget* parent, const char* name) {
    auto* control = new T(parent);
    control->setObjectName(QLatin1String(name));
    return control;
}

QPushButton* MakeButton(QWidget* parent, const char* name, const QString& caption) {
    auto* button = Make<QPushButton>(parent, name);
    button->setText(caption);
    // Enter in a field means OK, never one of these.
    button->setAutoDefault(false);
    return button;
}

// Typed values outside the range snap to the nearest bound, so a port of 70000 becomes 65535.
QSpinBox* MakeNumber(QWidget* parent, const char* name, int low, int high) {
    auto* field = Make<QSpinBox>(parent, name);
    field->setRange(low, high);
    field->setCorrectionMode(QAbstractSpinBox::CorrectToNearestValue);
    return field;
}

// How a server stands in the list: "fill.example.org:563, TLS, off".
QString ItemText(const TFillServer& server) {
    // A server just added has no address yet and shows this placeholder instead of an empty row.
    if (server.Address.empty()) return QStringLiteral("(no address yet)");
    QString text = QString::fromStdString(ServerPlace(server.Address, server.Port));
    if (server.UseTls) text += QStringLiteral(", TLS");
    if (!server.User.empty()) text += QStringLiteral(", as ") + DisplayNameText(server.User);
    if (!server.Enabled) text += QStringLiteral(", off");
    return text;
}

}  // namespace

FillServersDialog::FillServersDialog(std::vector<TFillServer> servers, MessagePresenter& messages,
                                     QWidget* parent, std::filesystem::path database)
    : QDialog(parent), m_messages(messages), m_database(std::move(database)) {
    setObjectName(QStringLiteral("fillServersDialog"));
    setWindowTitle(QStringLiteral("Varnel - Fill Servers"));
    // The password is copied before the server is moved, so StoredPassword keeps the loaded
    // password. That lets showServer and takeFields tell an untouched password from a typed one.
    for (TFillServer& server : servers) {
        TByteString stored = server.Password;
        m_entries.push_back({std::move(server), std::move(stored)});
    }
    // The tester is a child of the dialog and goes with it; its destructor cancels and joins any
    // test still running. Only the result text is used, and the ready flag is ignored.
    m_tester = new FillServerTester(this);
    connect(m_tester, &FillServerTester::finished, this,
            [this](bool, const QString& text) { testFinished(text); });
    createControls();
    // One list item per entry, in the same order, because currentRow and updateItem rely on the
    // indexes matching.
    for (int row = 0; row < static_cast<int>(m_entries.size()); ++row) {
        m_list->addItem(QString());
        updateItem(row);
    }
    // Selects the first server, or none when the list is empty; showServer then fills the fields
    // or shows blank defaults.
    m_list->setCurrentRow(m_entries.empty() ? -1 : 0);
    showServer();
}

FillServersDialog::~FillServersDialog() = default;

void FillServersDialog::createControls() {
    auto* layout = new QVBoxLayout(this);

    auto* listLabel = new QLabel(QStringLiteral("Ser&vers an article missing on the news server is asked "
                                                "of, in this order:"),
                                 this);
    listLabel->setWordWrap(true);
    layout->addWidget(listLabel);
    auto* listRow = new QHBoxLayout;
    m_list = Make<QListWidget>(this, "serverList");
    listLabel->setBuddy(m_list);
    // As tall as its servers, five rows at least: the default height would
    // cost a small screen the rest of the dialog.
    m_list->setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);
    // Five text lines plus the frame at the top and bottom.
    m_list->setMinimumHeight(5 * m_list->fontMetrics().lineSpacing() + 2 * m_list->frameWidth());
    listRow->addWidget(m_list, 1);
    auto* listButtons = new QVBoxLayout;
    m_addButton = MakeButton(this, "addButton", QStringLiteral("&Add"));
    m_removeButton = MakeButton(this, "removeButton", QStringLiteral("&Remove"));
    m_upButton = MakeButton(this, "moveUpButton", QStringLiteral("Move &Up"));
    m_downButton = MakeButton(this, "moveDownButton", QStringLiteral("Move &Down"));
    for (QPushButton* button : {m_addButton, m_removeButton, m_upButton, m_downButton}) {
        listButtons->addWidget(button);
    }
    listButtons->addStretch(1);
    listRow->addLayout(listButtons);
    layout->addLayout(listRow, 1);

    m_details = Make<QGroupBox>(this, "serverDetails");
    m_details->setTitle(QStringLiteral("Selected server"));
    auto* grid = new QGridLayout(m_details);
    const auto label = [this](const QString& text, QWidget* buddy) {
        auto* shown = new QLabel(text, m_details);
        shown->setBuddy(buddy);
        return shown;
    };
    m_address = Make<QLineEdit>(m_details, "addressField");
    m_address->setMaxLength(static_cast<int>(kMaxAddressLength));
    m_address->setPlaceholderText(QStringLiteral("fill.example.org"));
    m_port = MakeNumber(m_details, "portField", kMinPort, kMaxPort);
    grid->addWidget(label(QStringLiteral("Addre&ss:"), m_address), 0, 0);
    grid->addWidget(m_address, 0, 1);
    grid->addWidget(label(QStringLiteral("&Port:"), m_port), 0, 2);
    grid->addWidget(m_port, 0, 3);

    m_tls = Make<QCheckBox>(m_details, "tlsCheckBox");
    m_tls->setText(QStringLiteral("Use T&LS"));
    m_tls->setToolTip(
        QStringLiteral("Verified as the news server's: the system's authorities, the CA file, "
                       "and the certificates trusted in the main window"));
    grid->addWidget(m_tls, 1, 1);
    m_caFile = Make<QLineEdit>(m_details, "caFileField");
    m_caFile->setPlaceholderText(QStringLiteral("the system's authorities alone"));
    m_browseButton = MakeButton(m_details, "browseCaFileButton", QStringLiteral("&Browse\u2026"));
    auto* caRow = new QHBoxLayout;
    caRow->addWidget(m_caFile, 1);
    caRow->addWidget(m_browseButton);
    grid->addWidget(label(QStringLiteral("CA &file:"), m_caFile), 2, 0);
    grid->addLayout(caRow, 2, 1, 1, 3);

    m_user = Make<QLineEdit>(m_details, "userField");
    m_user->setPlaceholderText(QStringLiteral("none: no login"));
    m_password = Make<QLineEdit>(m_details, "passwordField");
    m_password->setEchoMode(QLineEdit::Password);
    grid->addWidget(label(QStringLiteral("Us&er:"), m_user), 3, 0);
    grid->addWidget(m_user, 3, 1);
    grid->addWidget(label(QStringLiteral("Pass&word:"), m_password), 4, 0);
    grid->addWidget(m_password, 4, 1);

    // Between one connection and kMaxFillConnections for each server.
    m_connections = MakeNumber(m_details, "connectionsField", 1, kMaxFillConnections);
    m_connections->setToolTip(QStringLiteral("The most connections Varnel opens to this server at once"));
    grid->addWidget(label(QStringLiteral("&Connections:"), m_connections), 3, 2);
    grid->addWidget(m_connections, 3, 3);
    m_enabled = Make<QCheckBox>(m_details, "enabledCheckBox");
    m_enabled->setText(QStringLiteral("E&nabled"));
    m_enabled->setToolTip(QStringLiteral("Off: kept in the list, never asked"));
    grid->addWidget(m_enabled, 4, 3);

    m_testButton = MakeButton(m_details, "testButton", QStringLiteral("&Test"));
    m_testButton->setToolTip(QStringLiteral("Connect, log in, and say how it went"));
    m_testResult = Make<QLabel>(m_details, "testResult");
    m_testResult->setWordWrap(true);
    m_testResult->setTextFormat(Qt::PlainText);
    m_testResult->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Room for a long reason's second line, so the dialog need not grow
    // under the user's eyes.
    m_testResult->setMinimumHeight(2 * m_testResult->fontMetrics().lineSpacing());
    m_testResult->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    grid->addWidget(m_testButton, 5, 0, Qt::AlignTop);
    grid->addWidget(m_testResult, 5, 1, 1, 3);
    grid->setColumnStretch(1, 1);
    layout->addWidget(m_details);

    // The relay service takes its fill servers when it starts, and has no
    // way to change them under running connections.
    auto* note = Make<QLabel>(this, "applyNote");
    note->setText(
        QStringLiteral("Varnel takes the fill servers when it starts: changes apply at the next "
                       "Start."));
    note->setWordWrap(true);
    layout->addWidget(note);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->setObjectName(QStringLiteral("dialogButtons"));
    layout->addWidget(buttons);

    // Tab moves across each grid row in turn, so User is followed by Connections on the same row
    // and only then by Password.
    setTabOrder(m_list, m_addButton);
    setTabOrder(m_addButton, m_removeButton);
    setTabOrder(m_removeButton, m_upButton);
    setTabOrder(m_upButton, m_downButton);
    setTabOrder(m_downButton, m_address);
    setTabOrder(m_address, m_port);
    setTabOrder(m_port, m_tls);
    setTabOrder(m_tls, m_caFile);
    setTabOrder(m_caFile, m_browseButton);
    setTabOrder(m_browseButton, m_user);
    setTabOrder(m_user, m_connections);
    setTabOrder(m_connections, m_password);
    setTabOrder(m_password, m_enabled);
    setTabOrder(m_enabled, m_testButton);

    // A whole server's line, and a test's words, on one line where they can.
    setMinimumWidth(std::max(minimumSizeHint().width(), fontMetrics().averageCharWidth() * 90));

    connect(m_list, &QListWidget::currentRowChanged, this, &FillServersDialog::showServer);
    connect(m_addButton, &QPushButton::clicked, this, &FillServersDialog::addServer);
    connect(m_removeButton, &QPushButton::clicked, this, &FillServersDialog::removeServer);
    connect(m_upButton, &QPushButton::clicked, this, [this] { moveServer(-1); });
    connect(m_downButton, &QPushButton::clicked, this, [this] { moveServer(1); });
    for (QLineEdit* field : {m_address, m_caFile, m_user, m_password}) {
        // textEdited fires only when the user types, not on setText, so showServer filling these
        // fields never writes back through takeFields.
        connect(field, &QLineEdit::textEdited, this, &FillServersDialog::takeFields);
    }
    for (QSpinBox* field : {m_port, m_connections}) {
        // Spin boxes and check boxes do signal on programmatic changes, which is why showServer
        // blocks exactly these four.
        connect(field, &QSpinBox::valueChanged, this, &FillServersDialog::takeFields);
    }
    // A port change made in tlsToggled also reaches takeFields through valueChanged, before
    // tlsToggled calls it itself.
    connect(m_tls, &QCheckBox::toggled, this, &FillServersDialog::tlsToggled);
    connect(m_enabled, &QCheckBox::toggled, this, &FillServersDialog::takeFields);
    connect(m_browseButton, &QPushButton::clicked, this, &FillServersDialog::browseCaFile);
    connect(m_testButton, &QPushButton::clicked, this, &FillServersDialog::testServer);
    // The dialog's own accept checks and saves before closing.
    connect(buttons, &QDialogButtonBox::accepted, this, &FillServersDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

// A copy of the servers in list order, with passwords as they now stand and without the
// loaded-password companions.
std::vector<TFillServer> FillServersDialog::servers() const {
    std::vector<TFillServer> servers;
    servers.reserve(m_entries.size());
    for (const Entry& entry : m_entries) servers.push_back(entry.Server);
    return servers;
}

int FillServersDialog::currentRow() const {
    // A list row with no matching entry, such as no selection (-1), comes back as -1.
    const int row = m_list->currentRow();
    return row >= 0 && row < static_cast<int>(m_entries.size()) ? row : -1;
}

void FillServersDialog::addServer() {
    // At kMaxFillServers entries Add does nothing; updateControls also disables the button at that
    // count.
    if (m_entries.size() >= static_cast<std::size_t>(kMaxFillServers)) return;
    // A default TFillServer: its port, TLS flag, connections and enabled state come from that
    // type's defaults, and its address is empty.
    m_entries.push_back({});
    m_list->addItem(QString());
    const int row = static_cast<int>(m_entries.size()) - 1;
    updateItem(row);
    // Changing the current row runs showServer for the new entry before the focus moves to its
    // address.
    m_list->setCurrentRow(row);
    m_address->setFocus();
}

void FillServersDialog::removeServer() {
    const int row = currentRow();
    if (row < 0) return;
    // The entry goes before the item, so that if takeItem moves the current row and showServer
    // runs, rows and entries already line up.
    m_entries.erase(m_entries.begin() + row);
    delete m_list->takeItem(row);
    // takeItem moved the selection to a neighbour already, or to none.
    showServer();
}

void FillServersDialog::moveServer(int by) {
    const int row = currentRow();
    const int to = row + by;
    // Moving up from row 0 gives -1, and moving down from the last row gives the size; both are
    // ignored.
    if (row < 0 || to < 0 || to >= static_cast<int>(m_entries.size())) return;
    // For example, moving row 2 up swaps entries 2 and 1, relabels both rows and selects row 1, so
    // the selection follows the server.
    std::swap(m_entries[static_cast<std::size_t>(row)], m_entries[static_cast<std::size_t>(to)]);
    updateItem(row);
    updateItem(to);
    m_list->setCurrentRow(to);
}

void FillServersDialog::showServer() {
    const int row = currentRow();
    // With no selection the fields show a default entry's values, and updateControls disables the
    // whole details box.
    const Entry empty;
    const Entry& entry = row >= 0 ? m_entries[static_cast<std::size_t>(row)] : empty;
    const TFillServer& server = entry.Server;
    {
        // Blocked so that filling them does not run takeFields on a half-filled form and overwrite
        // the entry with mixed values.
        const QSignalBlocker blocks[] = {QSignalBlocker(m_port), QSignalBlocker(m_tls),
                                         QSignalBlocker(m_connections), QSignalBlocker(m_enabled)};
        m_address->setText(DisplayNameText(server.Address));
        m_port->setValue(server.Port);
        m_tls->setChecked(server.UseTls);
        m_caFile->setText(DisplayNameText(server.TlsCaFile));
        m_user->setText(DisplayNameText(server.User));
        // Only a password typed here since the dialog opened shows, as
        // dots; the stored one stays out of the field.
        const bool typed = server.Password != entry.StoredPassword;
        m_password->setText(typed ? DisplayNameText(server.Password) : QString());
        // With no stored password there is nothing unchanged to hint at, so the placeholder is
        // empty.
        m_password->setPlaceholderText(entry.StoredPassword.empty() ? QString()
                                                                    : QStringLiteral("unchanged"));
        m_connections->setValue(server.Connections);
        m_enabled->setChecked(server.Enabled);
    }
    updateControls();
}

void FillServersDialog::takeFields() {
    const int row = currentRow();
    if (row < 0) return;
    Entry& entry = m_entries[static_cast<std::size_t>(row)];
    TFillServer& server = entry.Server;
    // Address and CA file are trimmed, while user and password are taken exactly as typed.
    server.Address = TextBytes(m_address->text().trimmed());
    server.Port = m_port->value();
    server.UseTls = m_tls->isChecked();
    server.TlsCaFile = TextBytes(m_caFile->text().trimmed());
    server.User = TextBytes(m_user->text());
    // An empty field stands for the loaded password: with "secret" stored and the field left
    // empty, the server keeps "secret".
    server.Password = m_password->text().isEmpty() ? entry.StoredPassword : TextBytes(m_password->text());
    server.Connections = m_connections->value();
    server.Enabled = m_enabled->isChecked();
    updateItem(row);
    updateControls();
}

// The usual port goes with the choice, unless the user had chosen another.
void FillServersDialog::tlsToggled(bool on) {
    // Only the standard port follows the switch: kDefaultPort becomes kDefaultTlsPort and back,
    // and any other port is left alone.
    if (on && m_port->value() == kDefaultPort) m_port->setValue(kDefaultTlsPort);
    if (!on && m_port->value() == kDefaultTlsPort) m_port->setValue(kDefaultPort);
    takeFields();
}

void FillServersDialog::browseCaFile() {
    const QString chosen =
        QFileDialog::getOpenFileName(this, QStringLiteral("TLS CA File"), m_caFile->text(),
                                     QStringLiteral("Certificates (*.pem *.crt *.cer);;All files (*)"));
    // A cancelled file dialog returns an empty name, and the field keeps its text.
    if (chosen.isEmpty()) return;
    // setText does not emit textEdited, so the entry is updated by hand.
    m_caFile->setText(chosen);
    takeFields();
}

void FillServersDialog::updateItem(int row) {
    // The row must be a valid index into both the list and m_entries.
    m_list->item(row)->setText(ItemText(m_entries[static_cast<std::size_t>(row)].Server));
}

void FillServersDialog::updateControls() {
    const int row = currentRow();
    const int count = static_cast<int>(m_entries.size());
    m_addButton->setEnabled(count < kMaxFillServers);
    m_removeButton->setEnabled(row >= 0);
    m_upButton->setEnabled(row > 0);
    m_downButton->setEnabled(row >= 0 && row + 1 < count);
    m_details->setEnabled(row >= 0);
    // The CA file only matters with TLS, so it is greyed out without it, but its text stays in the
    // entry.
    m_caFile->setEnabled(m_tls->isChecked());
    m_browseButton->setEnabled(m_tls->isChecked());
    // Test needs a selected server with a non-blank address and no test already running; the
    // tester's one-at-a-time rule shows here.
    m_testButton->setEnabled(row >= 0 && !m_address->text().trimmed().isEmpty() && !m_tester->isRunning());
}

void FillServersDialog::testServer() {
    const int row = currentRow();
    // Also guarded here, because the call can come while the button's state is stale.
    if (row < 0 || m_tester->isRunning()) return;
    const TFillServer& server = m_entries[static_cast<std::size_t>(row)].Server;
    // "Testing host:port…" stays until the finished signal replaces it.
    m_testResult->setText(QStringLiteral("Testing %1\u2026")
                              .arg(QString::fromStdString(ServerPlace(server.Address, server.Port))));
    // The certificates the main window trusted, as stored when it trusted them.
    m_tester->start(server, LoadSettings({}, m_database).Values.TrustedCertificates);
    updateControls();
}

void FillServersDialog::testFinished(const QString& text) {
    // The tester has cleared its check before signalling, so updateControls enables Test again.
    m_testResult->setText(text);
    updateControls();
}

void FillServersDialog::accept() {
    // The first server without an address is selected and focused, and the dialog stays open. For
    // example, a blank second entry gives "Fill server 2 has no address", because i + 1 counts
    // from one.
    for (std::size_t i = 0; i < m_entries.size(); ++i) {
        if (!m_entries[i].Server.Address.empty()) continue;
        m_list->setCurrentRow(static_cast<int>(i));
        m_address->setFocus();
        ShowStandardError(
            m_messages, this,
            QStringLiteral("Fill server %1 has no address: give it one, or remove it").arg(i + 1));
        return;
    }
    try {
        SaveFillServers(servers(), m_database);
    } catch (const std::exception& error) {
        ShowStandardError(m_messages, this, QString::fromLocal8Bit(error.what()));
        return;
    }
    // Reached only after a successful save, so the caller's servers() matches what was stored.
    QDialog::accept();
}

}  // namespace varnel
