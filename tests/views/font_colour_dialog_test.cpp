// The views' Font command: one dialog with the font and the text colour,
// and no writing-system choice.
#include <QComboBox>
#include <QPushButton>
#include <QtTest>

#include "views/FontColourDialog.h"

using namespace corvell;

class FontColourDialogTest : public QObject {
    Q_OBJECT
private slots:
    void fontAndColourInOneDialog() {
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPointSize(13);
        FontColourDialog dialog(font, QColor(Qt::darkBlue));
        dialog.show();
        // A child widget counts as visible only while its window is shown. Without this wait the
        // combo box check could pass for the wrong reason and the button check could fail.
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        // The choice is looked for by widget type, so any visible combo box in the dialog fails
        // the test.
        for (QComboBox* combo : dialog.findChildren<QComboBox*>())
            QVERIFY2(!combo->isVisible(), "no writing-system choice");
        QVERIFY(dialog.colourButton()->isVisible());
        QCOMPARE(dialog.selectedColour(), QColor(Qt::darkBlue));
        QCOMPARE(dialog.selectedFont().pointSize(), 13);
        dialog.setColour(QColor(Qt::red));
        QCOMPARE(dialog.selectedColour(), QColor(Qt::red));
        // An invalid colour selects black; the red set just before is not kept.
        dialog.setColour(QColor());
        QCOMPARE(dialog.selectedColour(), QColor(Qt::black));
        QVERIFY(!dialog.findChild<QPushButton*>()->text().isEmpty());
    }
};

QTEST_MAIN(FontColourDialogTest)
#include "font_colour_dialog_test.moc"
