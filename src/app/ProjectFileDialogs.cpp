/*
 * Runs Qt's modal file dialogs with the filters for each purpose and passes the result through one
 * helper, which handles pending events before the caller goes on.
 */
#include "app/ProjectFileDialogs.h"

#include <QCoreApplication>
#include <QFileDialog>

namespace corvell {
namespace {

QString chosen(const QString& path) {
    // User input stays queued, so that no key or click starts another command before the caller
    // has its path.
    if (!path.isEmpty()) QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    return path;
}

}  // namespace

QString chooseProjectFile(QWidget* parent) {
    // A site is opened by its project file or by its home page.
    return chosen(QFileDialog::getOpenFileName(
        parent, QObject::tr("Choose existing project"), QString(),
        QStringLiteral("Projects and Web Pages (*.wsp *.htm *.html *.shtml);;Project Files (*.wsp);;Web Pages (*.htm "
                       "*.html *.shtml);;All Files (*)")));
}

QString chooseHomePage(QWidget* parent) {
    // The first filter is preselected; Word documents show once the user switches.
    return chosen(QFileDialog::getOpenFileName(
        parent, QObject::tr("Choose root page for project"), QString(),
        QStringLiteral("HTML Files (*.htm *.html *.shtml);;Word Documents (*.doc);;All Files (*)")));
}

}  // namespace corvell
