/*
 * Checks the main window and the plain functions around it against fixed expectations: which
 * commands are enabled, the texts of titles and refusals, and the values of the options dialog.
 * The pure rules are called directly with hand-made states. The slots that need a window follow
 * one path: an IniFile is opened, loadAppSettings() reads it, and a CMainFrame is built from the
 * result. Where a project is opened, a ScriptedPrompt stands in for the message boxes and has to
 * be set before the first command that may report something. Several slots use the same settings
 * file, so what one frame stores there can be read by a later one.
 */
#include <QAction>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QRadioButton>
#include <QScreen>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QToolBar>
#include <QtTest>

#include "app/CMainFrame.h"
#include "app/COptionsDlg.h"
#include "app/CommandLineFile.h"
#include "app/Icons.h"
#include "app/panels/CBagView.h"
#include "common/PrivateHome.h"
#include "project/CProject.h"
#include "project/ScriptedPrompt.h"
#include "project/SiteFile.h"

using namespace corvell;

class CMainFrameTest : public QObject {
    Q_OBJECT
private slots:
    // When this check fails Qt Test runs none of the slots, so no frame is built on a home folder
    // that could not be made.
    void initTestCase() { QVERIFY(m_home.isValid()); }

    // Each row gives a command and the three answers expected for the states that commandRules()
    // builds: no project, a project on the Web View tab, and a project on the Single File View tab
    // with a copied clipboard and a selection.
    void commandRules_data() {
        QTest::addColumn<int>("id");
        QTest::addColumn<bool>("noProject");
        QTest::addColumn<bool>("projectTab0");
        QTest::addColumn<bool>("projectTab1Clip2Selection");
        QTest::newRow("From File") << cmd::NewFromFile << true << true << true;
        QTest::newRow("From Template") << cmd::NewFromTemplate << false << false << false;
        QTest::newRow("Open Project") << cmd::OpenProject << true << true << true;
        QTest::newRow("Options") << cmd::Options << true << true << true;
        QTest::newRow("Web View") << cmd::WebView << false << true << true;
        // Legend depends on the tab and not just on the project: true on the Web View, false on
        // the Single File View. Show Duplicate Links is the reverse.
        QTest::newRow("Legend") << cmd::Legend << false << true << false;
        QTest::newRow("Show Duplicate Links") << cmd::ShowDuplicateLinks << false << false << true;
        QTest::newRow("Remap") << cmd::Remap << false << true << true;
        QTest::newRow("Site Root Folder") << cmd::WebRoot << false << true << true;
        QTest::newRow("Toolbar") << cmd::Toolbar << false << false << false;
        QTest::newRow("Character Palette") << cmd::CharacterPalette << false << false << false;
        QTest::newRow("Convert Documents") << cmd::ConvertDocuments << false << false << false;
        QTest::newRow("Summary") << cmd::Summary << false << true << true;
        QTest::newRow("Import Site") << cmd::ImportSite << false << true << true;
        // Edit File is expected off in the third state too, although something is selected there;
        // a project and a selection are not enough for it.
        QTest::newRow("Edit File") << cmd::EditFile << false << false << false;
        QTest::newRow("View in Browser") << cmd::ViewInBrowser << false << false << true;
    }
    void commandRules() {
        QFETCH(int, id);
        QFETCH(bool, noProject);
        QFETCH(bool, projectTab0);
        QFETCH(bool, projectTab1Clip2Selection);
        CommandState none;
        QCOMPARE(commandEnabled(id, none), noProject);
        CommandState tab0;
        tab0.project = true;
        tab0.activeTab = ViewTab::WebView;
        QCOMPARE(commandEnabled(id, tab0), projectTab0);
        // Starts as a copy of tab0, so the project flag carries over and the third answer differs
        // from the second by tab, clipboard and selection alone.
        CommandState tab1 = tab0;
        tab1.activeTab = ViewTab::SingleFileView;
        tab1.clipboard = ClipboardState::Copied;
        tab1.selection = true;
        QCOMPARE(commandEnabled(id, tab1), projectTab1Clip2Selection);
    }

