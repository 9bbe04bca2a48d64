#include "weblib/WebScanner.h"

#include <dirent.h>
#include <sys/stat.h>
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <new>
#include <sstream>
#include <streambuf>
#include <utility>

#include "support/IniFile.h"
#include "support/KestrelPaths.h"
#include "support/PointerSet.h"
#include "support/Trace.h"
#include "weblib/FileConnection.h"
#include "weblib/LinkForms.h"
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
        // setg takes char*, hence the cast; the buffer is used for reading and the bytes are not
        // written. It holds pointers alone, so the bytes must outlive the stream and keep their
        // place while it is in use.
        char* p = const_cast<char*>(bytes.data());
        setg(p, p, p + bytes.size());
    }
};

// "a/./b/../c" as "a/c"; a path ending in "." or ".." ends with "/". The
// leading slashes of a file URL's path ("///home/...") stay; ".." stops at
// the root.
std::string collapseDotSegments(std::string_view path) {
    size_t lead = 0;
    while (lead < path.size() && path[lead] == '/') ++lead;
    // The parts act as a stack: a name is pushed, ".." pops one, and "." and empty parts are
    // dropped. "///home/a/../b/." has 3 leading slashes and pushes home and a, pops a, pushes b
    // and skips ".", which gives "///home/b/".
    std::vector<std::string_view> parts;
    for (size_t start = lead; start < path.size();) {
        size_t slash = path.find('/', start);
        if (slash == std::string_view::npos) slash = path.size();
        const std::string_view part = path.substr(start, slash - start);
        if (part == "..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        start = slash + 1;
    }
    // Without any "/" rfind gives npos, and npos + 1 is 0, so the whole path is the last part.
    const std::string_view last = path.substr(path.rfind('/') + 1);
    std::string out(path.substr(0, lead));
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) out += '/';
        out += parts[i];
    }
    // A path that named a folder must still look like one afterwards. When no parts are left, the
    // leading slashes already end the result and another would change it.
    if (!parts.empty() && (last.empty() || last == "." || last == "..")) out += '/';
    return out;
}

// Looks for "/." followed by the end or "/", or by one more "." and then the end or "/". Names
// such as "/.hidden" and "/..." do not count, so they do not cause a needless rewrite. A dot
// segment at the very start, with no slash before it, is not found.
bool hasDotSegment(std::string_view path) {
    for (size_t at = path.find("/."); at != std::string_view::npos; at = path.find("/.", at + 1)) {
        const size_t next = at + 2;
        if (next == path.size() || path[next] == '/') return true;
        if (path[next] == '.' && (next + 1 == path.size() || path[next + 1] == '/')) return true;
    }
    return false;
}

// The text without its query: "p.html?a=1#f" gives "p.html#f".
std::string withoutQuery(std::string_view text) {
    const size_t hash = text.find('#');
    const size_t question = text.find('?');
    // A "?" behind the "#" belongs to the fragment and stays. With no "#", hash is npos, the
    // largest value, so the comparison is false for every real "?".
    if (question == std::string_view::npos || question > hash) return std::string(text);
    std::string out(text.substr(0, question));
    if (hash != std::string_view::npos) out += text.substr(hash);
    return out;
}

}  // namespace

void WebScanParser::parse(const WebDocumentPtr& document, WebScanner& scanner, std::istream& input,
                          std::int64_t length) {
    TraceScope trace(kModule, "webscanp", "WebScanParser::parse", [&] { return document->getURL().toString(); });
    document->setBaseURL(URL());
    auto visitor = std::make_shared<WebScanTagVisitor>(document, scanner);
    MarkupTokenizer tokenizer(input, length, document->getURL().toString(), visitor);
    tokenizer.readMarkup();
    visitor->finish();
    // Kept as a person reads it: every view, the summary and the reports show
    // the title, and none of them wants the page's character references.
    if (tokenizer.title()) document->setTitle(readableText(*tokenizer.title()));
}

void CssScanParser::parse(const WebDocumentPtr& document, WebScanner& scanner, std::istream& input,
                          std::int64_t length) {
    TraceScope trace(kModule, "webscanp", "CssScanParser::parse", [&] { return document->getURL().toString(); });
    // A negative length counts as 0. The text is then cut to what was really read, so a stream
    // shorter than length leaves no zero bytes for the link search.
    std::string css(static_cast<size_t>(std::max<std::int64_t>(length, 0)), '\0');
    input.read(css.data(), static_cast<std::streamsize>(css.size()));
    css.resize(static_cast<size_t>(input.gcount()));
    document->setBaseURL(URL());
    WebScanTagVisitor visitor(document, scanner);
    visitor.addCssLinks(css);
    visitor.finish();
}

