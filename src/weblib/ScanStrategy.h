#pragma once
// The rules an application gives the scanner: which documents to fetch,
// which contents to read, and what to do at every step (report progress,
// stop). Called on the scanning thread.
#include <cstdint>

#include "weblib/URL.h"
#include "weblib/WebConnection.h"

namespace corvell {

// Progress phases passed to reportProgress.
enum class ScanPhase : int {
    AboutToConnect = 0,
    Redirected = 1,
    Connected = 2,
    AboutToParse = 3,
    FailedForGood = 4,
    FailedWillRetry = 5,
};

class ScanStrategy {
public:
    virtual bool acceptDocument(const URL& url, std::int32_t depth) = 0;
    virtual bool acceptContent(WebConnection& connection) = 0;
    virtual ~ScanStrategy() = default;
    // False stops the scan. status is the connect result where there is one.
    virtual bool reportProgress(WebConnection& connection, ScanPhase phase, int status) = 0;
};

}  // namespace corvell
