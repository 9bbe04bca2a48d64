#include "weblib/WebScanner.h"

#include <cctype>
#include <sstream>
#include <streambuf>

#include "support/IniFile.h"
#include "support/KestrelPaths.h"
#include "support/Trace.h"
#include "weblib/MarkupTokenizer.h"
#include "weblib/MimeTypeRegistry.h"
#include "weblib/WebScanTagVisitor.h"

namespace corvell {
namespace {

constexpr std::string_view kModule = "weblib";
constexpr std::string_view kFile = "webscan";

void trace(std::string_view format, std::initializer_list<TraceArg> args) {
    if (traceEnabled(kModule, kFile, 'l')) traceMessage(kModule, kFile, 'l', format, args);
}

// An input stream over bytes that someone else owns, so content is parsed
// without a copy.
class MemoryBuffer : public std::streambuf {
public:
    explicit MemoryBuffer(std::string_view bytes) {
        char* p = const_cast<char*>(bytes.data());
        setg(p, p, p + bytes.size());
    }
};

}  // namespace

void WebScanParser::parse(const WebDocumentPtr& document, WebScanner& scanner, std::istream& input,
                          std::int64_t length) {
    auto visitor = std::make_shared<WebScanTagVisitor>(document, scanner);
    MarkupTokenizer tokenizer(input, length, document->getURL().toString(), visitor);
    tokenizer.readMarkup();
    if (tokenizer.title()) document->setTitle(*tokenizer.title());
}

WebScanner::WebScanner(std::shared_ptr<MarkupParser> parser, bool keepContent, std::int32_t maxConnectAttempts)
    : m_keepContent(keepContent), m_maxConnectAttempts(maxConnectAttempts) {
    if (traceEnabled(kModule, kFile, 'e')) traceEntry(kModule, kFile, "WebScanner::WebScanner", "");
    m_parsers["text/html"] = parser ? std::move(parser) : std::make_shared<WebScanParser>();
    if (traceEnabled(kModule, kFile, 'e')) traceExit(kModule, kFile);
}

void WebScanner::registerParser(const std::string& mimeType, std::shared_ptr<MarkupParser> parser) {
    m_parsers[mimeType] = std::move(parser);
}

void WebScanner::queueDocument(const std::string& urlText, std::int32_t depth) {
    if (traceEnabled(kModule, kFile, 'e'))
        traceEntry(kModule, kFile, "WebScanner::queueDocument", urlText + "," + std::to_string(depth));
    DepthQueue& q = m_queue[depth];
    if (q.members.insert(urlText).second) q.order.push_back(urlText);
    if (traceEnabled(kModule, kFile, 'e')) traceExit(kModule, kFile);
}

WebDocumentPtr WebScanner::getNextDocument() {
    for (auto it = m_queue.begin(); it != m_queue.end();) {
        DepthQueue& q = it->second;
        if (q.order.empty()) {
            it = m_queue.erase(it);
            continue;
        }
        std::string text = std::move(q.order.front());
        q.order.pop_front();
        q.members.erase(text);
        return findDocument(URL(text));
    }
    return WebDocument::placeholder();
}

void WebScanner::documentAdded(const WebDocumentPtr& document) {
    if (document->getState() == WebDocument::kUnscanned)
        queueDocument(document->getURL().toStringNoRef(), document->getDepth());
}

std::string WebScanner::makeNoProxyPattern(std::string_view bypassList) {
    std::string cleaned;
    for (char c : bypassList) {
        const auto u = static_cast<unsigned char>(c);
        if (c == ':')
            cleaned += ".*";
        else if (std::isalnum(u) || c == '.')
            cleaned += c;
        else
            cleaned += ' ';
    }
    std::istringstream words(cleaned);
    std::string pattern;
    for (std::string w; words >> w;) {
        if (!pattern.empty()) pattern += '|';
        pattern += ".*" + w + ".*";
    }
    return pattern;
}

void WebScanner::settleProxy() {
    // Without a system source, the support library's settings may name a proxy.
    if (m_proxyURL.empty() && m_noProxyPattern.empty()) {
        const IniFile settings(MakeConfigName("kestrel.ini"));
        m_proxyURL = settings.getString("Web Scanner", "Proxy URL", "");
        m_noProxyPattern = settings.getString("Web Scanner", "No proxy pattern", "");
    }
}

std::shared_ptr<WebConnection> WebScanner::connectionFor(const URL& url) {
    return m_connect ? m_connect(url) : url.openConnection();
}

bool WebScanner::scanWeb(ScanStrategy& strategy, bool keepIncomingLinks) {
    const bool tracedEntry = traceEnabled(kModule, kFile, 'e');
    if (tracedEntry) traceEntry(kModule, kFile, "WebScanner::scanWeb", "yourStrategy");
    struct ExitTrace {
        bool on;
        ~ExitTrace() {
            if (on) traceExit(kModule, kFile);
        }
    } exitTrace{tracedEntry};

    settleProxy();
    m_queue.clear();

    const Index snapshot = documents();
    for (const auto& [key, doc] : snapshot) {
        if (doc->getState() != WebDocument::kUnscanned) continue;
        if (!strategy.acceptDocument(doc->getURL(), doc->getDepth())) continue;
        for (const WebLinkPtr& link : doc->getOutgoingLinks()) {
            if (keepIncomingLinks && containsURL(link->getURL()))
                findDocument(link->getURL())->removeIncomingLinks(doc->getURL());
        }
        doc->clearOutgoingLinks();
        if (!keepIncomingLinks) doc->clearIncomingLinks();
        queueDocument(doc->getURL().toStringNoRef(), doc->getDepth());
        trace("Queueing unscanned document: $", {doc->getURL().toString()});
    }

    bool someRead = false;
    bool someFailed = false;
    for (;;) {
        WebDocumentPtr doc = getNextDocument();
        if (!doc->isPresent()) break;
        const URL& url = doc->getURL();
        if (url.isUnsupported()) {
            if (!tellListeners(doc, std::nullopt)) return false;
            continue;
        }
        if (url.isValid()) doc->setMimeType(mimeTypeForURLText(url.toString()));
        if (doc->getState() == WebDocument::kBadURL) {
            trace("Bad URL document $", {url.toString()});
            if (!tellListeners(doc, std::nullopt)) return false;
            continue;
        }
        if (!url.isValid()) {
            m_lastMessage = formatMessage("WebScanner: Document $ is of state $ but has a bad URL",
                                          {url.toString(), doc->getState()});
            continue;
        }
        if (!strategy.acceptDocument(url, doc->getDepth())) {
            trace("Strategy rejected $, moving on...", {url.toString()});
            continue;
        }
        trace("Scanning $", {url.toString()});
        std::shared_ptr<WebConnection> connection = connectionFor(url);
        if (!connection) {
            // No connection serves this protocol: a failed fetch.
            doc->setErrorText("No connection available for this URL");
            doc->setState(WebDocument::kFailed);
            someFailed = true;
            if (!tellListeners(doc, std::nullopt)) return false;
            addDocument(doc);
            continue;
        }
        if (!strategy.reportProgress(*connection, ScanPhase::AboutToConnect, 0)) return false;
        const int result = connection->connect(m_proxyURL, m_noProxyPattern);
        if (result == WebConnection::kConnected) {
            trace("Connected", {});
            if (!strategy.reportProgress(*connection, ScanPhase::Connected, result)) return false;
            doc->setState(WebDocument::kScanned);
            if (strategy.acceptContent(*connection)) {
                doc->setInexactName(connection->inexactName());
                doc->setCaseMismatch(connection->caseMismatch());
                someRead = true;
                bool skipRest = false;
                if (connection->wasRedirected()) {
                    if (!strategy.reportProgress(*connection, ScanPhase::Redirected, result)) return false;
                    const URL target = connection->getURL();
                    trace("Redirected to $", {target.toString()});
                    doc->setState(WebDocument::kRedirected);
                    doc->setRedirectURL(target);
                    if (!tellListeners(doc, std::nullopt)) return false;
                    trace("Adding new document", {});
                    addDocument(doc);
                    if (containsURL(target)) {
                        trace("Redirect URL already appears in collection.", {});
                        skipRest = true;
                    } else {
                        doc->setURL(target);
                        if (!strategy.reportProgress(*connection, ScanPhase::Connected, result)) return false;
                        doc->setState(WebDocument::kScanned);
                    }
                }
                if (!skipRest) {
                    std::string content;
                    auto parser = m_parsers.find(doc->getMimeType());
                    if (parser == m_parsers.end() || !parser->second) {
                        trace("Document is $", {doc->getMimeType()});
                        if (m_keepContent) content = connection->readAll();
                    } else {
                        if (!strategy.reportProgress(*connection, ScanPhase::AboutToParse, result)) return false;
                        trace("Document is type $ and is parsable", {doc->getMimeType()});
                        content = connection->readAll();
                        MemoryBuffer buffer(content);
                        std::istream in(&buffer);
                        parser->second->parse(doc, *this, in, static_cast<std::int64_t>(content.size()));
                    }
                    if (!tellListeners(doc, std::string_view(content))) return false;
                }
            } else {
                trace("Strategy rejected reading of document, moving on...", {});
            }
        } else {
            doc->setErrorText(connection->getErrorText());
            if (connection->isRetryable()) {
                doc->setRetryCount(doc->getRetryCount() + 1);
                doc->setState(WebDocument::kRetrying);
                if (doc->getRetryCount() < m_maxConnectAttempts) {
                    if (!strategy.reportProgress(*connection, ScanPhase::FailedWillRetry, result)) return false;
                    trace("Connect failed, will retry later", {});
                    queueDocument(url.toStringNoRef(), doc->getDepth());
                } else {
                    trace("Connect failed max times ($), giving up", {connection->getErrorText()});
                    trace("Connect failed, max retries reached, giving up.", {});
                    doc->setState(result == WebConnection::kFinal ? WebDocument::kScanned : WebDocument::kFailed);
                    if (!tellListeners(doc, std::nullopt)) return false;
                    if (!strategy.reportProgress(*connection, ScanPhase::FailedForGood, result)) return false;
                    someFailed = true;
                }
            } else {
                if (!strategy.reportProgress(*connection, ScanPhase::FailedForGood, result)) return false;
                trace("Connect failed ($), giving up", {connection->getErrorText()});
                doc->setState(WebDocument::kFailed);
                if (!tellListeners(doc, std::nullopt)) return false;
                someFailed = true;
            }
        }
        addDocument(doc);
    }
    return someRead || !someFailed;
}

}  // namespace corvell
