// corvell-walk: walks through the real main window as a user would and saves
// a picture at each stop: the window on the mapped site, the Project
// Summary, the External Links dialog once its check has ended, and the Web
// View after a page has been moved into a folder through the project panel's
// Cut and Paste, its links repaired.
// Usage: corvell-walk HOME_PAGE OUT_DIR PAGE FOLDER
//   PAGE and FOLDER are paths inside the site (relative to its folder).
// The questions the window asks on the way are answered Yes (or OK) and
// printed. Pictures are taken of the screen over each window's frame, so
// the window manager's decorations and whatever stands in front are in them.
// Exits 1 when a window does not appear in time or the move fails.
#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QTimer>
#include <QWindow>
#include <cstdio>
#include <functional>
#include <vector>

#include "app/CMainFrame.h"
#include "app/CommandTable.h"
#include "app/panels/CTreeProjectView.h"
#include "doctor/SiteChecks.h"
#include "project/CProject.h"
#include "project/ProjectSession.h"
#include "support/AppSettings.h"
#include "support/KestrelPaths.h"
#include "support/Version.h"

namespace {

using corvell::CMainFrame;

// One stop of the walk: called on every tick until it answers true; a stop
// that is not done within its time ends the walk with its description.
struct Stop {
    QString what;
    int seconds;
    std::function<bool()> done;
};

constexpr int kTickMs = 200;

bool g_failed = false;  // the walk stops at its first failure

void fail(const QString& text) {
    if (g_failed) return;
    g_failed = true;
    std::fprintf(stderr, "corvell-walk: %s\n", qPrintable(text));
    QApplication::exit(1);
}

QList<QWidget*> shownTopLevels() {
    QList<QWidget*> out;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->windowHandle() && w->windowHandle()->isExposed()) out << w;
    return out;
}

QDialog* shownDialog(const QString& title) {
    for (QWidget* w : shownTopLevels()) {
        auto* dialog = qobject_cast<QDialog*>(w);
        if (dialog && !qobject_cast<QMessageBox*>(w) && w->windowTitle() == title) return dialog;
    }
    return nullptr;
}

bool anyDialogShown() {
    for (QWidget* w : shownTopLevels())
        if (qobject_cast<QDialog*>(w)) return true;
    return false;
}

QAbstractButton* buttonNamed(QWidget* window, const QString& text) {
    for (auto* b : window->findChildren<QAbstractButton*>())
        if (b->isVisible() && b->text().remove('&') == text) return b;
    return nullptr;
}

// Answers the message boxes that are up: Yes where offered, else the
// default button. Each text is printed, so the run tells what was asked.
void answerMessageBoxes() {
    for (QWidget* w : shownTopLevels()) {
        auto* box = qobject_cast<QMessageBox*>(w);
        if (!box) continue;
        std::printf("question: [%s] %s\n", qPrintable(box->windowTitle()), qPrintable(box->text().simplified()));
        std::fflush(stdout);
        QAbstractButton* answer = box->button(QMessageBox::Yes);
        if (!answer) answer = box->defaultButton();
        if (!answer && !box->buttons().isEmpty()) answer = box->buttons().front();
        if (answer) answer->click();
    }
}

// The screen under the window's frame: title bar and border included.
bool grab(QWidget* window, const QString& file) {
    QScreen* screen = window->screen();
    const QRect frame = window->frameGeometry();
    const QPixmap picture = screen->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height());
    if (picture.isNull() || !picture.save(file)) {
        fail(QStringLiteral("could not save %1").arg(file));
        return false;
    }
    std::printf("%s\n", qPrintable(file));
    std::fflush(stdout);
    return true;
}

class Walk {
public:
    Walk(CMainFrame& frame, QString site, QString out, QString page, QString folder)
        : m_frame(frame),
          m_site(std::move(site)),
          m_out(std::move(out)),
          m_page(std::move(page)),
          m_folder(std::move(folder)) {
        buildStops();
        QObject::connect(&m_timer, &QTimer::timeout, [this] { tick(); });
    }

    void start() {
        m_timer.start(kTickMs);
        m_clock = 0;
    }

private:
    bool idle() const {
        return m_frame.project() && !m_frame.session().busy() && !anyDialogShown() && m_frame.windowHandle() &&
               m_frame.windowHandle()->isExposed();
    }

    // A few quiet ticks after the window is idle, so that what a remap or
    // a closed dialog left to paint is on the screen.
    bool settled() {
        m_quiet = idle() ? m_quiet + 1 : 0;
        return m_quiet >= 5;
    }

    QString picture(const char* name) const { return QDir(m_out).filePath(QString::fromLatin1(name)); }

    void later(int command) {
        QTimer::singleShot(0, &m_frame, [this, command] { m_frame.runCommand(command); });
    }

    void buildStops() {
        m_stops = {
            {"the main window with the mapped site", 600, [this] { return settled(); }},
            {"the main window picture", 5,
             [this] {
                 later(corvell::cmd::Summary);
                 return grab(&m_frame, picture("main-window.png"));
             }},
            {"the Project Summary dialog", 120, [this] { return closeWhenShown("Project Summary", nullptr); }},
            {"the window after the Project Summary", 30, [this] { return settled(); }},
            {"the External Links dialog", 5,
             [this] {
                 later(corvell::cmd::ExternalLinks);
                 return true;
             }},
            {"the end of the external-link check", 300,
             [this] { return closeWhenShown("Zevo Vezaru - External Links", "Close"); }},
            {"the window after the External Links dialog", 30, [this] { return settled(); }},
            {"the panes after the External Links dialog", 300, [this] { return panesFilled(); }},
            {"the move of the page", 5, [this] { return startMove(); }},
            {"the end of the move", 300, [this] { return moved(); }},
            {"the Web View after the move", 60, [this] { return showMoved(); }},
        };
    }

