#pragma once
// The start-up splash, centred on the window and closed by the first key or
// mouse press anywhere in the program, or when the window asks.
#include <QObject>
#include <QPointer>
#include <QWidget>

namespace corvell {

class SplashCloser : public QObject {
    Q_OBJECT
public:
    // splash may go first; the closer then has nothing to close.
    SplashCloser(QWidget* splash, const QWidget& window);
    ~SplashCloser() override;
    void close();
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> m_splash;
};

}  // namespace corvell
