#pragma once
// The site's links to web servers ("http" and "https" addresses) and their
// check: which documents of the link map they are, what the dialog and the
// command line call each state, and a check that writes its answers into
// the documents and records as they arrive.
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "support/IniFile.h"
#include "weblib/ExternalLinkChecker.h"
#include "weblib/WebDocument.h"

namespace corvell {

class CProject;
class SiteFile;

struct ExternalLink {
    WebDocumentPtr document;     // none for an address that does not parse
    SiteFile* record = nullptr;  // the project's record for the address, if any
    std::string url;             // the document's URL text, or the link as written
    // For an address without a document: the pages that link to it (their
    // records' keys, or URL texts for pages without a record).
    std::vector<std::string> referringPages;
};

// An address the check fetches: its text begins with "http:" or "https:".
bool isExternalLinkText(std::string_view urlText);

// The external links of the project's link map, in link-map order, each
// address once; then the links written as web addresses that do not parse
// ("http://exa mple.com/"), each text once, so that the check lists them
// as broken with the reason instead of leaving them out.
std::vector<ExternalLink> collectExternalLinks(const CProject& project);

// Where the check of one external link stands. Each state keeps the number
// of the check phase that brings it; Ok and Broken are the final answers.
enum class ExternalLinkState : int {
    Unchecked = -1,  // the run stopped before its answer
    Starting = 0,
    Redirected = 1,  // a redirect came; the answer is still to come
    Ok = 2,          // the address answers
    Broken = 4,      // it failed for good
    Retry = 5,       // it failed and will be tried again
};

// The state a phase of the check brings.
ExternalLinkState externalLinkState(ScanPhase phase);
// The state of a check's answer: Ok or Broken once finished, else Unchecked.
ExternalLinkState externalLinkState(const ExternalCheckResult& result);
// The dialog's status text: "Starting", "Redirected", "Ok", "Broken",
// "Re-try", and "Unknown" for Unchecked.
std::string_view externalStatusText(ExternalLinkState state);
// Why a check ended as it did, as a person reads it: the HTTP status and
// its text ("404 Not Found"), the socket's error named ("Connection
// refused" for "Could not connect: 111"), "Timed out", or the connection's
// own text; "Moved to <address>" for an address that answers after a
// redirect; empty for one that answers where it is, or before an answer.
std::string externalResultReason(const ExternalCheckResult& result);
// "ok", "broken", or "unchecked" (any state that is not a final answer), for
// the command line's reports.
std::string_view externalStateName(ExternalLinkState state);

// The check's settings: the limits from the settings file, with the proxy
// given.
ExternalCheckSettings readExternalCheckSettings(const IniFile& profile, std::string proxyURL,
                                                std::string noProxyPattern);

// Writes a final answer (phase Connected or FailedForGood) into the link's
// document (state failed, redirected with where to, or scanned; error
// text) and record (broken mark), those of them that it has.
void applyExternalResult(const ExternalLink& link, const ExternalCheckResult& result);

// Checks the links with checker. Each answer is written on this thread as
// it comes: the document's state (failed, redirected with where to, or
// scanned) and error text, and the record's broken mark. report hears each
// change of phase; false stops the run. False when stopped.
bool validateExternalLinks(const std::vector<ExternalLink>& links, ExternalLinkChecker& checker,
                           const std::function<bool(std::size_t index, ScanPhase phase)>& report);

}  // namespace corvell
