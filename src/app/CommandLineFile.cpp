/*
 * Makes the argument an absolute path and tests it by acceptsCommandLineFile(), as a folder and by
 * opening it; the first failure gives the message.
 */
#include "app/CommandLineFile.h"

#include <QFile>
#include <QFileInfo>

#include "support/AppSettings.h"

namespace corvell {

QString commandLineFileRefusal(const QString& argument) {
    const QString path = QFileInfo(argument).absoluteFilePath();
    if (!acceptsCommandLineFile(path.toStdString()))
        return QStringLiteral(
                   "Corvell cannot open \"%1\": it is neither a project file (.wsp) "
                   "nor a web page (.htm, .html, .shtml).")
            .arg(argument);
    QFile file(path);
    // Tested before open() so that a folder gets its own message, not the system's error text.
    if (QFileInfo(path).isDir()) return QStringLiteral("Corvell cannot open \"%1\": it is a folder.").arg(path);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("Corvell cannot open \"%1\": %2.").arg(path, file.errorString());
    return QString();
}

}  // namespace corvell
