#include "app/window/action_binding.h"

#include <QAbstractButton>
#include <QAction>

namespace varnel {

namespace {

// The control shows the action's state now and whenever it changes; using
// the control executes the action, which alone decides the on/off state.
template <typename TControl, typename TUsed>
void Bind(TControl& control, QAction& action, TUsed used, void (*showExtra)(TControl&, const QAction&)) {
    auto follow = [&control, &action, showExtra] {
        control.setEnabled(action.isEnabled());
        control.setCheckable(action.isCheckable());
        control.setChecked(action.isChecked());
        showExtra(control, action);
    };
    follow();
    QObject::connect(&action, &QAction::changed, &control, follow);
    QObject::connect(&action, &QAction::toggled, &control, follow);
    QObject::connect(&control, used, &action, [&control, &action] {
        // A check box or checkable item has flipped itself by now.
        control.setChecked(action.isChecked());
        action.trigger();
    });
}

}  // namespace

void BindToAction(QAbstractButton& control, QAction& action) {
    Bind(
        control, action, &QAbstractButton::clicked, +[](QAbstractButton& button, const QAction& source) {
            button.setText(source.text());
            button.setToolTip(source.statusTip());  // the action's hint
        });
}

void BindMenuItemToAction(QAction& item, QAction& action) {
    Bind(
        item, action, &QAction::triggered, +[](QAction&, const QAction&) {});
}

}  // namespace varnel