WebScanner::WebScanner(std::shared_ptr<MarkupParser> parser, bool keepContent, std::int32_t maxConnectAttempts)
    : m_keepContent(keepContent), m_maxConnectAttempts(maxConnectAttempts) {
    if (traceEnabled(kModule, kFile, 'e')) traceEntry(kModule, kFile, "WebScanner::WebScanner", "");
    // A null parser selects the built-in one. The keys are compared with the document's MIME type
    // as it stands; both style sheet types share one parser object.
    m_parsers["text/html"] = parser ? std::move(parser) : std::make_shared<WebScanParser>();
    auto css = std::make_shared<CssScanParser>();
    m_parsers["application/css"] = css;
    m_parsers["text/css"] = css;
    if (traceEnabled(kModule, kFile, 'e')) traceExit(kModule, kFile);
}

// Replaces the parser of the type if there was one. A null parser is allowed: readAndParse then
// treats documents of that type as not parsable.
void WebScanner::registerParser(const std::string& mimeType, std::shared_ptr<MarkupParser> parser) {
    TraceScope trace(kModule, kFile, "WebScanner::registerParser", [&] { return mimeType; });
    m_parsers[mimeType] = std::move(parser);
}

void WebScanner::queueDocument(std::string urlText, std::int32_t depth) {
    if (traceEnabled(kModule, kFile, 'e'))
        traceEntry(kModule, kFile, "WebScanner::queueDocument", urlText + "," + std::to_string(depth));
    // Each depth has its own queue and its own set of members, so a duplicate is dropped within
    // one depth, while the same address at another depth is queued again.
    DepthQueue& q = m_queue[depth];
    // Most addresses are new: queue the text, then take it back out when
    // it was there already (one look-up instead of two).
    q.order.push_back(std::move(urlText));
    if (!q.members.insert(std::string_view(q.order.back())).second) q.order.pop_back();
    if (traceEnabled(kModule, kFile, 'e')) traceExit(kModule, kFile);
}

WebDocumentPtr WebScanner::getNextDocument() {
    TraceScope trace(kModule, kFile, "WebScanner::getNextDocument", [] { return std::string(); });
    // Each call starts again at the first depth, since documents found or retried since the last
    // call may have joined any depth. Emptied depths are removed on the way. When nothing is left,
    // the placeholder is returned, and scanWeb ends on it because it is not present.
    for (auto it = m_queue.begin(); it != m_queue.end();) {
        DepthQueue& q = it->second;
        if (q.order.empty()) {
            it = m_queue.erase(it);
            continue;
        }
        // The set was given a view of the queued string, so the member is erased while that string
        // is still whole; after the move the view would show other text.
        q.members.erase(std::string_view(q.order.front()));
        std::string text = std::move(q.order.front());
        q.order.pop_front();
        // The queue holds index keys: look the key up as it is, since a key
        // need not parse back to itself.
        const WebDocumentPtr* found = lookupKey(text);
        if (found && *found && (*found)->isPresent()) return *found;
        LogMsg("WebScanner: queued document $ is no longer in the collection, skipped", text);
    }
    return WebDocument::placeholder();
}

std::optional<std::string_view> WebScanner::rootRelativeRest(const URL& context, std::string_view text) const {
    if (m_webRoot.empty() || context.getProtocol() != "file") return std::nullopt;
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string_view::npos || text[first] != '/') return std::nullopt;
    if (first + 1 < text.size() && (text[first + 1] == '/' || text[first + 1] == '\\')) return std::nullopt;
    std::string_view rest = text.substr(first + 1);
    // Nothing lies above the root: "/../x" is "/x", as a browser has it.
    while (rest.starts_with("../") || rest == "..") rest.remove_prefix(rest.size() < 3 ? rest.size() : 3);
    return rest;
}

URL WebScanner::rootedURL(const URL& context, std::string_view text) const {
    if (const auto rest = rootRelativeRest(context, text))
        return rest->empty() ? URL(m_webRoot) : URL(URL(m_webRoot), *rest);
    return URL(context, text);
}

URL WebScanner::resolveLink(const URL& context, std::string_view text, WebDocumentPtr* known) {
    TraceScope trace(kModule, kFile, "WebScanner::resolveLink",
                     [&] { return context.toString() + "," + std::string(text); });
    // "#" alone names the page itself, as "#top" does.
    size_t first = text.find_first_not_of(' ');
    const bool onlyHash = first != std::string_view::npos && text[first] == '#' && text.find_last_not_of(' ') == first;
    // A root-relative link starts from the web root: the rest of the work is
    // that of a relative link from the root folder.
    URL rootContext;
    const auto rest = rootRelativeRest(context, text);
    if (rest) {
        rootContext = URL(m_webRoot);
        text = *rest;
        first = text.find_first_not_of(' ');
    }
    const URL& from = rest ? rootContext : context;
    URL url = onlyHash ? URL(context.toStringNoRef()) : (rest && text.empty() ? rootContext : URL(from, text));
    if (!url.isValid() || url.isUnsupported() || url.getProtocol() != "file") {
        if (known && url.isValid()) *known = lookup(url);
        return url;
    }
    // A file has no query: the page a browser opens is the file itself.
    if (text.find('?') != std::string_view::npos) {
        const std::string plain = withoutQuery(text);
        // "?page=2" alone names the document itself.
        if (plain.find_first_not_of(' ') != std::string::npos) url = URL(from, plain);
        else url = rest ? rootContext : URL(context.toStringNoRef());
        if (!url.isValid() || url.getProtocol() != "file") return url;
    }
    // The parser takes leading "./" and "../" itself; what it leaves comes
    // from "." and ".." later in the text.
    if (((first != std::string_view::npos && text[first] == '.') || text.find("/.") != std::string_view::npos) &&
        hasDotSegment(url.getPath())) {
        std::string spec = "file:" + collapseDotSegments(url.getPath());
        if (!url.getRef().empty()) {
            spec += '#';
            spec += url.getRef();
        }
        URL collapsed(spec);
        if (collapsed.isValid()) url = std::move(collapsed);
    }
    localTarget(url, known);
    return url;
}