    void viewCommandsUncheckedWithoutProject() {
        CommandState none;
        // The tab is set to the Web View on purpose: the expected false then has to come from the
        // missing project, not from another tab being active.
        none.activeTab = ViewTab::WebView;
        // The comparison is with an optional that holds false. An empty optional, the answer for a
        // command without a check mark, would not be equal to it.
        QCOMPARE(commandChecked(cmd::WebView, none), std::optional<bool>(false));
        QCOMPARE(fullViewMenuText(true), std::string_view("Mi&nimal View"));
        QCOMPARE(fullViewMenuText(false), std::string_view("&Full View"));
        // Both directions wrap: after the last tab comes the first, and before the first comes the
        // last.
        QCOMPARE(nextTab(ViewTab::TreeView), ViewTab::WebView);
        QCOMPARE(previousTab(ViewTab::WebView), ViewTab::TreeView);
        CommandState recent;
        // With two recent files the ids RecentFirst and RecentFirst + 1 have an entry behind them;
        // RecentFirst + 2 is the first one past the end and must be off.
        recent.recentFiles = 2;
        QVERIFY(commandEnabled(cmd::RecentFirst + 1, recent));
        QVERIFY(!commandEnabled(cmd::RecentFirst + 2, recent));
    }

    void frameLayoutAndPlacement() {
        const Environment env = processEnvironment();
        IniFile profile(settingsFilePath(env));
        // The placement has to be in the file before loadViewFlags() and the frame read it. The
        // two edges give a width of 830 - 30 = 800.
        QVERIFY(profile.writeInt("application", "window_left", 30));
        QVERIFY(profile.writeInt("application", "window_right", 830));
        LoadedSettings loaded = loadAppSettings(profile, m_home.path().toStdString(), env, [](const std::string&) {});
        CMainFrame frame(loaded, loadViewFlags(profile), QString::fromStdString(profile.path().string()), QString());
        frame.show();
        QVERIFY(QTest::qWaitForWindowExposed(&frame));
        QCOMPARE(frame.windowTitle(), QStringLiteral("Corvell"));
        QCOMPARE(frame.tabs()->count(), 3);
        QCOMPARE(frame.tabs()->tabText(0), QStringLiteral("Web View"));
        QCOMPARE(frame.tabs()->tabText(1), QStringLiteral("Single File View"));
        QCOMPARE(frame.tabs()->tabText(2), QStringLiteral("Tree View"));
        QVERIFY(frame.findChild<QToolBar*>()->windowTitle() == QStringLiteral("Corvell Toolbar"));
        QVERIFY(frame.action(cmd::OpenProject)->isEnabled());
        QVERIFY(!frame.action(cmd::Remap)->isEnabled());
        QVERIFY(!frame.action(cmd::WebView)->isChecked());
        // Closing is what stores the placement, so the values are read from the profile after this
        // line.
        frame.close();
        // The width is compared rather than the two edges, so the check still holds when the
        // window system has moved the window. normalGeometry() is the size the window has when it
        // is not maximized.
        QCOMPARE(profile.getInt("application", "window_right", 0) - profile.getInt("application", "window_left", 0),
                 frame.normalGeometry().width());
        QCOMPARE(profile.getInt("application", "window_state", 0), 1);
    }

