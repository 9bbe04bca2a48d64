// The About box's text: aboutData.rtf from the application directory as
// plain text, the system's reason when it cannot be read, the program's own
// text when there is none.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include "app/AboutText.h"

using namespace corvell;

// The slots call two functions of app/AboutText.h with no window and then the box itself, so a
// wrong text can be told apart from a wrong box.
class AboutTextTest : public QObject {
    Q_OBJECT
private slots:
    void rtfBecomesPlainText_data() {
        QTest::addColumn<QByteArray>("rtf");
        QTest::addColumn<QString>("text");
        QTest::newRow("tables skipped, paragraphs kept")
            << QByteArray(
                   "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}{\\colortbl;\\red0\\green0\\blue0;}\\f0\\fs20 "
                   "Corvell\\par Site manager\\par}")
            << QString("Corvell\nSite manager");
        // The byte e9 written as \'e9 comes out as é, escaped braces and backslashes lose their
        // escape, and the \* group adds nothing to the text.
        QTest::newRow("escapes and hex characters")
            << QByteArray("{\\rtf1 Caf\\'e9 \\{braces\\} back\\\\slash{\\*\\generator Writer;}}")
            << QString::fromUtf8("Café {braces} back\\slash");
        QTest::newRow("not rich text") << QByteArray("plain words") << QString("plain words");
    }
    void rtfBecomesPlainText() {
        QFETCH(QByteArray, rtf);
        QFETCH(QString, text);
        QCOMPARE(plainTextOfRtf(rtf), text);
    }

    // The same path is tried in three states, in this order: nothing there, a folder of that name,
    // a file. The folder must go before the file can take its name.
    void fileMissingUnreadableOrThere() {
        QTemporaryDir dir;
        QCOMPARE(aboutText(dir.path(), "fallback"), QString("fallback"));
        QVERIFY(QDir(dir.path()).mkdir("aboutData.rtf"));
        QCOMPARE(aboutText(dir.path(), "fallback"), QString("System Error : Is a directory"));
        QVERIFY(QDir(dir.path()).rmdir("aboutData.rtf"));
        QFile file(dir.path() + "/aboutData.rtf");
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("{\\rtf1 Hello\\par world}");
        // Closing flushes the buffered bytes, so aboutText() reads the whole file.
        file.close();
        QCOMPARE(aboutText(dir.path(), "fallback"), QString("Hello\nworld"));
    }

    // The box names the version the build was configured as, whatever the
    // application object was told.
    void theBoxShowsTheBuildsVersion() {
        QApplication::setApplicationVersion("0.0.0-not-the-build");
        QTemporaryDir dir;
        QString shown;
        QTimer closer;
        // showAboutBox() does not return until the box is closed, so the timer has to be connected
        // and started first. A tick that finds no box returns and the next one, 10 ms later, looks
        // again.
        connect(&closer, &QTimer::timeout, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box) return;
            shown = box->text();
            box->accept();
        });
        closer.start(10);
        showAboutBox(nullptr, dir.path());
        // If no box was ever found, shown is still empty and this comparison fails.
        QCOMPARE(shown, QString("Corvell " CORVELL_PROJECT_VERSION "\nA site manager for web authors."));
    }
};

QTEST_MAIN(AboutTextTest)
#include "AboutText_test.moc"
