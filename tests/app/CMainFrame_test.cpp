#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

#include "app/CMainFrame.h"

using namespace corvell;

class CMainFrameTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        QVERIFY(m_home.isValid());
        qputenv("XDG_CONFIG_HOME", (m_home.path() + "/config").toUtf8());
        qputenv("XDG_DATA_HOME", (m_home.path() + "/data").toUtf8());
        qputenv("XDG_RUNTIME_DIR", (m_home.path() + "/runtime").toUtf8());
    }

    void showsLoadedSettingsAndSavesPlacementOnClose() {
        const Environment env = processEnvironment();
        IniFile profile(settingsFilePath(env));
        QVERIFY(profile.writeString("application", "html_dde_name", "myeditor"));
        QVERIFY(profile.writeInt("application", "window_left", 30));
        LoadedSettings loaded = loadAppSettings(profile, m_home.path().toStdString(), env, [](const std::string&) {});
        CMainFrame frame(loaded, loadViewFlags(profile), QString::fromStdString(profile.path().string()),
                         QStringLiteral("/tmp/site/index.html"));
        frame.show();
        QVERIFY(QTest::qWaitForWindowExposed(&frame));
        QCOMPARE(frame.windowTitle(), QStringLiteral("Corvell"));
        QTableWidget* t = frame.settingsTable();
        QStringList values;
        for (int r = 0; r < t->rowCount(); ++r) values << t->item(r, 0)->text() + "=" + t->item(r, 1)->text();
        QVERIFY(values.contains("Editor service name=myeditor"));
        QVERIFY(values.contains("File to open=/tmp/site/index.html"));
        frame.close();
        QCOMPARE(profile.getInt("application", "window_right", 0) - profile.getInt("application", "window_left", 0),
                 frame.normalGeometry().width());
    }

private:
    QTemporaryDir m_home;
};

QTEST_MAIN(CMainFrameTest)
#include "CMainFrame_test.moc"