    // Shift+Del, Ctrl+Ins and Shift+Ins beside Ctrl+X, C and V; Shift+F10
    // opens the focused pane's context menu.
    void secondaryAcceleratorsAndTheMenuKey() {
        const Environment env = processEnvironment();
        IniFile profile(settingsFilePath(env));
        LoadedSettings loaded = loadAppSettings(profile, m_home.path().toStdString(), env, [](const std::string&) {});
        CMainFrame frame(loaded, loadViewFlags(profile), QString::fromStdString(profile.path().string()), QString());
        const struct {
            int id;
            const char* primary;
            const char* alternate;
        } cases[] = {
            {cmd::Cut, "Ctrl+X", "Shift+Del"}, {cmd::Copy, "Ctrl+C", "Ctrl+Ins"}, {cmd::Paste, "Ctrl+V", "Shift+Ins"}};
        for (const auto& c : cases) {
            // The order matters: Qt takes the first shortcut of the list as the primary one, which
            // is the one shown beside the menu entry.
            const QList<QKeySequence> keys = frame.action(c.id)->shortcuts();
            QCOMPARE(keys.size(), 2);
            QCOMPARE(keys[0], QKeySequence(QString::fromLatin1(c.primary)));
            QCOMPARE(keys[1], QKeySequence(QString::fromLatin1(c.alternate)));
        }

        // A pane that counts its context menu requests.
        class Pane : public QWidget {
        public:
            int requests = 0;
            // Starts as Other, so the Keyboard expected below can only have come from an event.
            QContextMenuEvent::Reason reason = QContextMenuEvent::Other;

        protected:
            void contextMenuEvent(QContextMenuEvent* event) override {
                ++requests;
                reason = event->reason();
            }
        };
        frame.show();
        QVERIFY(QTest::qWaitForWindowExposed(&frame));
        // addTab() hands the pane to the tab widget, which deletes it with the frame.
        auto* pane = new Pane;
        pane->setFocusPolicy(Qt::StrongFocus);
        frame.tabs()->addTab(pane, QStringLiteral("pane"));
        frame.tabs()->setCurrentWidget(pane);
        frame.activateWindow();
        pane->setFocus();
        // Activation and focus arrive through the event loop, so the test waits for them. A key
        // sent earlier could reach a window that has not settled yet.
        QTRY_VERIFY(pane->hasFocus());
        QTest::keyClick(pane, Qt::Key_F10, Qt::ShiftModifier);
        // Exactly one request is expected; a key press turned into a menu request in two places
        // would give 2.
        QCOMPARE(pane->requests, 1);
        QCOMPARE(pane->reason, QContextMenuEvent::Keyboard);
        frame.close();
    }

    // Walks the dialog through proxy modes 2, 3, 1 and 3 again. Mode 2 leaves the address off and
    // the exceptions on, mode 3 turns the address and port on, and mode 1 turns address and
    // exceptions off.
    void optionsDialogEnablingAndValues() {
        OptionsValues v;
        v.htmlBrowser = "/usr/bin/firefox";
        v.proxyMode = 2;
        v.proxyBypassMode = 3;
        v.externalLimits.timeoutSeconds = 45;
        COptionsDlg dlg(v);
        QCOMPARE(dlg.timeoutSpin()->value(), 45);
        dlg.timeoutSpin()->setValue(7);
        QVERIFY(!dlg.addressEdit()->isEnabled());
        QVERIFY(dlg.exceptionsList()->isEnabled());
        // The list counts from 0 and the mode from 1, so bypass mode 3 is shown as index 2.
        QCOMPARE(dlg.exceptionsList()->currentIndex(), 2);
        dlg.proxyModeButton(3)->click();
        QVERIFY(dlg.addressEdit()->isEnabled());
        QVERIFY(dlg.portEdit()->isEnabled());
        dlg.proxyModeButton(1)->click();
        QVERIFY(!dlg.addressEdit()->isEnabled());
        QVERIFY(!dlg.exceptionsList()->isEnabled());
        // Mode 3 is chosen again so that the address field is enabled when the text goes in.
        dlg.proxyModeButton(3)->click();
        dlg.addressEdit()->setText("proxy.lan");
        const OptionsValues out = dlg.values();
        QCOMPARE(out.proxyMode, 3);
        QCOMPARE(out.proxyAddress, std::string("proxy.lan"));
        // The bypass mode was never touched. It has to come back as 3 although the list was
        // disabled for a while in mode 1.
        QCOMPARE(out.proxyBypassMode, 3);
        QCOMPARE(out.htmlBrowser, std::string("/usr/bin/firefox"));
        QCOMPARE(out.externalLimits.timeoutSeconds, 7);
    }

