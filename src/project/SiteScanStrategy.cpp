#include "project/SiteScanStrategy.h"

#include "project/ProgressReporter.h"
#include "project/ProjectPaths.h"
#include "weblib/WebConnection.h"

namespace corvell {

SiteScanStrategy::SiteScanStrategy(const URL& start, ProgressReporter* progress, std::string siteFolderURL)
    : m_progress(progress) {
    std::string text = siteFolderURL.empty() ? start.toStringNoRef() : std::move(siteFolderURL);
    // The query never belongs to the folder.
    if (const auto q = text.find('?'); q != std::string::npos) text.erase(q);
    const auto slash = text.rfind('/');
    m_prefix = slash == std::string::npos ? text : text.substr(0, slash + 1);
}

bool SiteScanStrategy::insideSite(const URL& url) const {
    const std::string text = url.toStringNoRef();
    return text.compare(0, m_prefix.size(), m_prefix) == 0;
}

bool SiteScanStrategy::acceptDocument(const URL& url, std::int32_t) {
    if (!url.isValid() || url.isUnsupported()) return false;
    // A local file anywhere is looked at: its existence is part of the site.
    return url.getProtocol() == "file" || insideSite(url);
}

bool SiteScanStrategy::acceptContent(WebConnection& connection) { return insideSite(connection.getURL()); }

bool SiteScanStrategy::reportProgress(WebConnection& connection, ScanPhase phase, int) {
    if (m_progress) {
        if (m_progress->stopRequested()) return false;
        if (phase == ScanPhase::AboutToConnect) {
            std::string path = localPathForURL(connection.getURL());
            if (path.empty()) path = connection.getURL().toString();
            m_progress->setStatus(std::string(kMappingFileLabel) + path);
        }
    }
    return true;
}

}  // namespace corvell
