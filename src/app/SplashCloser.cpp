/*
 * Watches the whole application's events through a filter until a press or a call to close() takes
 * the splash down.
 */
#include "app/SplashCloser.h"

#include <QCoreApplication>
#include <QEvent>

namespace corvell {

SplashCloser::SplashCloser(QWidget* splash, const QWidget& window) : m_splash(splash) {
    // Without a splash no filter is installed.
    if (!splash) return;
    QRect r = splash->frameGeometry();
    r.moveCenter(window.frameGeometry().center());
    splash->move(r.topLeft());
    qApp->installEventFilter(this);
}

SplashCloser::~SplashCloser() { qApp->removeEventFilter(this); }

void SplashCloser::close() {
    if (m_splash) m_splash->close();
    // Removing a filter that is not installed does nothing, so close() and the destructor may both
    // do it.
    qApp->removeEventFilter(this);
}

bool SplashCloser::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::MouseButtonPress:
        case QEvent::NonClientAreaMouseButtonPress: close(); break;
        default: break;
    }
    // The press is not swallowed: it still reaches the widget it was meant for.
    return QObject::eventFilter(watched, event);
}

}  // namespace corvell
