#include "app/window/handoff_wakeup.h"

#include <QMetaObject>

#include "service/gui_handoff.h"

namespace varnel {

HandoffWakeup::HandoffWakeup(TGuiHandoff& handoff, QObject* parent) : QObject(parent), m_handoff(handoff) {
    m_handoff.SetWakeup([this] {
        QMetaObject::invokeMethod(
            this, [this] { m_handoff.Drain(); }, Qt::QueuedConnection);
    });
}

HandoffWakeup::~HandoffWakeup() {
    m_handoff.SetWakeup({});
}

}  // namespace varnel