bool WebScanner::namesFolder(const std::string& local) {
    // Most targets are files, many missing: the folder's listing says
    // whether the name is there at all before the system is asked.
    // The listing also tells a plain file (or a folder) without asking.
    struct stat st {};
    const size_t slash = local.rfind('/');
    DirectoryListings::Found found{true, false, DT_UNKNOWN};
    if (local.front() == '/' && local.back() != '/')
        found = m_listings.find(slash == 0 ? std::string_view("/") : std::string_view(local).substr(0, slash),
                                std::string_view(local).substr(slash + 1));
    return found.exact && found.type != DT_REG &&
           (found.type == DT_DIR || (::stat(local.c_str(), &st) == 0 && S_ISDIR(st.st_mode)));
}

bool WebScanner::fileTargetOf(const URL& url, const std::string& local, std::string& target) {
    // The URL of the file the target names: a folder's index file, and
    // a path that went round a symbolic link loop taken the short way.
    target = url.toStringNoRef();
    std::string file = local;
    bool changed = false;
    if (namesFolder(local)) {
        file = folderIndexFile(local);
        if (!file.empty()) {
            if (target.back() != '/') target += '/';
            target = URL(URL(target), file.substr(file.rfind('/') + 1)).toStringNoRef();
            changed = true;
        }
    }
    if (!file.empty() && withoutLoops(target, file)) changed = true;
    return changed;
}

void WebScanner::localTarget(URL& url, WebDocumentPtr* known) {
    const std::string_view path = url.getPath();
    const bool folderForm = !path.empty() && path.back() == '/';
    if (!folderForm) {
        if (WebDocumentPtr doc = lookup(url)) {  // a known document is no folder
            if (known) *known = std::move(doc);
            return;
        }
    }
    const std::string local = urlToLocalPath(url);
    if (local.empty() || local.find('\0') != std::string::npos) return;
    auto it = m_folderTargets.find(local);
    if (it == m_folderTargets.end()) {
        std::string target;
        const bool changed = fileTargetOf(url, local, target);
        // A file named as written is not kept: the document made for it
        // answers the next link to it.
        if (!changed && !folderForm) return;
        it = m_folderTargets.emplace(local, changed ? std::move(target) : std::string()).first;
    }
    if (it->second.empty()) {
        if (known && folderForm) *known = lookup(url);
        return;
    }
    const std::string ref(url.getRef());
    url = URL(it->second);
    url.setRef(ref);
    if (known) *known = lookup(url);
}

namespace {

// The views point into path, whose text must outlive the result. Empty segments vanish, so
// "/a//b/" gives a and b; callers that compare counts rely on both paths being split this way.
std::vector<std::string_view> segmentsOf(std::string_view path) {
    std::vector<std::string_view> out;
    size_t start = 0;
    while (start <= path.size()) {
        size_t slash = path.find('/', start);
        if (slash == std::string_view::npos) slash = path.size();
        if (slash > start) out.push_back(path.substr(start, slash - start));
        start = slash + 1;
    }
    return out;
}

}  // namespace

// Returns the path with its symbolic links resolved, or an empty string when that fails; either
// answer is remembered until forgetDisk. withoutLoops keeps pointers to the returned strings over
// further calls, so the table must leave its strings in place as it grows.
const std::string& WebScanner::realPathOf(const std::string& path) {
    auto [it, added] = m_realPaths.try_emplace(path);
    if (added) {
        // A folder that is no symbolic link lies where its parent really
        // is: one question to the system instead of one per folder above.
        const size_t slash = path.rfind('/');
        const std::string_view name = std::string_view(path).substr(slash == std::string::npos ? 0 : slash + 1);
        struct stat st {};
        // "." and ".." are excluded because their parent's path plus their name is not where they
        // lie. If "/home/u" really is "/mnt/u" and "/home/u/docs" is no link, the answer is
        // "/mnt/u/docs" after one lstat. Links, top-level names and failures go to realpath below.
        if (slash != std::string::npos && slash > 0 && name != "." && name != ".." && !name.empty() &&
            ::lstat(path.c_str(), &st) == 0 && !S_ISLNK(st.st_mode)) {
            const std::string& parent = realPathOf(path.substr(0, slash));
            if (!parent.empty()) {
                it = m_realPaths.find(path);  // the table may have grown
                it->second = parent == "/" ? "/" + std::string(name) : parent + "/" + std::string(name);
                return it->second;
            }
        }
        // The call for the parent may have added entries and made the old iterator invalid, even
        // when its answer was empty.
        it = m_realPaths.find(path);
        if (char* resolved = ::realpath(path.c_str(), nullptr)) {
            it->second = resolved;
            std::free(resolved);
        }
    }
    return it->second;
}

