// The About box's text: aboutData.rtf from the application directory as
// plain text, the system's reason when it cannot be read, the program's own
// text when there is none.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include "app/AboutText.h"

using namespace corvell;

class AboutTextTest : public QObject {
    Q_OBJECT
private slots:
    void rtfBecomesPlainText_data() {
        QTest::addColumn<QByteArray>("rtf");
        QTest::addColumn<QString>("text");
        // Table groups add no text. The space after "\par" only ends the control word, so "Site"
        // starts its line without one, and the last "\par" leaves no trailing line break.
        QTest::newRow("tables skipped, paragraphs kept")
            << QByteArray(
                   "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}{\\colortbl;\\red0\\green0\\blue0;}\\f0\\fs20 "
                   "Corvell\\par Site manager\\par}")
            << QString("Corvell\nSite manager");
        // "\'e9" is one character written in hex, here é; an escaped brace or backslash stands for
        // itself, and the group opened by "\*" is dropped whole.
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

    // One path goes through three states in turn. A folder of that name makes the read fail with a
    // system error, and it must be removed before the file can take its name. Closing the file
    // flushes it before aboutText reads it.
    void fileMissingUnreadableOrThere() {
        QTemporaryDir dir;
        QCOMPARE(aboutText(dir.path(), "fallback"), QString("fallback"));
        QVERIFY(QDir(dir.path()).mkdir("aboutData.rtf"));
        QCOMPARE(aboutText(dir.path(), "fallback"), QString("System Error : Is a directory"));
        QVERIFY(QDir(dir.path()).rmdir("aboutData.rtf"));
        QFile file(dir.path() + "/aboutData.rtf");
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("{\\rtf1 Hello\\par world}");
        file.close();
        QCOMPARE(aboutText(dir.path(), "fallback"), QString("Hello\nworld"));
    }
};

QTEST_MAIN(AboutTextTest)
#include "AboutText_test.moc"
