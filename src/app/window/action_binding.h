#pragma once

class QAbstractButton;
class QAction;

namespace varnel {

// Binds a button or check box to an action, as every control of the window
// is: it shows the action's caption, hint, enabled and on/off state, and
// using it executes the action. A check box does not flip by itself; the
// action's handler flips the option and the box follows.
void BindToAction(QAbstractButton& control, QAction& action);

// A menu item that executes `action` under a caption of its own (the tray
// menu's "Decode"), following its enabled and on/off state.
void BindMenuItemToAction(QAction& item, QAction& action);

}  // namespace varnel
