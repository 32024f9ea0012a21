#include "app/window/handoff_wakeup.h"

#include <QMetaObject>

#include "relay/gui_handoff.h"

namespace varnel {

THandoffWakeup::THandoffWakeup(TGuiHandoff& handoff, QObject* parent) : QObject(parent), FHandoff(handoff) {
    FHandoff.SetWakeup([this] {
        QMetaObject::invokeMethod(
            this, [this] { FHandoff.Drain(); }, Qt::QueuedConnection);
    });
}

THandoffWakeup::~THandoffWakeup() {
    FHandoff.SetWakeup({});
}

}  // namespace varnel