    void iconsRenderAtBothSizes() {
        const QStringList names = programIconNames();
        for (const char* kind : {"html", "image", "text", "archive", "audio", "video", "css", "generic"}) {
            QVERIFY2(names.contains(kind), kind);
            QVERIFY2(names.contains(QString(kind) + "-broken"), kind);
        }
        for (const char* other :
             {"ftp", "mailto", "news", "http", "closed_folder", "open_folder", "orphan", "sitefile"})
            QVERIFY2(names.contains(other), other);
        for (const QString& n : names) {
            for (int size : {16, 24}) {
                const QImage img = programIcon(n).pixmap(size, size).toImage();
                // QIcon may hand back a smaller pixmap than the one asked for. The loop below
                // reads size by size pixels, so the width is checked first.
                QCOMPARE(img.width(), size);
                int opaque = 0;
                for (int y = 0; y < size; ++y)
                    for (int x = 0; x < size; ++x) opaque += qAlpha(img.pixel(x, y)) > 0;
                // Guards against icons that load but draw next to nothing. At 16 pixels more than
                // 256 / 8 = 32 pixels must have some alpha, at 24 pixels more than 576 / 8 = 72.
                QVERIFY2(opaque > size * size / 8, qPrintable(n));
            }
        }
    }

    // Site Root Folder: root-relative links start from the folder named, which
    // holds for the project when it is opened again; a folder that does not
    // hold the home page is refused with a message.
    void siteRootFolderIsKeptForTheProject() {
        QTemporaryDir site;
        QVERIFY(site.isValid());
        const QString dir = site.path();
        QVERIFY(QDir(dir).mkpath("docs") && QDir(dir).mkpath("shared") && QDir(dir).mkpath("elsewhere"));
        // The home page lies in docs and the picture in the sibling folder shared. With docs as
        // the root, /shared/logo.png means docs/shared/logo.png, which does not exist; with the
        // folder above as the root it means the real file.
        const QList<QPair<QString, QByteArray>> files = {
            {dir + "/docs/index.html", "<a href=\"/docs/guide.html\">g</a><img src=\"/shared/logo.png\">"},
            {dir + "/docs/guide.html", "g"},
            {dir + "/shared/logo.png", "png"}};
        for (const auto& [path, bytes] : files) {
            // The file object ends with each pass, which closes and flushes it before the frame
            // maps the site.
            QFile out(path);
            QVERIFY(out.open(QIODevice::WriteOnly));
            out.write(bytes);
        }
        const Environment env = processEnvironment();
        IniFile profile(settingsFilePath(env));
        LoadedSettings loaded = loadAppSettings(profile, m_home.path().toStdString(), env, [](const std::string&) {});
        CMainFrame frame(loaded, loadViewFlags(profile), QString::fromStdString(profile.path().string()), QString());
        test::ScriptedPrompt prompt;
        frame.setPrompt(&prompt);
        QVERIFY(frame.newProjectFromFile(dir + "/docs/index.html"));
        QVERIFY(frame.action(cmd::WebRoot)->isEnabled());
        // Looks the record up through the frame on each call, because openProject() further down
        // may put another project in place and an old pointer would not survive that. A missing
        // record counts as broken, so a negative answer means the picture is both known and found.
        const auto brokenLogo = [&] {
            SiteFile* logo = frame.project()->recordForKey((dir + "/shared/logo.png").toStdString());
            return !logo || logo->isBroken();
        };
        QVERIFY(brokenLogo());

        // Clears what making the project may have reported, so that the count of 1 below belongs
        // to setWebRoot().
        prompt.messages.clear();
        // The folder elsewhere is a sibling of docs and so does not contain docs/index.html.
        QVERIFY(!frame.setWebRoot(dir + "/elsewhere"));
        QCOMPARE(prompt.messages.size(), std::size_t(1));
        QVERIFY(QString::fromStdString(prompt.messages[0].text).contains("does not hold the home page"));

        QVERIFY(frame.setWebRoot(dir));
        QVERIFY(!brokenLogo());
        // The path is copied into a string of its own before openProject(), which may replace the
        // project it was read from.
        const QString projectFile = QString::fromStdString(frame.project()->projectFilePath());
        QVERIFY(frame.openProject(projectFile));
        // Read from the reopened project, so the root has to have been stored with it. cleanPath()
        // brings the expected side to a normal form.
        QCOMPARE(QString::fromStdString(frame.project()->webRootFolder()), QDir::cleanPath(dir));
        QVERIFY(!brokenLogo());
        // Back to the home page's folder.
        QVERIFY(frame.setWebRoot(QString()));
        QVERIFY(brokenLogo());
    }

