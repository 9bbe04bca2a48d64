// The question a publish run asks while it runs, answered in the window with
// the real message boxes as a person answers them: the run's worker finds
// the destination folder missing and asks whether to make it. The box is
// read for a while (longer than any progress dialog waits before it shows)
// and then clicked; at that moment it must be on top, shown and taking
// input, and afterwards the destination must be as the answer says.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidgetItem>
#include <QtTest>

#include <memory>

#include "app/AppTestFiles.h"
#include "app/BoxReader.h"
#include "app/CMainFrame.h"
#include "app/publish/PublishDialog.h"
#include "common/PrivateHome.h"
#include "project/CProject.h"
#include "project/UserPrompt.h"
#include "publish/DestinationSite.h"
#include "publish/PublishEngine.h"

using namespace corvell;
using corvell::test::BoxReader;
using corvell::test::readAll;
using corvell::test::Reading;
using corvell::test::writeFile;

namespace {

// What the Publish dialog showed once its run was over.
struct RunSeen {
    bool ran = false;
    Qt::CheckState rootMark = Qt::PartiallyChecked;
};

}  // namespace

class PublishQuestionTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(m_home.isValid()); }

    void init() {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        const QString s = m_dir->path() + "/site";
        writeFile(s + "/index.html", "<html><body><a href=\"a.html\">A</a><img src=\"img/pic.gif\"></body></html>");
        writeFile(s + "/a.html", "<html><body>a</body></html>");
        writeFile(s + "/img/pic.gif", "GIF89a");
    }

    void cleanup() {
        // Closing the window may save; no box may be left to answer then.
        if (m_frame) m_frame->setPrompt(&m_silent);
        m_frame.reset();
        m_dir.reset();
    }

    void missingDestinationAskedAndAnswered_data() {
        QTest::addColumn<QMessageBox::StandardButton>("button");
        QTest::newRow("create it") << QMessageBox::Ok;
        QTest::newRow("do not") << QMessageBox::Cancel;
    }

    void missingDestinationAskedAndAnswered() {
        QFETCH(QMessageBox::StandardButton, button);
        const QString out = m_dir->path() + "/out/www";  // neither folder is there yet
        m_frame = openedFrame(out);
        CMainFrame* frame = m_frame.get();
        QVERIFY(frame);
        frame->resize(900, 700);
        frame->show();
        QVERIFY(QTest::qWaitForWindowExposed(frame));
        frame->setPrompt(nullptr);  // the window's own message boxes from here on

        const QList<Reading> script{
            {QString::fromUtf8(publish_text::kCreateLocalPath.data(), publish_text::kCreateLocalPath.size()),
             QString::fromUtf8(kAppTitle.data(), kAppTitle.size()), button}};
        BoxReader reader(script);
        const RunSeen seen = publishFromTheWindow(*frame);
        QVERIFY2(reader.faults.isEmpty(), qPrintable(reader.faults.join('\n')));
        QCOMPARE(reader.answered, script.size());
        QVERIFY(seen.ran);

        if (button == QMessageBox::Ok) {
            QCOMPARE(readAll(out + "/index.html"), readAll(m_dir->path() + "/site/index.html"));
            QCOMPARE(readAll(out + "/a.html"), QByteArray("<html><body>a</body></html>"));
            QCOMPARE(readAll(out + "/img/pic.gif"), QByteArray("GIF89a"));
            QVERIFY(!QFile::exists(out + "/index.wsp"));
            // What arrived is marked no more.
            QCOMPARE(seen.rootMark, Qt::Unchecked);
        } else {
            // Declined: nothing made, nothing sent, every file still marked.
            QVERIFY(!QFileInfo::exists(m_dir->path() + "/out"));
            QCOMPARE(seen.rootMark, Qt::Checked);
        }
    }

private:
    // File > Publish, then in its dialog Publish and, when the run is over,
    // Close; returns once the dialog is gone.
    RunSeen publishFromTheWindow(CMainFrame& frame) {
        RunSeen seen;
        QTimer driver;
        driver.setInterval(50);
        connect(&driver, &QTimer::timeout, this, [&] {
            QPointer<PublishDialog> dialog = qobject_cast<PublishDialog*>(QApplication::activeModalWidget());
            if (!dialog || !dialog->isVisible()) return;
            driver.stop();
            if (!dialog->publishButton()->isEnabled()) {
                dialog->reject();
                return;
            }
            // The run, its progress dialog and its question, to the end.
            QTest::mouseClick(dialog->publishButton(), Qt::LeftButton);
            if (!dialog) return;
            seen.ran = true;
            seen.rootMark = dialog->itemOf(frame.project()->folderTree())->checkState(0);
            dialog->reject();
        });
        driver.start();
        frame.updateCommands();
        frame.runCommand(cmd::Publish);
        return seen;
    }

    std::unique_ptr<CMainFrame> openedFrame(const QString& destination) {
        const Environment env = processEnvironment();
        IniFile profile(settingsFilePath(env));
        LoadedSettings loaded = loadAppSettings(profile, m_home.path().toStdString(), env, [](const std::string&) {});
        // The one site, a local folder, in the site file the dialog reads.
        const std::string appDir = loaded.settings.applicationDirectory.empty() ? defaultApplicationDirectory().string()
                                                                                : loaded.settings.applicationDirectory;
        QDir().mkpath(QString::fromStdString(appDir));
        SiteList sites;
        sites.sites().push_back({"Folder", "", "", "", destination.toStdString(), {}});
        if (!sites.save(appDir + "/publish.wph", kDefaultPasswordKey)) return nullptr;
        auto frame = std::make_unique<CMainFrame>(loaded, loadViewFlags(profile),
                                                  QString::fromStdString(profile.path().string()), QString());
        frame->setPrompt(&m_silent);
        if (!frame->newProjectFromFile(m_dir->path() + "/site/index.html")) return nullptr;
        return frame;
    }

    test::PrivateHome m_home;
    std::unique_ptr<QTemporaryDir> m_dir;
    SilentPrompt m_silent;
    std::unique_ptr<CMainFrame> m_frame;
};

QTEST_MAIN(PublishQuestionTest)
#include "PublishQuestion_test.moc"
