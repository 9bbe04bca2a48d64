// A site made by corvell-cli, opened in the Destination Site dialog
// offscreen: its SSH key file shows in "Key file", and what the dialog
// keeps is what the command lists.
#include <QLineEdit>
#include <QProcess>
#include <QRadioButton>
#include <QtTest>

#include "app/publish/DestinationSiteDialog.h"
#include "common/PrivateHome.h"
#include "project/ScriptedPrompt.h"

using namespace corvell;

// The command-line program and the dialog meet in one file, publish.wph in the private home. The
// program writes a site there, the test loads it into a SiteList, the dialog edits that list, and
// save() puts it back for the program to list. The save must precede the second run, a separate
// process that sees only the file.
class SiteKeyFileTest : public QObject {
    Q_OBJECT
private slots:
    void theDialogShowsAndKeepsTheKeyFile();

private:
    QString cli(const QStringList& args, int& status) {
        QProcess p;
        p.start(QStringLiteral(CORVELL_CLI), args);
        // The process has to end before its exit code and output are read; the wait gives up after
        // 60 seconds.
        p.waitForFinished(60000);
        status = p.exitCode();
        return QString::fromUtf8(p.readAllStandardOutput()) + QString::fromUtf8(p.readAllStandardError());
    }
    test::PrivateHome m_home;
};

void SiteKeyFileTest::theDialogShowsAndKeepsTheKeyFile() {
    int status = -1;
    const QString out = cli({"site", "add", "Docs", "--remote", "sftp://docs.example.org:2222/srv/www", "--user", "ann",
                             "--key", "/home/ann/keys/deploy"},
                            status);
    QCOMPARE(status, 0);
    const std::string file = (m_home.path() + "/data/corvell/publish.wph").toStdString();
    SiteList sites;
    sites.load(file, kDefaultPasswordKey);
    QCOMPARE(sites.sites().size(), std::size_t(1));
    // Makes the loaded site the one the dialog opens on.
    sites.setCurrent(0);
    test::ScriptedPrompt prompt;
    DestinationSiteDialog dialog(sites, prompt);
    QVERIFY(dialog.remoteButton()->isChecked());
    // The address is split at the path: scheme and port stay with the host, and /srv/www goes to
    // its own field.
    QCOMPARE(dialog.hostEdit()->text(), QString("sftp://docs.example.org:2222"));
    QCOMPARE(dialog.remotePathEdit()->text(), QString("/srv/www"));
    QCOMPARE(dialog.keyFileEdit()->text(), QString("/home/ann/keys/deploy"));
    // A comma cannot be stored here either; the refusal leaves the dialog usable for a second try.
    dialog.keyFileEdit()->setText("/home/ann/keys/a,b");
    dialog.accept();
    QCOMPARE(prompt.messages.back().text, site_text::unstorableText("key file"));
    QVERIFY(dialog.keyFileEdit()->hasFocus() || !dialog.isVisible());
    dialog.keyFileEdit()->setText("/home/ann/.ssh/docs_ed25519");
    dialog.accept();
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QVERIFY(sites.save(file, kDefaultPasswordKey));
    const QString listed = cli({"site", "list"}, status);
    QCOMPARE(status, 0);
    QVERIFY2(listed.contains("key /home/ann/.ssh/docs_ed25519"), qPrintable(listed));
}

QTEST_MAIN(SiteKeyFileTest)
#include "SiteKeyFile_test.moc"
