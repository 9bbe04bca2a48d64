// corvell: the desktop front end. Loads the settings, takes a project file or
// home page named on the command line, and shows the main window.
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QSplashScreen>

#include <csignal>

#include "app/CMainFrame.h"
#include "app/CommandLineFile.h"
#include "app/Icons.h"
#include "support/AppSettings.h"
#include "support/KestrelPaths.h"
#include "support/Version.h"
#include "weblib/HostNameCache.h"

int main(int argc, char** argv) {
    // An editor, a browser, a helper or a plug-in that goes away while the
    // program writes to it must not end the program: the write answers
    // EPIPE instead.
    (void)std::signal(SIGPIPE, SIG_IGN);
    corvell::supportStartup();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Corvell"));
    QApplication::setApplicationVersion(QString::fromLatin1(corvell::kVersion));

    const corvell::Environment env = corvell::processEnvironment();
    corvell::IniFile profile(corvell::settingsFilePath(env));
    const corvell::LoadedSettings loaded =
        corvell::loadAppSettings(profile, QDir::currentPath().toStdString(), env, [](const std::string& text) {
            QMessageBox::information(nullptr, QStringLiteral("Corvell"), QString::fromStdString(text));
        });
    const corvell::ViewFlags flags = corvell::loadViewFlags(profile);

    QString pending;
    QStringList args = QApplication::arguments();
    // "--view web|single|tree|summary" shows that view (or the summary) once
    // the file named after it is open.
    QString startView;
    if (args.size() > 2 && args.at(1) == QStringLiteral("--view")) {
        startView = args.at(2);
        args.remove(1, 2);
    }
    if (args.size() > 1) {
        const QString refusal = corvell::commandLineFileRefusal(args.at(1));
        if (!refusal.isEmpty()) {
            QMessageBox::warning(nullptr, QStringLiteral("Corvell"), refusal);
            return 1;
        }
        pending = QFileInfo(args.at(1)).absoluteFilePath();
    }

    corvell::CMainFrame frame(loaded, flags, QString::fromStdString(profile.path().string()), pending);
    frame.setStartView(startView);
    QSplashScreen splash(corvell::splashPixmap());
    splash.show();
    frame.setSplash(&splash);
    frame.show();
    const int status = QApplication::exec();
    corvell::saveHostNameCache();
    return status;
}
