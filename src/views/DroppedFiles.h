#pragma once
// The local files a drag carries (text/uri-list of file URLs), as clean
// absolute paths; other URLs are left out.
#include <QDir>
#include <QMimeData>
#include <QStringList>
#include <QUrl>
#include <string>
#include <vector>

namespace corvell {

inline QStringList droppedLocalPaths(const QMimeData* mime) {
    QStringList out;
    if (!mime || !mime->hasUrls()) return out;
    for (const QUrl& url : mime->urls())
        if (url.isLocalFile()) out << QDir::cleanPath(url.toLocalFile());
    return out;
}

// The same as paths for the core.
inline std::vector<std::string> droppedFilePaths(const QMimeData* mime) {
    std::vector<std::string> out;
    for (const QString& path : droppedLocalPaths(mime)) out.push_back(path.toStdString());
    return out;
}

}  // namespace corvell
