#pragma once
// Walks a web site: a document collection that also fetches its documents.
// Starting from the unscanned documents it fetches each through a
// connection, hands HTML to the markup parser (whose link extractor adds new
// documents and queues them) and goes on until the queue is empty. The queue
// is ordered by depth: breadth first, and in queue order within a depth. A
// strategy decides what is fetched and read, gets progress at every step and
// can stop the scan; listeners hear about every finished document.
//
// A scan runs entirely on the calling thread; the collection takes no locks.
#include <cstdint>
#include <deque>
#include <functional>
#include <istream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "weblib/FileConnection.h"
#include "weblib/RAMCacheWebDocumentCollection.h"
#include "weblib/ResolvedLinks.h"
#include "weblib/ScanStrategy.h"

namespace corvell {

class WebScanner;

// Reads one document's content for links.
class MarkupParser {
public:
    virtual ~MarkupParser() = default;
    virtual void parse(const WebDocumentPtr& document, WebScanner& scanner, std::istream& input,
                       std::int64_t length) = 0;
};

// The HTML parser: the markup tokenizer with the link extractor as visitor;
// sets the document's title. A base URL holds for one parse only.
class WebScanParser : public MarkupParser {
public:
    void parse(const WebDocumentPtr& document, WebScanner& scanner, std::istream& input, std::int64_t length) override;
};

// The style sheet parser: the url() and @import links of a style sheet.
class CssScanParser : public MarkupParser {
public:
    void parse(const WebDocumentPtr& document, WebScanner& scanner, std::istream& input, std::int64_t length) override;
};

class WebScanner : public RAMCacheWebDocumentCollection {
public:
    using ConnectionFactory = std::function<std::shared_ptr<WebConnection>(const URL&)>;

    // With no parser, a WebScanParser is registered for "text/html". Style
    // sheets are read for links by a CssScanParser.
    explicit WebScanner(std::shared_ptr<MarkupParser> parser = nullptr, bool keepContent = false,
                        std::int32_t maxConnectAttempts = 3);

    // Appends urlText to the queue of that depth unless it is already there.
    void queueDocument(std::string urlText, std::int32_t depth);
    // The first document of the lowest non-empty depth, taken off the
    // queue; the placeholder (present = false) when the queue is empty. A
    // queued address that is no longer in the collection is logged and
    // skipped, so only an empty queue ends a scan.
    WebDocumentPtr getNextDocument();

    // The URL that a link's text (character references already decoded)
    // reaches from context, as a browser opens it. For a "file" URL the
    // query is not part of the address, dot segments are collapsed, and a
    // folder stands for its index file (ref kept); a folder without one
    // stays a folder. Other URLs as parsed. When known is given, it gets the
    // collection's document for the URL, or null.
    URL resolveLink(const URL& context, std::string_view text, WebDocumentPtr* known = nullptr);
    // The URL a reference reaches from context as parsed, with a
    // root-relative reference ("/x.html", "/posts/") taken from the web root
    // when context is a "file" URL and a web root is set. Nothing else of
    // resolveLink (no folder index, no query cut).
    URL rootedURL(const URL& context, std::string_view text) const;

    // The folder that root-relative links of local pages start from, as the
    // file URL of that folder ending in "/"; empty (the default) leaves them
    // to name the file system's root.
    void setWebRoot(std::string folderURL) { m_webRoot = std::move(folderURL); }
    const std::string& webRoot() const { return m_webRoot; }

    // The link texts resolved so far in this scan, for the parsers; emptied
    // whenever a document leaves the index, so each target it holds is
    // alive.
    ResolvedLinks& resolvedLinks();
    // Whether the next resolvedLinks() keeps the entries it holds now.
    bool resolvedLinksKept() const { return indexDrops() == m_resolvedDrops; }

    // Records that referrer links to target. While a scan runs with no
    // trace to write and no listener, the incoming link waits and is added
    // with the others in one pass, target by target, when the scan ends or
    // before anything reads or changes incoming lists; otherwise at once.
    // Either way each target's list comes out the same.
    void addIncomingLink(WebDocument& target, const WebDocumentPtr& referrer);

    // True when the scan ran to its end and either some document was read
    // or no fetch failed for good; false when it was stopped.
    bool scanWeb(ScanStrategy& strategy, bool keepIncomingLinks);
    // After some documents were read again: gives every document reached
    // from home the depth and the incoming links, in their order, that a
    // first scan of the same documents from home would give, walking the
    // links the documents hold (nothing is fetched). Documents not reached
    // keep no incoming links.
    void settleAsFirstScan(const URL& home);
    // The documents of the last scan whose content could not be read to the
    // length announced when connecting (a read error, a file cut meanwhile):
    // mapped only as far as they were read.
    const std::vector<std::string>& documentsCutShort() const { return m_cutShort; }

    void registerParser(const std::string& mimeType, std::shared_ptr<MarkupParser> parser);

    void setProxyURL(std::string url) { m_proxyURL = std::move(url); }
    void setNoProxyPattern(std::string pattern) { m_noProxyPattern = std::move(pattern); }
    const std::string& getProxyURL() const { return m_proxyURL; }
    const std::string& getNoProxyPattern() const { return m_noProxyPattern; }
    // The message of the last problem the scanner noticed.
    const std::string& getLastMessage() const { return m_lastMessage; }