    // Grabs the dialog once it is up (and, with ready, once that button
    // shows), then closes it.
    bool closeWhenShown(const char* title, const char* ready) {
        QDialog* dialog = shownDialog(QString::fromLatin1(title));
        if (!dialog) return false;
        if (ready && !buttonNamed(dialog, QString::fromLatin1(ready))) return false;
        if (m_shownTicks++ < 5) return false;  // let it paint
        m_shownTicks = 0;
        const QString file = picture(ready ? "external-links.png" : "project-summary.png");
        if (!grab(dialog, file)) return false;
        dialog->reject();
        return true;
    }

    // A pane left empty by a dialog is filled again by a remap (F5), as a
    // user would do; the walk says so, since a pane should never stay empty.
    bool panesFilled() {
        if (m_frame.projectPanel()->topLevelItemCount() > 0) return settled();
        if (!m_remapped) {
            std::printf("note: the project panel is empty after the External Links dialog; remapping\n");
            std::fflush(stdout);
            m_remapped = true;
            later(corvell::cmd::Remap);
        }
        return false;
    }

    QString sitePath(const QString& relative) const { return QDir(m_site).filePath(relative); }

    bool startMove() {
        corvell::CTreeProjectView* panel = m_frame.projectPanel();
        QTreeWidgetItem* page = panel->itemForPath(sitePath(m_page));
        QTreeWidgetItem* folder = panel->itemForPath(sitePath(m_folder));
        if (!page || !folder) {
            fail(QStringLiteral("%1 or %2 is not in the project panel").arg(m_page, m_folder));
            return false;
        }
        // Counted here: the external check has just marked the addresses it
        // could not reach.
        m_brokenBefore = corvell::findBrokenTargets(*m_frame.project()).size();
        panel->clearSelection();
        panel->setCurrentItem(page);
        m_frame.updateCommands();
        m_frame.runCommand(corvell::cmd::Cut);
        panel->clearSelection();
        panel->setCurrentItem(folder);
        m_frame.updateCommands();
        later(corvell::cmd::Paste);
        m_moved = QDir(sitePath(m_folder)).filePath(QFileInfo(m_page).fileName());
        return true;
    }

    bool moved() {
        if (!QFileInfo(m_moved).isFile() || !settled()) return false;
        const std::size_t after = corvell::findBrokenTargets(*m_frame.project()).size();
        std::printf("moved %s into %s; broken targets before %zu, after %zu\n", qPrintable(m_page),
                    qPrintable(m_folder), m_brokenBefore, after);
        if (QFileInfo::exists(sitePath(m_page)) || after > m_brokenBefore) {
            fail(QStringLiteral("the move left the page behind or broke links"));
            return false;
        }
        // The moved page, chosen in the panel, is the Web View's focus.
        corvell::CTreeProjectView* panel = m_frame.projectPanel();
        if (QTreeWidgetItem* item = panel->itemForPath(m_moved)) {
            panel->clearSelection();
            panel->setCurrentItem(item);
            panel->scrollToItem(item);
        }
        m_frame.tabs()->setCurrentIndex(0);
        return true;
    }

    bool showMoved() {
        if (!settled()) return false;
        if (m_shownTicks++ < 10) return false;  // the view glides to its focus
        grab(&m_frame, picture("webview-after-move.png"));
        QApplication::exit(0);
        return true;
    }

    void tick() {
        if (g_failed) return;
        answerMessageBoxes();
        if (m_next >= m_stops.size()) return;
        const Stop& stop = m_stops[m_next];
        if (stop.done()) {
            ++m_next;
            m_clock = 0;
            return;
        }
        if (++m_clock * kTickMs > stop.seconds * 1000) {
            m_timer.stop();
            fail(QStringLiteral("%1 did not appear within %2 s").arg(stop.what).arg(stop.seconds));
        }
    }

    CMainFrame& m_frame;
    QString m_site, m_out, m_page, m_folder, m_moved;
    std::vector<Stop> m_stops;
    std::size_t m_next = 0;
    int m_clock = 0;
    int m_quiet = 0;
    int m_shownTicks = 0;
    bool m_remapped = false;
    std::size_t m_brokenBefore = 0;
    QTimer m_timer;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: corvell-walk HOME_PAGE OUT_DIR PAGE FOLDER\n");
        return 2;
    }
    corvell::supportStartup();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Corvell"));
    QApplication::setApplicationVersion(QString::fromLatin1(corvell::kVersion));
    const QString home = QFileInfo(QString::fromLocal8Bit(argv[1])).absoluteFilePath();
    const QString out = QFileInfo(QString::fromLocal8Bit(argv[2])).absoluteFilePath();
    if (!QFileInfo(home).isFile() || !QDir().mkpath(out)) {
        std::fprintf(stderr, "corvell-walk: %s is not a file or %s cannot be made\n", argv[1], argv[2]);
        return 2;
    }

    const corvell::Environment env = corvell::processEnvironment();
    corvell::IniFile profile(corvell::settingsFilePath(env));
    const corvell::LoadedSettings loaded =
        corvell::loadAppSettings(profile, QDir::currentPath().toStdString(), env,
                                 [](const std::string& text) { std::printf("message: %s\n", text.c_str()); });
    // The home page is mapped at the window's first activation, as when it
    // is named on the command line.
    CMainFrame frame(loaded, corvell::loadViewFlags(profile), QString::fromStdString(profile.path().string()), home);
    Walk walk(frame, QFileInfo(home).absolutePath(), out, QString::fromLocal8Bit(argv[3]),
              QString::fromLocal8Bit(argv[4]));
    frame.show();
    walk.start();
    return QApplication::exec();
}
