#pragma once
// The main window's place on the screen, kept across sessions.
#include "support/AppSettings.h"

class QWidget;

namespace corvell {

// Puts window where kept says; until a placement has been kept, the window
// takes three quarters of the primary screen, centred.
void placeWindow(QWidget& window, const WindowPlacement& kept, bool placementKept);
// Where window is now (its normal geometry, and whether it is maximised).
WindowPlacement placementOf(const QWidget& window);

}  // namespace corvell
