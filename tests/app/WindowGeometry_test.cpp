// The main window's kept placement comes back inside the screen: a placement
// kept on a larger screen or at another scale factor is moved and shrunk to
// fit. The program runs at a scale factor of 2 here, as on a high-density
// screen, so that the screen's device-independent size is half its pixels.
#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QtTest>

#include "app/WindowGeometry.h"

using namespace corvell;

// Checks how a wanted window rectangle is fitted to a screen, first by plain arithmetic and then
// on a real widget. The clamping tests pass rectangles, with or without frame margins, straight to
// clampToScreen and need no window. The others put a widget in place with placeWindow, and the one
// with kept placements also shows it and reads the result back with placementOf. They measure
// against the primary screen, whatever its size, at the scale factor that main sets. The metatype
// declared here lets a placement be a column of test data.
Q_DECLARE_METATYPE(corvell::WindowPlacement)

class WindowGeometryTest : public QObject {
    Q_OBJECT
private slots:
    void clampToScreen_data() {
        QTest::addColumn<QRect>("wanted");
        QTest::addColumn<QRect>("available");
        QTest::addColumn<QRect>("want");
        const QRect screen(0, 0, 1600, 1000);
        QTest::newRow("fits as it is") << QRect(100, 50, 800, 600) << screen << QRect(100, 50, 800, 600);
        QTest::newRow("twice the screen") << QRect(0, 0, 3200, 1950) << screen << QRect(0, 0, 1600, 1000);
        // The size fits and is kept; only the corner moves, to 1600 - 800 = 800 and 1000 - 600 =
        // 400.
        QTest::newRow("past the right and bottom edges")
            << QRect(1200, 800, 800, 600) << screen << QRect(800, 400, 800, 600);
        QTest::newRow("left of and above the screen") << QRect(-500, -300, 800, 600) << screen << QRect(0, 0, 800, 600);
        // The available area need not start at 0, 0. A window of 1000 by 700 fits in 1280 by 776,
        // so it keeps its size and moves to that area's corner.
        QTest::newRow("a screen beside the primary one")
            << QRect(0, 0, 1000, 700) << QRect(1600, 24, 1280, 776) << QRect(1600, 24, 1000, 700);
        // A size below 320 by 240 is raised to it, and the corner stays where it was.
        QTest::newRow("too small to use") << QRect(10, 10, 20, 10) << screen << QRect(10, 10, 320, 240);
        // The screen's size wins over the smallest window size: the result is 300 by 200, not 320
        // by 240.
        QTest::newRow("a screen smaller than the smallest window")
            << QRect(0, 0, 640, 480) << QRect(0, 0, 300, 200) << QRect(0, 0, 300, 200);
    }
    void clampToScreen() {
        QFETCH(QRect, wanted);
        QFETCH(QRect, available);
        QFETCH(QRect, want);
        // The namespace is needed because this slot has the same name and would hide the function.
        QCOMPARE(corvell::clampToScreen(wanted, available), want);
    }

    void theFrameFitsAsWell() {
        const QRect screen(0, 0, 1600, 1000);
        const QMargins frame(2, 30, 2, 2);
        // The result is the window without its frame: 1600 - 2 - 2 = 1596 wide and 1000 - 30 - 2 =
        // 968 high, with its corner at 2, 30 to leave room for the left and top margins.
        QCOMPARE(corvell::clampToScreen(QRect(0, 0, 1600, 1000), frame, screen), QRect(2, 30, 1596, 968));
        // With its frame this window reaches from 98, 70 to 502, 402, which is inside the screen,
        // so nothing changes.
        QCOMPARE(corvell::clampToScreen(QRect(100, 100, 400, 300), frame, screen), QRect(100, 100, 400, 300));
    }

    void aKeptPlacementFitsTheScreenAtScaleFactorTwo_data() {
        QTest::addColumn<WindowPlacement>("kept");
        QTest::addColumn<bool>("maximised");
        QTest::newRow("kept in pixels of a large screen") << WindowPlacement{1, 0, 0, 3200, 1950} << false;
        // A window of 640 by 480, given by its edges and not by its size: 5640 - 5000 and 4480 -
        // 4000.
        QTest::newRow("kept off the screen") << WindowPlacement{1, 5000, 4000, 5640, 4480} << false;
        QTest::newRow("kept maximised") << WindowPlacement{3, 0, 0, 3200, 1950} << true;
    }
    void aKeptPlacementFitsTheScreenAtScaleFactorTwo() {
        QFETCH(WindowPlacement, kept);
        QFETCH(bool, maximised);
        const QScreen* screen = QGuiApplication::primaryScreen();
        QVERIFY(screen);
        // The rest means little at another ratio, so the test stops here if the scale factor did
        // not take effect.
        QCOMPARE(screen->devicePixelRatio(), 2.0);
        const QRect available = screen->availableGeometry();
        QWidget window;
        placeWindow(window, kept, true);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The frame the platform adds on showing fits as well.
        QTRY_VERIFY2(available.contains(window.frameGeometry()), qPrintable(QStringLiteral("%1x%2+%3+%4 on %5x%6")
                                                                                .arg(window.frameGeometry().width())
                                                                                .arg(window.frameGeometry().height())
                                                                                .arg(window.frameGeometry().x())
                                                                                .arg(window.frameGeometry().y())
                                                                                .arg(available.width())
                                                                                .arg(available.height())));
        // For the maximised row this is the rectangle the window returns to when restored, which
        // has to fit too.
        QVERIFY(available.contains(window.normalGeometry()));
        QCOMPARE(window.isMaximized(), maximised);
        // What is kept again is what the screen shows, in the same units.
        const WindowPlacement again = placementOf(window);
        // Both sides are in device-independent units. On a screen 800 units wide, a full-width
        // window kept in pixels would give 1600 and fail.
        QVERIFY(again.right - again.left <= available.width());
        QVERIFY(again.bottom - again.top <= available.height());
    }

    void theFirstWindowTakesThreeQuartersOfTheScreen() {
        const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
        QWidget window;
        placeWindow(window, WindowPlacement{}, false);
        QVERIFY(available.contains(window.geometry()));
        // The division drops the fraction, so one unit either way is allowed: for 1366 the exact
        // value is 1024.5, and both 1024 and 1025 pass.
        QVERIFY(qAbs(window.width() - available.width() * 3 / 4) <= 1);
    }
};

// Written out in place of QTEST_MAIN, which would create the application with no chance to set the
// variable first.
int main(int argc, char** argv) {
    // Before the application exists, as the desktop sets it.
    qputenv("QT_SCALE_FACTOR", "2");
    QApplication app(argc, argv);
    WindowGeometryTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "WindowGeometry_test.moc"
