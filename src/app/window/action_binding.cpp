#include "action_binding.h"

#include <QAbstractButton>
#include <QAction>

namespace varnel {

void BindToAction(QAbstractButton& control, QAction& action) {
    auto follow = [&control, &action] {
        control.setText(action.text());
        control.setToolTip(action.statusTip());  // the action's hint
        control.setEnabled(action.isEnabled());
        control.setCheckable(action.isCheckable());
        control.setChecked(action.isChecked());
    };
    follow();
    QObject::connect(&action, &QAction::changed, &control, follow);
    QObject::connect(&action, &QAction::toggled, &control, follow);
    QObject::connect(&control, &QAbstractButton::clicked, &action, [&control, &action] {
        // A check box has flipped itself by now; the action decides.
        control.setChecked(action.isChecked());
        action.trigger();
    });
}

void BindMenuItemToAction(QAction& item, QAction& action) {
    auto follow = [&item, &action] {
        item.setEnabled(action.isEnabled());
        item.setCheckable(action.isCheckable());
        item.setChecked(action.isChecked());
    };
    follow();
    QObject::connect(&action, &QAction::changed, &item, follow);
    QObject::connect(&action, &QAction::toggled, &item, follow);
    QObject::connect(&item, &QAction::triggered, &action, [&item, &action] {
        item.setChecked(action.isChecked());
        action.trigger();
    });
}

}  // namespace varnel
