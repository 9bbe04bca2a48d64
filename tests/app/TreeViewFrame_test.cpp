// The Tree View in the main window: its tab, the project's hints reaching
// it through the document, and the window's Show Duplicate Links and Full
// View commands switching it.
#include <QTabWidget>
#include <QTemporaryDir>
#include <QtTest>

#include "app/AppTestFiles.h"
#include "app/CMainFrame.h"
#include "common/PrivateHome.h"
#include "project/CProject.h"
#include "project/SiteFile.h"
#include "support/IniFile.h"
#include "views/CTreeLinkView.h"

using namespace corvell;

class TreeViewFrameTest : public QObject {
    Q_OBJECT
    test::PrivateHome m_home;

private slots:
    void treeViewFollowsTheProject() {
        QTemporaryDir site;
        const QString dir = site.path();
        test::writeFile(dir + "/index.html", "<a href=\"a.html\">a</a><a href=\"a.html\">a</a><a href=\"p.gif\">p</a>");
        test::writeFile(dir + "/a.html", "<title>Page A</title><a href=\"index.html\">home</a>");
        test::writeFile(dir + "/p.gif", "GIF89a");
        IniFile(settingsFilePath(processEnvironment())).writeString("Minimal Mime Types", "MimeType0", "text/html");

        const Environment env = processEnvironment();
        IniFile profile(settingsFilePath(env));
        LoadedSettings loaded = loadAppSettings(profile, m_home.path().toStdString(), env, [](const std::string&) {});
        CMainFrame frame(loaded, loadViewFlags(profile), QString::fromStdString(profile.path().string()), QString());
        CTreeLinkView* view = frame.treeView();
        QVERIFY(view);
        QCOMPARE(frame.tabs()->widget(2), view);
        QCOMPARE(frame.tabs()->tabText(2), QStringLiteral("Tree View"));
        QVERIFY(view->linkModel()->isEmpty());

        QVERIFY(frame.newProjectFromFile(dir + "/index.html"));
        LinkTreeModel& model = *view->linkModel();
        const QModelIndex root = model.index(0, 0);
        QCOMPARE(root.data().toString(), QStringLiteral("index.html"));
        QCOMPARE(model.rowCount(root), 3);
        QVERIFY(!root.data(Qt::DecorationRole).value<QIcon>().isNull());

        // Show Duplicate Links is offered away from the Web View.
        frame.runCommand(cmd::TreeView);
        QCOMPARE(frame.tabs()->currentWidget(), view);
        frame.runCommand(cmd::ShowDuplicateLinks);
        QVERIFY(!view->showDuplicates());
        QCOMPARE(model.rowCount(model.index(0, 0)), 2);
        frame.runCommand(cmd::FullView);
        QVERIFY(!view->fullView());
        QCOMPARE(model.rowCount(model.index(0, 0)), 1);

        // The view's own switch reaches the window, which tells the others.
        view->onCommand(treeview_command::kShowDuplicates);
        QVERIFY(view->showDuplicates());
        QCOMPARE(model.rowCount(model.index(0, 0)), 2);

        // A remap replaces the records; the tree is made again from the new ones.
        SiteFile* before = model.recordAt(model.index(0, 0, model.index(0, 0)));
        QVERIFY(before);
        view->onUpdate(ViewHint::CurrentRecord, before);
        frame.runCommand(cmd::Remap);
        const QModelIndex selected = view->currentIndex();
        QVERIFY(selected.isValid());
        QCOMPARE(
            selected.data(LinkTreeModel::kRecordKeyRole).toString(),
            QString::fromStdString(frame.document().project()->recordForKey((dir + "/a.html").toStdString())->key()));

        frame.closeProject();
        QVERIFY(view->linkModel()->isEmpty());
    }
};

QTEST_MAIN(TreeViewFrameTest)
#include "TreeViewFrame_test.moc"
