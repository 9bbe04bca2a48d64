#include "project/SiteMapStrategy.h"

namespace corvell {

SiteMapStrategy::SiteMapStrategy(std::string startText, const std::atomic<bool>* stop, Progress progress)
    : m_start(std::move(startText)), m_stop(stop), m_progress(std::move(progress)) {}

bool SiteMapStrategy::acceptDocument(const URL& url, std::int32_t) {
    return url.getQuery().empty() && url.toString().find(m_start) != std::string::npos;
}

bool SiteMapStrategy::acceptContent(WebConnection& connection) {
    // After a redirect the connection names the address that answered,
    // which may lie outside the site.
    std::string text = connection.getURL().toString();
    const bool inside = text.find(m_start) != std::string::npos;
    m_contentURLs.insert(std::move(text));
    return inside;
}

bool SiteMapStrategy::reportProgress(WebConnection& connection, ScanPhase, int) {
    if (m_stop && m_stop->load()) return false;
    if (m_progress) m_progress(connection.getURL().toString());
    return true;
}

}  // namespace corvell
