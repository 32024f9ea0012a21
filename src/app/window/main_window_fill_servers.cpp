// Options > Fill Servers…
#include "app/window/fill_servers_dialog.h"
#include "app/window/main_window.h"
#include "app/window/screen_fit.h"

namespace varnel {

// Only an accepted dialog replaces m_fillServers; a cancelled one leaves the list as it was, and
// WA_DeleteOnClose frees the dialog once it closes.
void MainWindow::showFillServers() {
    auto* dialog = new FillServersDialog(m_fillServers, *m_presenters.Messages, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QDialog::accepted, this, [this, dialog] { m_fillServers = dialog->servers(); });
    dialog->open();
    FitWindowIntoScreens(*dialog);
}

}  // namespace varnel
