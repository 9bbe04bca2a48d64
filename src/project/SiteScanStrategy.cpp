#include "project/SiteScanStrategy.h"

#include "project/ProgressReporter.h"
#include "project/ProjectPaths.h"
#include "support/Ascii.h"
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
    // A "file" URL naming another host ("//example.org/x" on a page read
    // from disk) is an address of the served site, not a local file.
    if (url.getProtocol() == "file") {
        std::string_view host = url.getHost();
        const std::string_view path = url.getPath();
        if (host.empty() && path.starts_with("//") && !path.starts_with("///"))
            host = path.substr(
                2, path.find('/', 2) == std::string_view::npos ? std::string_view::npos : path.find('/', 2) - 2);
        return host.empty() || ascii::equalNoCase(host, "localhost") || insideSite(url);
    }
    return insideSite(url);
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