// Changes urlText and returns true when the folders of file contain a loop that can be cut out;
// otherwise urlText is left alone. The outcome depends on the folders and not on the file name, so
// it is kept per folder: no value means no loop, else the indexes of the segments to keep.
bool WebScanner::withoutLoops(std::string& urlText, const std::string& file) {
    // Walk the folders of the file's path; a folder that is the same as one
    // of the folders before it (or the root) is a turn of a symbolic link
    // loop, and the walk goes back to that folder.
    const std::vector<std::string_view> local = segmentsOf(file);
    if (local.size() < 2) return false;
    const size_t lastSlash = file.rfind('/');
    auto [known, added] = m_loopFreeFolders.try_emplace(file.substr(0, lastSlash));
    if (!added) {
        if (!known->second) return false;
        return shortenURLPath(urlText, local.size(), *known->second);
    }
    // Say "/a/b/loop/c/p.html" has loop linking to "/a". After a and b, kept is {0, 1}; loop is
    // really "/a", so back is 1 and kept shrinks to {0}. Then c is tried as "/a/c" and added,
    // giving {0, 3}, and the file becomes "/a/c/p.html".
    std::vector<size_t> kept;
    std::vector<const std::string*> keptReal;
    std::string prefix;
    bool looped = false;
    for (size_t i = 0; i + 1 < local.size(); ++i) {
        const std::string candidate = prefix + "/" + std::string(local[i]);
        const std::string& real = realPathOf(candidate);
        size_t back = std::string::npos;
        // back is the number of folders to keep: 0 for the root, j + 1 to include the folder that
        // was met again. A folder without a real path is never a match and is kept like any other.
        if (real == "/") {
            back = 0;
        } else if (!real.empty()) {
            for (size_t j = 0; j < keptReal.size(); ++j)
                if (*keptReal[j] == real) back = j + 1;
        }
        if (back == std::string::npos) {
            kept.push_back(i);
            keptReal.push_back(&real);
            prefix = candidate;
            continue;
        }
        looped = true;
        kept.resize(back);
        keptReal.resize(back);
        // The prefix is built anew from the kept folders so that the next candidate is looked up
        // on the short path, not inside the loop.
        prefix.clear();
        for (size_t k : kept) prefix += "/" + std::string(local[k]);
    }
    if (!looped) return false;
    known->second = kept;
    return shortenURLPath(urlText, local.size(), kept);
}

bool WebScanner::shortenURLPath(std::string& urlText, size_t segmentCount, const std::vector<size_t>& kept) {
    // The URL's path has the same segments as the local path (escaping
    // never adds a "/"); keep the folders that remain and the file name.
    const size_t pathStart = urlText.find(":///");
    if (pathStart == std::string::npos) return false;
    const std::vector<std::string_view> segments = segmentsOf(std::string_view(urlText).substr(pathStart + 4));
    if (segments.size() != segmentCount) return false;
    std::string shorter = urlText.substr(0, pathStart + 3);
    for (size_t k : kept) shorter += "/" + std::string(segments[k]);
    shorter += "/" + std::string(segments.back());
    urlText = std::move(shorter);
    return true;
}

// Called at the start of a scan, so that it sees the disk as it is now, and again at its end. The
// resolved link texts go too, since their targets were worked out from these disk answers.
void WebScanner::forgetDisk() {
    // swap, not clear: the tables give their memory back.
    decltype(m_folderTargets)().swap(m_folderTargets);
    decltype(m_realPaths)().swap(m_realPaths);
    decltype(m_loopFreeFolders)().swap(m_loopFreeFolders);
    m_listings.clear();
    m_resolved.clear();
    std::string().swap(m_content);
}

ResolvedLinks& WebScanner::resolvedLinks() {
    // The table's entries point at target documents without owning them. When the drop count of
    // the index has changed, such a document may be gone, so the targets are forgotten before
    // anyone can follow them. Code should reach the table through this method for that reason.
    if (indexDrops() != m_resolvedDrops) {
        m_resolved.forgetTargets();
        m_resolvedDrops = indexDrops();
    }
    return m_resolved;
}

