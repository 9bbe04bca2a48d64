#pragma once
// The scan rule for mapping a project: fetch only documents below the home
// page's folder, read every fetched document for links, report each file as
// "Mapping File: <path>" and stop when the user asks.
#include <cstdint>
#include <string>

#include "weblib/ScanStrategy.h"

namespace corvell {

class ProgressReporter;

class SiteScanStrategy : public ScanStrategy {
public:
    // progress may be null.
    SiteScanStrategy(const URL& start, ProgressReporter* progress);

    bool acceptDocument(const URL& url, std::int32_t depth) override;
    bool acceptContent(WebConnection& connection) override;
    bool reportProgress(WebConnection& connection, ScanPhase phase, int status) override;

    // The URL text every accepted document starts with: the start URL up to
    // and including the last "/" of its path.
    const std::string& folderPrefix() const { return m_prefix; }

private:
    std::string m_prefix;
    ProgressReporter* m_progress;
};

}  // namespace corvell