    // Open Project on files that carry the extension but are not projects:
    // the project in place stays open, the command's message names the file
    // and why, and the file is left as it was.
    void openProjectRefusesFilesThatAreNotProjects() {
        QTemporaryDir site;
        QVERIFY(site.isValid());
        const QString dir = site.path();
        QByteArray random(100 * 1024, '\0');
        // A fixed start value gives the same bytes on every run, so a failure can be repeated. The
        // unsigned arithmetic wraps at 32 bits, which is well defined.
        quint32 state = 42;
        for (char& c : random) {
            state = state * 1103515245u + 12345u;
            // Takes bits 16 to 23 of the state, since the low bits of such a generator repeat
            // after a short period.
            c = static_cast<char>(state >> 16);
        }
        // One file is binary noise and the other readable text, so the refusal is tried on both
        // kinds of content.
        const QList<QPair<QString, QByteArray>> files = {{dir + "/x.wsp", random},
                                                         {dir + "/notes.wsp", "Shopping list\nkite string\n"}};
        for (const auto& [path, bytes] : files) {
            QFile out(path);
            QVERIFY(out.open(QIODevice::WriteOnly));
            out.write(bytes);
        }
        QFile home(dir + "/index.html");
        QVERIFY(home.open(QIODevice::WriteOnly));
        home.write("<html><body><a href=\"index.html\">home</a></body></html>\n");
        // Closed by hand, because this object lives to the end of the slot and the frame reads the
        // page well before that.
        home.close();

        const Environment env = processEnvironment();
        IniFile profile(settingsFilePath(env));
        LoadedSettings loaded = loadAppSettings(profile, m_home.path().toStdString(), env, [](const std::string&) {});
        CMainFrame frame(loaded, loadViewFlags(profile), QString::fromStdString(profile.path().string()), QString());
        test::ScriptedPrompt prompt;
        frame.setPrompt(&prompt);
        // A real project must be open first; the loop then shows that a failed Open Project leaves
        // it in place, with its path, title and enabled commands.
        QVERIFY(frame.newProjectFromFile(dir + "/index.html"));
        QVERIFY(frame.project());
        for (const auto& [path, bytes] : files) {
            // Messages are cleared on every pass, so each file has to give exactly one of its own.
            prompt.messages.clear();
            QVERIFY(!frame.openProject(path));
            QVERIFY(frame.project());
            QCOMPARE(QString::fromStdString(frame.project()->projectFilePath()), dir + "/index.wsp");
            QCOMPARE(frame.windowTitle(), windowTitleFor(dir + "/index.wsp"));
            QVERIFY(frame.action(cmd::Remap)->isEnabled());
            QCOMPARE(prompt.messages.size(), std::size_t(1));
            QCOMPARE(QString::fromStdString(prompt.messages[0].text),
                     "The selected project\n\"" + path +
                         "\"\ncould not be opened.\nIt is not a Corvell project file: it names no home page.\n");
            // Reads the file back and compares it byte for byte, which would show a project file
            // written over it during the failed attempt.
            QFile in(path);
            QVERIFY(in.open(QIODevice::ReadOnly));
            QCOMPARE(in.readAll(), bytes);
        }
        QVERIFY(QFile::exists(dir + "/index.wsp"));
        QVERIFY(!prompt.unexpected);
    }