void WebScanner::addIncomingLink(WebDocument& target, const WebDocumentPtr& referrer) {
    // Outside a scan, with a trace being written or with listeners present, the link is added at
    // once. Links already waiting go first, which keeps the order in which they were found.
    if (!m_incomingWaits || traceOutputsOn() || !listeners().empty()) {
        addWaitingIncoming();
        target.addIncomingLink(referrer);
        return;
    }
    const WebLinkPtr& record = referrer->referrerLink();
    // One entry covers a run of links from the same page, and first is the index where its run
    // starts. Three links from A and then two from B give A at 0 and B at 3, with five waiting
    // targets. The targets are plain pointers and must live until the links are added.
    if (m_waitingReferrers.empty() || m_waitingReferrers.back().record != record)
        m_waitingReferrers.push_back({record, referrer->referrerHash(), m_waiting.size()});
    m_waiting.push_back(&target);
}

void WebScanner::addWaitingIncoming() {
    if (m_waiting.empty()) return;
    const std::size_t referrerCount = m_waitingReferrers.size();
    // Referrers with equal URLs count as one, as an incoming list keeps one
    // link per URL.
    std::vector<std::uint32_t> same(referrerCount);
    {
        // same[r] becomes the index of the first referrer with an equal URL, or r itself. The hash
        // narrows the search and the URLs decide, so two different pages with one hash stay apart.
        // Only first occurrences enter the table.
        std::unordered_multimap<std::uint32_t, std::uint32_t> byHash;
        byHash.reserve(referrerCount);
        for (std::uint32_t r = 0; r < referrerCount; ++r) {
            same[r] = r;
            const auto [from, to] = byHash.equal_range(m_waitingReferrers[r].hash);
            for (auto it = from; it != to; ++it) {
                if (m_waitingReferrers[it->second].record->getURL() == m_waitingReferrers[r].record->getURL()) {
                    same[r] = it->second;
                    break;
                }
            }
            if (same[r] == r) byHash.emplace(m_waitingReferrers[r].hash, r);
        }
    }
    // Group the links by target, each group in the order found.
    const std::size_t waitingCount = m_waiting.size();
    std::vector<WebDocument*> targets;
    std::vector<std::uint32_t> groupOf(waitingCount);
    std::vector<std::uint32_t> starts;
    {
        PointerNumbering numbering;
        for (std::size_t i = 0; i < waitingCount; ++i) {
            const std::uint32_t group = numbering.numberOf(m_waiting[i]);
            // Numbers are given out in the order pointers are first seen, so a number equal to the
            // count of targets so far means a new one. starts holds the size of each group for
            // now.
            if (group == targets.size()) {
                targets.push_back(m_waiting[i]);
                starts.push_back(0);
            }
            groupOf[i] = group;
            ++starts[group];
        }
    }
    decltype(m_waiting)().swap(m_waiting);
    std::uint32_t next = 0;
    // Turns the group sizes into start positions: 3, 2, 4 becomes 0, 3, 5, and next ends at 9.
    // That total is appended, so group g runs from starts[g] to starts[g + 1], the last one
    // included.
    for (std::uint32_t& start : starts) next += std::exchange(start, next);
    starts.push_back(next);
    std::vector<std::uint32_t> grouped(waitingCount);
    {
        // Each group has a write position that begins at its start and moves on with every link.
        // Walking the links in the order found therefore keeps that order inside each group.
        std::vector<std::uint32_t> ends(starts.begin(), starts.end() - 1);
        for (std::uint32_t r = 0; r < referrerCount; ++r) {
            const std::size_t to = r + 1 < referrerCount ? m_waitingReferrers[r + 1].first : waitingCount;
            for (std::size_t i = m_waitingReferrers[r].first; i < to; ++i) grouped[ends[groupOf[i]]++] = same[r];
        }
    }
    decltype(groupOf)().swap(groupOf);
    // A target with no incoming links yet takes its list whole; one that
    // has some checks each link against them.
    std::vector<std::uint32_t> lastGroup(referrerCount, UINT32_MAX);
    for (std::uint32_t group = 0; group < targets.size(); ++group) {
        WebDocument& target = *targets[group];
        const auto from = grouped.begin() + starts[group];
        const auto to = grouped.begin() + starts[group + 1];
        if (!target.getIncomingLinks().empty()) {
            for (auto it = from; it != to; ++it)
                target.addIncomingRecordOnce(m_waitingReferrers[*it].record, m_waitingReferrers[*it].hash);
            continue;
        }
        WebDocument::Links links;
        links.reserve(static_cast<std::size_t>(to - from));
        for (auto it = from; it != to; ++it) {
            if (lastGroup[*it] == group) continue;
            lastGroup[*it] = group;
            links.push_back(m_waitingReferrers[*it].record);
        }
        target.setIncomingLinks(std::move(links));
    }
    decltype(m_waitingReferrers)().swap(m_waitingReferrers);
}

