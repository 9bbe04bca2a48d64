// corvell-webview-shots: maps a site from its home page and saves two
// pictures of its Web View: as it opens, and after a page has been brought
// to the centre (FOCUS_PAGE, or else the page farthest from the home page).
// Usage: corvell-webview-shots HOME_PAGE OUT_PREFIX [WIDTH HEIGHT [FOCUS_PAGE]]
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QPixmap>
#include <QTemporaryDir>
#include <cstdio>

#include "project/CProject.h"
#include "support/AppSettings.h"
#include "support/KestrelPaths.h"
#include "views/CHyperviewView.h"

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: corvell-webview-shots HOME_PAGE OUT_PREFIX [WIDTH HEIGHT [FOCUS_PAGE]]\n");
        return 2;
    }
    // A private profile: pictures never depend on or change the user's settings.
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", (home.path() + "/config").toUtf8());
    qputenv("XDG_DATA_HOME", (home.path() + "/data").toUtf8());
    corvell::supportStartup();
    QApplication app(argc, argv);
    const QString page = QFileInfo(QString::fromLocal8Bit(argv[1])).absoluteFilePath();
    const QString prefix = QString::fromLocal8Bit(argv[2]);
    const int width = argc > 4 ? std::atoi(argv[3]) : 1000;
    const int height = argc > 4 ? std::atoi(argv[4]) : 750;

    corvell::CProject project;
    const std::string homeURL = "file://" + page.toStdString();
    project.setHomePage(homeURL);
    const corvell::URL url(homeURL);
    if (!project.scanSite(url) || !project.buildFolderTree(url)) {
        std::fprintf(stderr, "corvell-webview-shots: could not map %s\n", argv[1]);
        return 1;
    }
    project.markSiteFiles();

    corvell::IniFile profile(corvell::settingsFilePath());
    corvell::WebViewHooks hooks;
    hooks.project = [&project] { return &project; };
    corvell::CHyperviewView view(&profile, hooks);
    view.resize(width, height);
    view.onUpdate(corvell::ViewHint::ProjectOpened);
    view.show();
    QApplication::processEvents();
    const QString before = prefix + "-before.png";
    view.grab().save(before);

    corvell::SiteFile* focus = nullptr;
    if (argc > 5) {
        const QString path = QFileInfo(QString::fromLocal8Bit(argv[5])).absoluteFilePath();
        focus = project.recordForKey(path.toStdString());
        if (!focus) {
            std::fprintf(stderr, "corvell-webview-shots: %s is not in the map\n", argv[5]);
            return 1;
        }
    } else {
        // The deepest document of the map is the farthest from the home page.
        int depth = -1;
        for (const auto& [key, record] : project.records()) {
            const auto& doc = record->document();
            if (doc && doc->isPresent() && !record->isBroken() && doc->getDepth() > depth) {
                depth = doc->getDepth();
                focus = record.get();
            }
        }
    }
    if (focus) view.onUpdate(corvell::ViewHint::CurrentRecord, focus);
    for (int i = 0; i < 60; ++i) QApplication::processEvents();
    const QString after = prefix + "-after.png";
    view.grab().save(after);
    std::printf("%s\n%s\n", qPrintable(before), qPrintable(after));
    return 0;
}