    // Without a kept placement the window takes three quarters of the
    // screen; the title names the project file with its folder.
    void firstWindowSizeAndTitle() {
        QTemporaryDir fresh;
        // The settings file is a new one in an empty folder, because the shared one may hold the
        // placement stored by another slot.
        IniFile profile((fresh.path() + "/corvell.ini").toStdString());
        const Environment env = processEnvironment();
        LoadedSettings loaded = loadAppSettings(profile, m_home.path().toStdString(), env, [](const std::string&) {});
        CMainFrame frame(loaded, loadViewFlags(profile), QString::fromStdString(profile.path().string()), QString());
        const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
        // One pixel is allowed for rounding. A width of 1366 gives 1366 * 3 / 4 = 1024 in
        // integers, while rounding 1024.5 upwards gives 1025.
        QVERIFY(qAbs(frame.width() - available.width() * 3 / 4) <= 1);
        QVERIFY(qAbs(frame.height() - available.height() * 3 / 4) <= 1);
        QVERIFY(available.contains(frame.geometry()));

        // The title takes the last folder and the file name. A file in the root has no folder to
        // show, and an empty path leaves the program's name alone.
        QCOMPARE(windowTitleFor("/home/ann/site/index.wsp"), QStringLiteral("Corvell - site/index.wsp"));
        QCOMPARE(windowTitleFor("/index.wsp"), QStringLiteral("Corvell - index.wsp"));
        QCOMPARE(windowTitleFor(QString()), QStringLiteral("Corvell"));
    }

    // Labels show their access keys instead of a literal "&"; program
    // fields hold programs of this system, never a Windows ".exe" path.
    void optionsLabelsAndPrograms() {
        const Environment env = processEnvironment();
        QTemporaryDir fresh;
        IniFile profile((fresh.path() + "/corvell.ini").toStdString());
        const LoadedSettings loaded =
            loadAppSettings(profile, m_home.path().toStdString(), env, [](const std::string&) {});
        COptionsDlg dlg(readOptionsValues(profile, loaded.settings));
        for (QLabel* label : dlg.findChildren<QLabel*>()) {
            // In a QLabel an ampersand marks an access key when the label has a buddy; without one
            // it is shown as typed. Labels with no ampersand need no buddy.
            if (!label->text().contains('&')) continue;
            QVERIFY2(label->buddy(), qPrintable(label->text()));
        }
        for (QLineEdit* edit : {dlg.browserEdit(), dlg.editorEdit(), dlg.cssEditorEdit()}) {
            const QString program = edit->text();
            QVERIFY2(!program.endsWith(".exe", Qt::CaseInsensitive), qPrintable(program));
            // An empty field is accepted and means that no program was found; anything else must
            // be a file that can be run.
            QVERIFY2(program.isEmpty() || QFileInfo(program).isExecutable(), qPrintable(program));
        }

        const QString sh = QStandardPaths::findExecutable("sh");
        QVERIFY(!sh.isEmpty());
        // The first row drops its .exe path, skips the candidate that does not exist and ends at
        // sh. The second has nothing left and gives an empty string. The third has no stored
        // program and takes the candidate. The last keeps its stored path although sh could be
        // found.
        const struct {
            const char* stored;
            QStringList candidates;
            QString want;
        } cases[] = {
            {"C:\\Program Files\\StyleDesk\\StyleDesk.exe", {"corvell-no-such-program", "sh"}, sh},
            {"/opt/x/STYLEDESK.EXE", {"corvell-no-such-program"}, QString()},
            {"", {"sh"}, sh},
            {"/usr/local/bin/myeditor", {"sh"}, "/usr/local/bin/myeditor"},
        };
        for (const auto& c : cases) QCOMPARE(programOfThisSystem(c.stored, c.candidates), c.want);
    }