void WebScanner::documentAdded(const WebDocumentPtr& document) {
    // Documents in other states, such as those filed after their fetch, must not be queued again.
    // A retry is queued by recordFailure itself.
    if (document->getState() == WebDocument::State::Unscanned)
        queueDocument(document->getURL().toStringNoRef(), document->getDepth());
}

std::string WebScanner::makeNoProxyPattern(std::string_view bypassList) {
    TraceScope trace(kModule, kFile, "WebScanner::makeNoProxyPattern", [&] { return std::string(bypassList); });
    // Makes one alternative per host. "*.corp;localhost:8080" is first cleaned to " .corp
    // localhost.*8080" and then becomes ".*.corp.*|.*localhost.*8080.*". An empty list gives an
    // empty pattern.
    std::string cleaned;
    for (char c : bypassList) {
        // isalnum is undefined for negative values, which a plain char can have for bytes above
        // 127.
        const auto u = static_cast<unsigned char>(c);
        if (c == ':') cleaned += ".*";
        else if (std::isalnum(u) || c == '.') cleaned += c;
        else cleaned += ' ';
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
        // One value set beforehand is enough to keep the settings out, so a proxy from one source
        // is never mixed with a pattern from the other.
        const IniFile settings(MakeConfigName("kestrel.ini"));
        m_proxyURL = settings.getString("Web Scanner", "Proxy URL", "");
        m_noProxyPattern = settings.getString("Web Scanner", "No proxy pattern", "");
    }
}

std::shared_ptr<WebConnection> WebScanner::connectionFor(const URL& url) {
    // A connect function, when set, replaces the URL's own choice. The result may be null, which
    // the cast passes on and scanDocument records as a failure. File connections get the scanner's
    // listings, so folders read for resolving links need not be read again.
    std::shared_ptr<WebConnection> connection = m_connect ? m_connect(url) : url.openConnection();
    if (auto* file = dynamic_cast<FileConnection*>(connection.get())) file->setDirectoryListings(&m_listings);
    return connection;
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
    m_cutShort.clear();
    forgetDisk();
    // Incoming links found meanwhile are added when the scan ends, however
    // it ends.
    struct AddWaiting {
        WebScanner& scanner;
        ~AddWaiting() {
            scanner.m_incomingWaits = false;
            try {
                scanner.addWaitingIncoming();
            } catch (const std::bad_alloc&) {
                // Leaving on a failure already: what waits is dropped.
                scanner.m_waiting = {};
                scanner.m_waitingReferrers = {};
            }
        }
    } addWaiting{*this};
    // What the scan learnt of the disk goes with it, before the waiting
    // links are added.
    struct ForgetDisk {
        WebScanner& scanner;
        ~ForgetDisk() { scanner.forgetDisk(); }
    } forgetDisk{*this};

    queueUnscanned(strategy, keepIncomingLinks);
    m_incomingWaits = true;
    ScanTally tally;
    for (;;) {
        WebDocumentPtr doc = getNextDocument();
        if (!doc->isPresent()) break;
        if (!scanDocument(doc, strategy, tally)) return false;
    }
    return tally.someRead || !tally.someFailed;
}

void WebScanner::settleAsFirstScan(const URL& home) {
    TraceScope trace(kModule, kFile, "WebScanner::settleAsFirstScan", [&] { return home.toString(); });
    addWaitingIncoming();
    const WebDocumentPtr first = lookup(home);
    if (!first) return;
    const Listing all = documents();
    for (const auto& [key, doc] : all) doc->clearIncomingLinks();
    // The order of a scan: by depth, and at each depth in the order found;
    // a redirected document's target is read in its place when the scan
    // meets it first there.
    PointerSet seen(all.size());
    std::deque<WebDocumentPtr> queue;
    std::string key;
    const auto readLinks = [&](const WebDocumentPtr& doc) {
        for (const WebLinkPtr& link : doc->getOutgoingLinks()) {
            if (!link->getURL().isValid()) continue;
            key.clear();
            link->getURL().appendTextNoRef(key);
            const WebDocumentPtr* target = lookupKey(key);
            if (!target || !*target) continue;
            if (seen.insert(target->get())) {
                // A document takes the address of the link it was found by
                // first (the same key; the written text may differ).
                (*target)->setURL(link->getURL());
                (*target)->setDepth(doc->getDepth() + 1);
                queue.push_back(*target);
            }
            (*target)->addIncomingLink(doc);
        }
    };
    first->setDepth(0);
    seen.insert(first.get());
    queue.push_back(first);
    while (!queue.empty()) {
        const WebDocumentPtr doc = std::move(queue.front());
        queue.pop_front();
        if (doc->getState() != WebDocument::State::Redirected) {
            readLinks(doc);
            continue;
        }
        const WebDocumentPtr end = lookup(doc->getRedirectURL());
        if (!end) continue;
        for (const WebLinkPtr& link : doc->getIncomingLinks()) end->addIncomingLink(link->getURL());
        if (!seen.insert(end.get())) continue;
        end->setURL(doc->getRedirectURL());
        end->setDepth(doc->getDepth());
        readLinks(end);
    }
}

