#pragma once
// The main window's place on the screen, kept across sessions.
#include "support/AppSettings.h"

#include <QRect>

class QWidget;

namespace corvell {

// The kept rectangle moved and shrunk to lie inside available (both in
// device-independent pixels), keeping at least the smallest useful size
// where the screen has room for it.
QRect clampToScreen(const QRect& wanted, const QRect& available);
// The same for a window's inside (client) rectangle whose frame adds frame
// around it: the frame is what must fit.
QRect clampToScreen(const QRect& client, const QMargins& frame, const QRect& available);

// Puts window where kept says, inside the screen it lies on (the primary
// screen when it lies on none), so that a placement kept at another scale
// factor or on a larger screen still fits (once shown, again with the
// window's frame, which the desktop adds only then); until a placement has been kept,
// the window takes three quarters of the primary screen, centred.
void placeWindow(QWidget& window, const WindowPlacement& kept, bool placementKept);
// Where window is now (its normal geometry, and whether it is maximised).
WindowPlacement placementOf(const QWidget& window);

}  // namespace corvell