    // No two entries of one menu share an access key, but for the one pair
    // of the Tools menu whose texts are fixed as they are (a repeated key
    // there moves between the two entries).
    void menuAccessKeysAreUnique() {
        const QSet<QString> fixedPair{"&Summary", "Cascading &Style Sheets..."};
        const Environment env = processEnvironment();
        IniFile profile(settingsFilePath(env));
        LoadedSettings loaded = loadAppSettings(profile, m_home.path().toStdString(), env, [](const std::string&) {});
        CMainFrame frame(loaded, loadViewFlags(profile), QString::fromStdString(profile.path().string()), QString());
        // Both builders get no parent or record here, so the menus are held by the test and freed
        // at its end.
        std::unique_ptr<QMenu> pocketMenu(frame.pocketView()->buildContextMenu(nullptr, nullptr));
        std::unique_ptr<QMenu> panelMenu(frame.buildPanelMenu(nullptr));
        QCOMPARE(panelMenu->actions().size(), 5);
        // The list holds QWidget pointers because a QMenuBar is not a QMenu; actions() is
        // available on both through QWidget.
        QList<QWidget*> menus{frame.menuBar(), pocketMenu.get(), panelMenu.get()};
        for (QMenu* m : frame.findChildren<QMenu*>()) menus << m;
        // Keeps the test from passing on an almost empty list, where the loop would have nothing
        // to compare.
        QVERIFY(menus.size() >= 8);
        for (QWidget* menu : menus) {
            QHash<QChar, QString> taken;
            for (QAction* a : menu->actions()) {
                if (a->isSeparator()) continue;
                const QString text = a->text();
                // Stops one short of the end, so text[i + 1] exists and a trailing ampersand is
                // ignored.
                for (int i = 0; i + 1 < text.size(); ++i) {
                    if (text[i] != '&') continue;
                    // A doubled ampersand is a literal one and both characters are skipped. In "A
                    // && &B" the scan passes the pair and finds b as the key.
                    if (text[i + 1] == '&') {
                        ++i;
                        continue;
                    }
                    // Access keys do not depend on case, so S and s are the same key here.
                    const QChar key = text[i + 1].toLower();
                    // Both texts must belong to the fixed pair. One of them sharing its key with
                    // some third entry still fails.
                    const bool allowed = fixedPair.contains(text) && fixedPair.contains(taken.value(key));
                    QVERIFY2(!taken.contains(key) || allowed,
                             qPrintable(taken.value(key) + " and " + text + " share " + key));
                    taken.insert(key, text);
                    break;
                }
            }
        }
    }

    // A file named on the command line that cannot be opened is refused
    // with its path and the reason.
    void commandLineFileRefusals() {
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkdir("folder.html"));
        QFile page(dir.path() + "/index.html");
        QVERIFY(page.open(QIODevice::WriteOnly));
        page.close();
        // An empty answer means the file is accepted. The file notes.txt is not made in the
        // folder, yet it is refused for its ending, so the ending is judged before the file is
        // looked for; missing.wsp has a known ending and gets the system's reason.
        const struct {
            QString argument;
            QString want;
        } cases[] = {
            {dir.path() + "/index.html", QString()},
            {dir.path() + "/missing.wsp",
             "Corvell cannot open \"" + dir.path() + "/missing.wsp\": No such file or directory."},
            {dir.path() + "/folder.html", "Corvell cannot open \"" + dir.path() + "/folder.html\": it is a folder."},
            {dir.path() + "/notes.txt", "Corvell cannot open \"" + dir.path() +
                                            "/notes.txt\": it is neither a project file (.wsp) nor a web page (.htm, "
                                            ".html, .shtml)."},
        };
        for (const auto& c : cases) QCOMPARE(commandLineFileRefusal(c.argument), c.want);
    }

private:
    // Built with the test object, before the first slot runs, and kept to the end, so the slots
    // share one home folder.
    test::PrivateHome m_home;
};

QTEST_MAIN(CMainFrameTest)
#include "CMainFrame_test.moc"