void WebScanner::queueUnscanned(ScanStrategy& strategy, bool keepIncomingLinks) {
    // The listing stays as it is while documents are queued.
    const Listing snapshot = documents();
    for (const auto& [key, doc] : snapshot) {
        if (doc->getState() != WebDocument::State::Unscanned) continue;
        if (!strategy.acceptDocument(doc->getURL(), doc->getDepth())) continue;
        for (const WebLinkPtr& link : doc->getOutgoingLinks()) {
            if (keepIncomingLinks && containsURL(link->getURL()))
                findDocument(link->getURL())->removeIncomingLinks(doc->getURL());
        }
        doc->forgetLastRead();
        if (!keepIncomingLinks) doc->clearIncomingLinks();
        queueDocument(doc->getURL().toStringNoRef(), doc->getDepth());
        trace("Queueing unscanned document: $", {doc->getURL().toString()});
    }
}

bool WebScanner::scanDocument(WebDocumentPtr doc, ScanStrategy& strategy, ScanTally& tally) {
    // This refers into the document doc points to now. A redirect makes doc point to another
    // document during readConnected, so url must not be used after the connection has been read.
    const URL& url = doc->getURL();
    if (url.isUnsupported()) return tellListeners(doc, std::nullopt);
    if (url.isValid()) doc->setMimeType(mimeTypeForURLText(url.toString()));
    if (doc->getState() == WebDocument::State::BadURL) {
        trace("Bad URL document $", {url.toString()});
        return tellListeners(doc, std::nullopt);
    }
    if (!url.isValid()) {
        m_lastMessage = formatMessage("WebScanner: Document $ is of state $ but has a bad URL",
                                      {url.toString(), static_cast<int>(doc->getState())});
        return true;
    }
    if (!strategy.acceptDocument(url, doc->getDepth())) {
        trace("Strategy rejected $, moving on...", {url.toString()});
        return true;
    }
    trace("Scanning $", {url.toString()});
    std::shared_ptr<WebConnection> connection = connectionFor(url);
    if (!connection) {
        // No connection serves this protocol: a failed fetch.
        doc->setErrorText("No connection available for this URL");
        doc->setState(WebDocument::State::Failed);
        tally.someFailed = true;
        if (!tellListeners(doc, std::nullopt)) return false;
        addDocument(doc);
        return true;
    }
    if (!strategy.reportProgress(*connection, ScanPhase::AboutToConnect, 0)) return false;
    const int result = connection->connect(m_proxyURL, m_noProxyPattern);
    const bool goOn = result == WebConnection::kConnected ? readConnected(doc, *connection, strategy, result, tally)
                                                          : recordFailure(doc, *connection, strategy, result, tally);
    if (!goOn) return false;
    // After a redirect to a new address, doc is the target and no longer the document that was
    // queued.
    addDocument(doc);
    return true;
}

bool WebScanner::readConnected(WebDocumentPtr& doc, WebConnection& connection, ScanStrategy& strategy, int result,
                               ScanTally& tally) {
    trace("Connected", {});
    if (!strategy.reportProgress(connection, ScanPhase::Connected, result)) return false;
    doc->setState(WebDocument::State::Scanned);
    // Rejected content leaves the document in state Scanned and filed, but it does not count as
    // read and the listeners are not told.
    if (!strategy.acceptContent(connection)) {
        trace("Strategy rejected reading of document, moving on...", {});
        return true;
    }
    doc->setInexactName(connection.inexactName());
    doc->setCaseMismatch(connection.caseMismatch());
    tally.someRead = true;
    URL target = connection.getURL();
    bool redirected = connection.wasRedirected();
    // A folder answered with its index file: the document is that file, so
    // that the page and its record are one.
    if (!connection.getContentType().empty() && target.getProtocol() == "file" && !target.getPath().empty() &&
        target.getPath().back() == '/') {
        URL indexFile = target;
        localTarget(indexFile, nullptr);
        if (indexFile != target) {
            target = std::move(indexFile);
            redirected = true;
        }
    }
    if (redirected) {
        bool known = false;
        if (!followRedirect(doc, connection, strategy, result, target, known)) return false;
        if (known) return true;
    } else if (doc->getMimeType().empty()) {
        // The type guessed from the address comes first; the connection's own answer fills in
        // where there was no guess.
        doc->setMimeType(connection.getContentType());
    }
    return readAndParse(doc, connection, strategy, result);
}

