#pragma once

#include <QList>
#include <QRect>

class QWidget;

namespace varnel {

// Where a window goes so that all of it can be seen: on the screen (given by
// its available area, without panels) that holds most of it, or on the
// first when none holds any of it (a stored position from another screen
// setup); no larger than that area, and moved inside it.
QRect FitIntoScreens(const QRect& wanted, const QList<QRect>& available);

// The screen area FitIntoScreens puts `wanted` on; empty when there is none.
QRect ScreenHolding(const QRect& wanted, const QList<QRect>& available);

// The available areas of the screens now connected, the primary first.
QList<QRect> AvailableScreenAreas();

// All of a top-level window on a screen: made no larger than it, and moved
// onto it. Before the window's first showing its frame is not known: a
// title bar's worth below and beside it is kept free.
void FitWindowIntoScreens(QWidget& window);

}  // namespace varnel