    // Opens the connection for a URL; by default URL::openConnection.
    void setConnectionFactory(ConnectionFactory factory) { m_connect = std::move(factory); }

    // A bypass list ("localhost;*.example.com") as a host pattern:
    // ".*localhost.*|.*.example.com.*".
    static std::string makeNoProxyPattern(std::string_view bypassList);

protected:
    void documentAdded(const WebDocumentPtr& document) override;
    void beforeIndexDrop() override { addWaitingIncoming(); }

private:
    void settleProxy();

    // The steps of a scan. Each answers false when the strategy or a
    // listener stopped the scan.
    struct ScanTally {
        bool someRead = false;
        bool someFailed = false;
    };
    // Queues the unscanned documents the strategy accepts, their old links
    // forgotten.
    void queueUnscanned(ScanStrategy& strategy, bool keepIncomingLinks);
    // Takes one document from the queue through connecting and reading.
    bool scanDocument(WebDocumentPtr doc, ScanStrategy& strategy, ScanTally& tally);
    // A document whose connection opened; doc becomes the redirect's
    // target when the answer came from elsewhere.
    bool readConnected(WebDocumentPtr& doc, WebConnection& connection, ScanStrategy& strategy, int result,
                       ScanTally& tally);
    // The answer came from target: doc stays as a redirect, and doc becomes
    // target's document, new (to be read) or already known (known set).
    bool followRedirect(WebDocumentPtr& doc, WebConnection& connection, ScanStrategy& strategy, int result,
                        const URL& target, bool& known);
    // Reads the content and hands it to the parser for its type.
    bool readAndParse(const WebDocumentPtr& doc, WebConnection& connection, ScanStrategy& strategy, int result);
    // A connection that failed: retried later, or failed for good.
    bool recordFailure(const WebDocumentPtr& doc, WebConnection& connection, ScanStrategy& strategy, int result,
                       ScanTally& tally);
    // Empties what a scan caches about folders and files on disk.
    void forgetDisk();
    // Adds the incoming links that wait, in the order they were found.
    void addWaitingIncoming();
    std::shared_ptr<WebConnection> connectionFor(const URL& url);

    struct DepthQueue {
        std::deque<std::string> order;
        // Views of the texts in order (a deque keeps its elements in place).
        std::unordered_set<std::string_view> members;
    };

    // Replaces a file URL naming a folder by its index file's URL, and one
    // that goes round a symbolic link loop by the direct path.
    void localTarget(URL& url, WebDocumentPtr* known);
    // Whether the local path of a target names a folder.
    bool namesFolder(const std::string& local);
    // Sets target to the URL text of the file a target (whose local path is
    // local) names; false when that is the target as written.
    bool fileTargetOf(const URL& url, const std::string& local, std::string& target);
    // The reference a root-relative link makes from the web root (leading
    // "/" and any "../" above the root taken off); none for other links.
    std::optional<std::string_view> rootRelativeRest(const URL& context, std::string_view text) const;
    // Takes the turns of symbolic link loops out of the URL text of a local
    // file (whose path is file); false when there are none.
    bool withoutLoops(std::string& urlText, const std::string& file);
    static bool shortenURLPath(std::string& urlText, size_t segmentCount, const std::vector<size_t>& kept);
    // The real path of a local path, empty when it cannot be resolved.
    const std::string& realPathOf(const std::string& path);

    std::map<std::int32_t, DepthQueue> m_queue;
    // Local path of a target -> the URL text of the file it names (a
    // folder's index file, a path without loop turns), empty for a folder
    // form ("sub/") that stays as written; a file named as written is not
    // kept. Emptied at each scan, like the loop depths.
    std::unordered_map<std::string, std::string> m_folderTargets;
    std::unordered_map<std::string, std::string> m_realPaths;
    // Folder -> the indices of its path segments left once loop turns are
    // taken out; none when it lies on no loop.
    std::unordered_map<std::string, std::optional<std::vector<size_t>>> m_loopFreeFolders;
    // Folder listings for the name checks of file connections; emptied at
    // each scan.
    DirectoryListings m_listings;
    ResolvedLinks m_resolved;
    // Incoming links waiting to be added: their targets, in the order
    // found, and each referrer with the position of its first target.
    // Targets are alive, since a document leaving the index first has the
    // waiting links added.
    struct WaitingReferrer {
        WebLinkPtr record;
        std::uint32_t hash;
        std::size_t first;
    };
    std::vector<WebDocument*> m_waiting;
    std::vector<WaitingReferrer> m_waitingReferrers;
    bool m_incomingWaits = false;       // while a scan runs
    std::uint64_t m_resolvedDrops = 0;  // indexDrops() when m_resolved was checked
    std::map<std::string, std::shared_ptr<MarkupParser>> m_parsers;
    bool m_keepContent;
    std::string m_content;  // the page being read; one buffer for every page of a scan
    std::vector<std::string> m_cutShort;
    std::int32_t m_maxConnectAttempts;
    std::string m_proxyURL;
    std::string m_noProxyPattern;
    std::string m_webRoot;
    std::string m_lastMessage;
    ConnectionFactory m_connect;
};

}  // namespace corvell
