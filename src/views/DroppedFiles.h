#pragma once
// The local files a drag carries (text/uri-list of file URLs), as clean
// absolute paths; other URLs are left out.
#include <QDir>
#include <QDropEvent>
#include <QMimeData>
#include <QStringList>
#include <QUrl>
#include <functional>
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

class SiteFile;

// Ends a drop on page: with files and someone to make the links, the drop
// is taken as a link and handed on; otherwise it is refused.
inline void deliverDrop(QDropEvent* event, SiteFile* page,
                        const std::function<void(SiteFile*, const std::vector<std::string>&)>& dropFiles) {
    const std::vector<std::string> files = droppedFilePaths(event->mimeData());
    if (!page || files.empty() || !dropFiles) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::LinkAction);
    event->accept();
    dropFiles(page, files);
}

}  // namespace corvell
