/*
 * Turns a kept placement into a window position that fits a screen, and a window's position back
 * into a placement. placeWindow clamps the client area to the screen under the kept rectangle's
 * centre, then leaves a FitOnShow that clamps again once the frame can be measured. Both passes
 * share one clampToScreen, so they keep the same size limits.
 */
#include "app/WindowGeometry.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <algorithm>

namespace corvell {

namespace {

constexpr int kMinimumWidth = 320;
constexpr int kMinimumHeight = 240;

// Fits a window with its frame into its screen once it is first shown: the
// frame's size is known only then.
class FitOnShow : public QObject {
public:
    explicit FitOnShow(QWidget& window) : QObject(&window), m_window(window) { window.installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == &m_window && event->type() == QEvent::Show) {
            m_window.removeEventFilter(this);
            // After the show, when the platform has placed the frame.
            QTimer::singleShot(0, &m_window, [window = &m_window] { fitWithFrame(*window); });
            // Deletion waits for the event loop because this object is still inside its own
            // filter; the queued fit captures the window, not this object.
            deleteLater();
        }
        return QObject::eventFilter(watched, event);
    }

private:
    static void fitWithFrame(QWidget& window) {
        if (window.isMaximized() || window.isFullScreen()) return;
        const QScreen* screen = window.screen();
        if (!screen) return;
        const QRect client = window.geometry();
        const QRect frame = window.frameGeometry();
        // The edges are inclusive in both rectangles, so plain differences give the frame's
        // widths: client left 108 and frame left 100 make 8.
        const QMargins margins(client.left() - frame.left(), client.top() - frame.top(), frame.right() - client.right(),
                               frame.bottom() - client.bottom());
        const QRect fitted = clampToScreen(client, margins, screen->availableGeometry());
        if (fitted != client) window.setGeometry(fitted);
    }

    QWidget& m_window;
};

const QScreen* screenFor(const QRect& wanted) {
    if (const QScreen* screen = QGuiApplication::screenAt(wanted.center())) return screen;
    return QGuiApplication::primaryScreen();
}

}  // namespace

QRect clampToScreen(const QRect& wanted, const QRect& available) {
    if (available.isEmpty()) return wanted;
    // The screen's size is applied last and wins over the minimum: on an area 300 wide the result
    // is 300, not 320. This also keeps the upper bounds below from falling under the lower ones,
    // as std::clamp requires.
    const int width = std::min(std::max(kMinimumWidth, wanted.width()), available.width());
    const int height = std::min(std::max(kMinimumHeight, wanted.height()), available.height());
    // right() is the last pixel inside, hence the + 1: in an area from 0 to 1919, a window 800
    // wide wanted at 1800 moves to 1120.
    const int left = std::clamp(wanted.left(), available.left(), available.right() + 1 - width);
    const int top = std::clamp(wanted.top(), available.top(), available.bottom() + 1 - height);
    return {left, top, width, height};
}

QRect clampToScreen(const QRect& client, const QMargins& frame, const QRect& available) {
    return clampToScreen(client.marginsAdded(frame), available).marginsRemoved(frame);
}

void placeWindow(QWidget& window, const WindowPlacement& kept, bool placementKept) {
    const QRect wanted(kept.left, kept.top, kept.right - kept.left, kept.bottom - kept.top);
    const QScreen* screen = screenFor(wanted);
    if (!screen) {
        window.setGeometry(wanted.left(), wanted.top(), std::max(kMinimumWidth, wanted.width()),
                           std::max(kMinimumHeight, wanted.height()));
        return;
    }
    const QRect available = screen->availableGeometry();
    if (!placementKept) {
        QRect r(0, 0, available.width() * 3 / 4, available.height() * 3 / 4);
        r.moveCenter(available.center());
        window.setGeometry(r);
        return;
    }
    window.setGeometry(clampToScreen(wanted, available));
    new FitOnShow(window);
    if (kept.showCommand == 3) window.setWindowState(Qt::WindowMaximized);
}

WindowPlacement placementOf(const QWidget& window) {
    WindowPlacement p;
    const QRect r = window.normalGeometry();
    p.showCommand = window.isMaximized() ? 3 : 1;
    p.left = r.left();
    p.top = r.top();
    // Kept as one past the last pixel, so that placeWindow gets the width back as right minus
    // left: left 100 and width 800 give right() 899, kept as 900.
    p.right = r.right() + 1;
    p.bottom = r.bottom() + 1;
    return p;
}

}  // namespace corvell