// On success either known is set, and the target is not read here because the collection has it
// already, or doc is replaced by a new document for the target that the caller goes on to read.
// The redirecting document is told to the listeners and filed first in both cases.
bool WebScanner::followRedirect(WebDocumentPtr& doc, WebConnection& connection, ScanStrategy& strategy, int result,
                                const URL& target, bool& known) {
    if (!strategy.reportProgress(connection, ScanPhase::Redirected, result)) return false;
    trace("Redirected to $", {target.toString()});
    addWaitingIncoming();  // doc's incoming links go on with it
    doc->setState(WebDocument::State::Redirected);
    doc->setRedirectURL(target);
    if (!tellListeners(doc, std::nullopt)) return false;
    trace("Adding new document", {});
    addDocument(doc);
    if (WebDocumentPtr existing = lookup(target)) {
        trace("Redirect URL already appears in collection.", {});
        for (const WebLinkPtr& link : doc->getIncomingLinks()) existing->addIncomingLink(link->getURL());
        known = true;
        return true;
    }
    // The redirect stays under its own address; the target is a document of
    // its own, indexed before its parse so that its links to itself find it.
    WebDocumentPtr moved = WebDocument::create(target, doc->getDepth());
    for (const WebLinkPtr& link : doc->getIncomingLinks()) moved->addIncomingLink(link->getURL());
    moved->setInexactName(doc->isInexactName());
    moved->setCaseMismatch(doc->isCaseMismatch());
    moved->setMimeType(mimeTypeForURLText(target.toString()));
    if (moved->getMimeType().empty()) moved->setMimeType(connection.getContentType());
    // The state is set before the document is added; an unscanned one would be queued by
    // documentAdded and fetched a second time.
    moved->setState(WebDocument::State::Scanned);
    doc = moved;
    addDocument(doc);
    return strategy.reportProgress(connection, ScanPhase::Connected, result);
}

bool WebScanner::readAndParse(const WebDocumentPtr& doc, WebConnection& connection, ScanStrategy& strategy,
                              int result) {
    std::string& content = m_content;
    content.clear();
    auto parser = m_parsers.find(doc->getMimeType());
    if (parser == m_parsers.end() || !parser->second) {
        trace("Document is $", {doc->getMimeType()});
        if (m_keepContent) connection.readAll(content);
    } else {
        if (!strategy.reportProgress(connection, ScanPhase::AboutToParse, result)) return false;
        trace("Document is type $ and is parsable", {doc->getMimeType()});
        connection.readAll(content);
        const std::int64_t announced = connection.getContentLength();
        if (announced >= 0 && static_cast<std::int64_t>(content.size()) < announced) {
            LogMsg("WebScanner: $ could not be read to its end, mapped as far as it was read",
                   doc->getURL().toString());
            m_cutShort.push_back(doc->getURL().toString());
        }
        MemoryBuffer buffer(content);
        std::istream in(&buffer);
        parser->second->parse(doc, *this, in, static_cast<std::int64_t>(content.size()));
    }
    return tellListeners(doc, std::string_view(content));
}

bool WebScanner::recordFailure(const WebDocumentPtr& doc, WebConnection& connection, ScanStrategy& strategy, int result,
                               ScanTally& tally) {
    doc->setErrorText(connection.getErrorText());
    // A name that differs from the disk only in letter case does not open;
    // the flags tell the user why.
    doc->setInexactName(connection.inexactName());
    doc->setCaseMismatch(connection.caseMismatch());
    if (!connection.isRetryable()) {
        if (!strategy.reportProgress(connection, ScanPhase::FailedForGood, result)) return false;
        trace("Connect failed ($), giving up", {connection.getErrorText()});
        doc->setState(WebDocument::State::Failed);
        tally.someFailed = true;
        return tellListeners(doc, std::nullopt);
    }
    doc->setRetryCount(doc->getRetryCount() + 1);
    doc->setState(WebDocument::State::Retrying);
    // With 3 attempts allowed and a count that starts at 0, the first two failures give 1 and 2
    // and are queued again, and the third gives 3 and is final. A limit of 1 means no retry.
    if (doc->getRetryCount() < m_maxConnectAttempts) {
        if (!strategy.reportProgress(connection, ScanPhase::FailedWillRetry, result)) return false;
        trace("Connect failed, will retry later", {});
        // The Retrying state keeps documentAdded from queueing the document, so it is done here.
        // scanDocument files it afterwards, which matters because getNextDocument skips an address
        // the collection does not hold. The tally is untouched until the last attempt fails.
        queueDocument(doc->getURL().toStringNoRef(), doc->getDepth());
        return true;
    }
    trace("Connect failed max times ($), giving up", {connection.getErrorText()});
    trace("Connect failed, max retries reached, giving up.", {});
    // A final result leaves the document Scanned instead of Failed, yet it still counts as a
    // failure in the tally.
    doc->setState(result == WebConnection::kFinal ? WebDocument::State::Scanned : WebDocument::State::Failed);
    if (!tellListeners(doc, std::nullopt)) return false;
    if (!strategy.reportProgress(connection, ScanPhase::FailedForGood, result)) return false;
    tally.someFailed = true;
    return true;
}

}  // namespace corvell
