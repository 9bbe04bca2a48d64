#pragma once
// The scan rule for mapping a site on a web server: fetch only documents
// whose address contains the start address and has no query, read a
// document only when the address that answered still contains it, report
// every step's address, and stop once the caller's stop flag is set.
// Called on the scanning thread; the stop flag may be set from any thread.
#include <atomic>
#include <cstdint>
#include <functional>
#include <set>
#include <string>

#include "weblib/ScanStrategy.h"

namespace corvell {

class SiteMapStrategy : public ScanStrategy {
public:
    // Hears the current address of the connection at every step.
    using Progress = std::function<void(const std::string& urlText)>;

    // startText is the start URL's text form; stop and progress may be null
    // or empty.
    SiteMapStrategy(std::string startText, const std::atomic<bool>* stop, Progress progress);

    bool acceptDocument(const URL& url, std::int32_t depth) override;
    bool acceptContent(WebConnection& connection) override;
    bool reportProgress(WebConnection& connection, ScanPhase phase, int status) override;

    const std::string& startText() const { return m_start; }
    // The addresses whose content was offered, accepted or not.
    const std::set<std::string>& contentURLs() const { return m_contentURLs; }

private:
    std::string m_start;
    const std::atomic<bool>* m_stop;
    Progress m_progress;
    std::set<std::string> m_contentURLs;
};

}  // namespace corvell
