// Help: the manual found where the program is installed or built, shown in
// the browser the window hands over, or named in a message when no browser
// can be started.
#include <QCoreApplication>
#include <QTemporaryDir>
#include <QtTest>

#include "app/HelpManual.h"
#include "common/PrivateHome.h"
#include "project/ScriptedPrompt.h"
#include "support/Version.h"

using namespace corvell;

// Looks up the manual's path for a given program folder, then shows the manual through an opener
// the test supplies or leaves out. The opener is shared state set by setManualOpener, so it is
// cleared after each test and each data row. The expected path comes from manualPath itself, so
// the display tests hold wherever the manual lies.
class HelpManualTest : public QObject {
    Q_OBJECT
private slots:
    // One test's opener captures a local string by reference; left set, it would outlive that
    // string. The row without a browser also relies on starting with no opener.
    void cleanup() { setManualOpener(nullptr); }

    void theInstalledManualBesideTheProgramComesFirst() {
        QTemporaryDir dir;
        QVERIFY(QDir().mkpath(dir.path() + "/bin"));
        QVERIFY(QDir().mkpath(dir.path() + "/share/doc/corvell"));
        const std::string manual = (dir.path() + "/share/doc/corvell/README.md").toStdString();
        const std::string program = (dir.path() + "/bin").toStdString();
        // Not installed there: the install prefix's, else the source tree's.
        const bool installed = QFileInfo::exists(QString::fromLatin1(kInstalledManual));
        QCOMPARE(manualPath(program), std::string(installed ? kInstalledManual : kSourceManual));
        QFile file(QString::fromStdString(manual));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("# Corvell\n");
        file.close();
        // The match is on the exact text, so the path found from the bin folder must come back
        // without a ".." in it.
        QCOMPARE(manualPath(program), manual);
        QCOMPARE(manualCandidates(program).front(), manual);
    }

    void theManualGoesToTheBrowser() {
        std::string opened;
        setManualOpener([&](const std::string& address) {
            opened = address;
            return true;
        });
        test::ScriptedPrompt prompt;
        showManual(prompt);
        const std::string path = manualPath(QCoreApplication::applicationDirPath().toStdString());
        QCOMPARE(opened, "file://" + path);
        QVERIFY(prompt.messages.empty());
    }

    void withoutABrowserTheMessageNamesTheManual_data() {
        QTest::addColumn<bool>("withOpener");
        QTest::newRow("the browser could not be started") << true;
        QTest::newRow("no browser handed over") << false;
    }
    void withoutABrowserTheMessageNamesTheManual() {
        QFETCH(bool, withOpener);
        // Returning false reports that the browser did not start; both rows must then end in the
        // same single message.
        if (withOpener) setManualOpener([](const std::string&) { return false; });
        test::ScriptedPrompt prompt;
        showManual(prompt);
        const std::string path = manualPath(QCoreApplication::applicationDirPath().toStdString());
        QCOMPARE(prompt.messages.size(), std::size_t(1));
        QCOMPARE(prompt.messages[0].text,
                 "Corvell's manual is the file " + path + ". No browser could be started to show it.");
        // The message is of use only if the file it names is really there.
        QVERIFY(QFileInfo::exists(QString::fromStdString(path)));
    }

private:
    test::PrivateHome m_home;
};

QTEST_MAIN(HelpManualTest)
#include "HelpManual_test.moc"
