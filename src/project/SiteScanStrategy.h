#pragma once
// The scan rule for mapping a project: every local file a link names is
// fetched, so that a missing one is a broken target wherever it lies, but
// only the documents below the site's folder (the home page's folder, or a
// wider web root) are read for links; a file outside is checked, never
// read. Reports each file as "Mapping File: <path>" and stops when the user
// asks.
#include <cstdint>
#include <string>

#include "weblib/ScanStrategy.h"

namespace corvell {

class ProgressReporter;

class SiteScanStrategy : public ScanStrategy {
public:
    // progress may be null. siteFolderURL, when given, is the file URL of
    // the folder whose documents are read (ending in "/"); by default the
    // start URL's folder.
    SiteScanStrategy(const URL& start, ProgressReporter* progress, std::string siteFolderURL = {});

    bool acceptDocument(const URL& url, std::int32_t depth) override;
    bool acceptContent(WebConnection& connection) override;
    bool reportProgress(WebConnection& connection, ScanPhase phase, int status) override;

    // The URL text every document read starts with: the site folder's URL
    // up to and including its last "/".
    const std::string& folderPrefix() const { return m_prefix; }
    bool insideSite(const URL& url) const;

private:
    std::string m_prefix;
    ProgressReporter* m_progress;
};

}  // namespace corvell
