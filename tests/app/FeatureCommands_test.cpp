// The window reaches each feature only through the commands the feature
// binds: every feature command of the table must be bound once the window
// is built, and a feature's folder names no other feature's files.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QtTest>

#include "app/CMainFrame.h"
#include "common/PrivateHome.h"
#include "support/AppSettings.h"

using namespace corvell;

// Two tests build a real main window from settings under a private home and ask its command table
// whether commands and record actions are bound, without running them. The third builds no window:
// it reads the sources under src/app as text and checks their include lines against the folder
// each file lies in. Each window is local to its test, so it is gone before the home is.
class FeatureCommandsTest : public QObject {
    Q_OBJECT
private slots:
    // A failure here makes Qt Test skip the test functions, so no window is built on a home that
    // could not be set up.
    void initTestCase() { QVERIFY(m_home.isValid()); }

    void featureCommandIsBound_data() {
        // The type and name must match the QFETCH in the test function, which runs once for each
        // row added below.
        QTest::addColumn<int>("id");
        const struct {
            const char* name;
            int id;
        } rows[] = {
            {"New Folder", cmd::NewFolder},
            {"Cut", cmd::Cut},
            {"Copy", cmd::Copy},
            {"Paste", cmd::Paste},
            {"Delete", cmd::Delete},
            {"Rename", cmd::Rename},
            {"Properties", cmd::Properties},
            {"Find", cmd::Find},
            {"Replace", cmd::Replace},
            {"Undo Replace", cmd::UndoReplace},
            {"Undo", cmd::Undo},
            {"Redo", cmd::Redo},
            {"Broken Links", cmd::BrokenLinks},
            {"Orphan Files", cmd::OrphanFiles},
            {"External Links", cmd::ExternalLinks},
            {"Import Site", cmd::ImportSite},
            {"View Site", cmd::ViewSite},
            {"Publish", cmd::Publish},
            {"Summary", cmd::Summary},
            {"Style Sheets", cmd::StyleSheets},
            {"Convert Documents", cmd::ConvertDocuments},
            {"Conversion Options", cmd::ConversionOptions},
            {"Change Livery", cmd::ChangeLivery},
            {"Mark Site Files", cmd::MarkSiteFiles},
            {"Legend", cmd::Legend},
            {"Show Duplicate Links", cmd::ShowDuplicateLinks},
            {"Full View", cmd::FullView},
        };
        for (const auto& r : rows) QTest::newRow(r.name) << r.id;
    }
    void featureCommandIsBound() {
        QFETCH(int, id);
        auto frame = makeFrame();
        QVERIFY(frame->commands().bound(id));
    }

    // What one part of the window asks of another feature for a record.
    void recordActionsAreBound() {
        // The actions are only tested for being set; none is called, so no project is needed.
        auto frame = makeFrame();
        const RecordActions& actions = frame->commands().recordActions();
        QVERIFY(actions.fixBrokenLink);
        QVERIFY(actions.fixCurrentRecord);
        QVERIFY(actions.pocketCommand);
        QVERIFY(actions.createLinks);
    }

    // A feature includes the shell and its own folder, never another
    // feature's; only the shell's frame files name the main window.
    void featuresIncludeOnlyTheShell() {
        const QString app = QStringLiteral(CORVELL_SOURCE_DIR "/src/app");
        // Group 2 is the folder without its slash, group 3 the file name without ".h". For
        // "app/CMainFrame.h" group 2 is empty and group 3 is "CMainFrame".
        const QRegularExpression include(QStringLiteral("#include \"app/(([a-z]+)/)?([A-Za-z]+)\\.h\""));
        QStringList faults;
        QDirIterator it(app, {QStringLiteral("*.h"), QStringLiteral("*.cpp")}, QDir::Files,
                        QDirIterator::Subdirectories);
        int seen = 0;
        while (it.hasNext()) {
            const QString path = it.next();
            const QString relative = QDir(app).relativeFilePath(path);
            // Only the first path part counts, so a file in a nested folder still belongs to the
            // feature at the top. A file directly in src/app gets an empty folder.
            const QString folder = relative.contains('/') ? relative.section('/', 0, 0) : QString();
            // The dot in the prefix admits the header and the source but not a longer name that
            // merely begins the same way.
            const bool frameFile = folder.isEmpty() && (relative.startsWith(QStringLiteral("CMainFrame.")) ||
                                                        relative.startsWith(QStringLiteral("MainFrameServices.")) ||
                                                        relative == QStringLiteral("main.cpp"));
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadOnly));
            ++seen;
            const QString text = QString::fromUtf8(file.readAll());
            for (auto m = include.globalMatch(text); m.hasNext();) {
                const auto match = m.next();
                const QString included = match.captured(2);
                // Both sides must lie in a folder to clash: files directly in src/app may include
                // any feature, and any feature may include headers from there.
                if (!folder.isEmpty() && !included.isEmpty() && included != folder)
                    faults << relative + " includes " + match.captured(0);
                if (!frameFile && match.captured(3) == QStringLiteral("CMainFrame") && included.isEmpty())
                    faults << relative + " includes the main window";
            }
        }
        // Guards against a wrong path or filter, with which the loop would find nothing and the
        // test would pass unchecked.
        QVERIFY(seen > 40);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join('\n')));
    }

private:
    std::unique_ptr<CMainFrame> makeFrame() {
        const Environment env = processEnvironment();
        IniFile profile(settingsFilePath(env));
        // The empty callback drops whatever text the loader hands to it.
        LoadedSettings loaded = loadAppSettings(profile, m_home.path().toStdString(), env, [](const std::string&) {});
        return std::make_unique<CMainFrame>(loaded, loadViewFlags(profile),
                                            QString::fromStdString(profile.path().string()), QString());
    }

    test::PrivateHome m_home;
};

QTEST_MAIN(FeatureCommandsTest)
#include "FeatureCommands_test.moc"
