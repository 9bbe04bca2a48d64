#include "app/WindowGeometry.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <algorithm>

namespace corvell {

void placeWindow(QWidget& window, const WindowPlacement& kept, bool placementKept) {
    if (!placementKept) {
        if (const QScreen* screen = QGuiApplication::primaryScreen()) {
            const QRect available = screen->availableGeometry();
            QRect r(0, 0, available.width() * 3 / 4, available.height() * 3 / 4);
            r.moveCenter(available.center());
            window.setGeometry(r);
            return;
        }
    }
    window.setGeometry(kept.left, kept.top, std::max(320, kept.right - kept.left),
                       std::max(240, kept.bottom - kept.top));
    if (kept.showCommand == 3) window.setWindowState(Qt::WindowMaximized);
}

WindowPlacement placementOf(const QWidget& window) {
    WindowPlacement p;
    const QRect r = window.normalGeometry();
    p.showCommand = window.isMaximized() ? 3 : 1;
    p.left = r.left();
    p.top = r.top();
    p.right = r.right() + 1;
    p.bottom = r.bottom() + 1;
    return p;
}

}  // namespace corvell
