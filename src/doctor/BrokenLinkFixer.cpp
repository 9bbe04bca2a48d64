/*
 * Points the links to one broken target at a new one, file by file, and keeps a list of the files
 * that still need work. The constructor fills that list from the project's referrers; fix() then
 * settles the new target, rewrites each selected file, reads it again from disk and drops it from
 * the list only when no link reaches the old target. What is left in the list, not the number of
 * repaired files, decides between Partial and Complete. Site records may be replaced by a remap,
 * so files and target are held by path and looked up again when needed.
 */
#include "doctor/BrokenLinkFixer.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>

#include "doctor/DoctorText.h"
#include "doctor/ExternalLinks.h"
#include "doctor/SiteChecks.h"
#include "doctor/SiteSearch.h"
#include "project/CProject.h"
#include "project/LinkRewriter.h"
#include "project/ProjectPaths.h"
#include "project/SiteFile.h"
#include "project/UserPrompt.h"
#include "weblib/ExternalLinkChecker.h"
#include "weblib/LinkText.h"
#include "weblib/WebScanner.h"

namespace corvell {

namespace {

// Fetches and reads the one document it starts from; the documents its
// links name are only recorded.
class OneDocumentStrategy : public ScanStrategy {
public:
    // Only the starting document has depth 0, so the scan ends after one file however many links
    // it holds.
    bool acceptDocument(const URL&, std::int32_t depth) override { return depth == 0; }
    bool acceptContent(WebConnection&) override { return true; }
    bool reportProgress(WebConnection&, ScanPhase, int) override { return true; }
};

// Whether a link of the file, read afresh from disk the way a mapping reads
// it, still reaches the record filed under targetKey.
bool linksReach(const std::string& file, const std::string& targetKey, const std::string& webRoot) {
    // Uses a scanner of its own, so the check sees the bytes now on disk and leaves the project's
    // map alone.
    const URL url(fileURLForPath(file));
    if (!url.isValid()) return false;
    WebScanner scanner(nullptr, false, 1);
    // Root-relative links such as "/x.html" resolve against the web root, so it has to be set
    // before the scan for their keys to compare with the target's.
    scanner.setWebRoot(webRoot);
    scanner.addDocument(std::make_shared<WebDocument>(url, 0));
    OneDocumentStrategy strategy;
    scanner.scanWeb(strategy, false);
    const WebDocumentPtr doc = scanner.findDocument(url);
    if (!doc) return false;
    for (const auto& link : doc->getOutgoingLinks())
        if (SiteFile::keyForURL(link->getURL()) == targetKey) return true;
    return false;
}

// An unreadable file gives nullopt and an empty file an empty string, so the two differ when fix()
// compares the bytes before and after a rewrite.
std::optional<std::string> fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Files outside the site folder are never rewritten: each chosen one is
// named and left listed, no longer chosen.
void leaveFilesOutsideTheSite(const CProject& project, std::vector<BrokenLinkFixer::Referrer>& referrers,
                              std::vector<FileFailure>& failures) {
    for (BrokenLinkFixer::Referrer& r : referrers) {
        if (!r.selected || project.isInsideSite(r.path)) continue;
        failures.push_back({r.path, std::string(rewrite_text::kOutsideSite)});
        r.selected = false;
    }
}

bool canRead(const std::string& path) {
    std::error_code ec;
    // A directory can be opened as a stream on some systems, so the file type is tested before the
    // open, which then shows whether reading is permitted.
    if (path.empty() || !std::filesystem::is_regular_file(path, ec)) return false;
    std::ifstream in(path, std::ios::binary);
    return in.good();
}

// The last path component with the path escapes shown as plain characters.
std::string displayName(const std::string& path) {
    const auto slash = path.rfind('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    struct Escape {
        std::string_view code;
        char plain;
    };
    static constexpr Escape escapes[] = {{"%20", ' '}, {"%21", '!'}, {"%23", '#'}, {"%2A", '*'}, {"%2a", '*'},
                                         {"%2F", '/'}, {"%2f", '/'}, {"%3F", '?'}, {"%3f", '?'}, {"%25", '%'}};
    std::string out;
    // Each escape is decoded once, from left to right, and its output is not looked at again:
    // "a%2520b" becomes "a%20b", not "a b". A "%" too near the end for a full code matches
    // nothing, since compare stops at the end of the name, and is copied as it is.
    for (std::size_t i = 0; i < name.size();) {
        bool replaced = false;
        if (name[i] == '%')
            for (const Escape& e : escapes)
                if (name.compare(i, e.code.size(), e.code) == 0) {
                    out += e.plain;
                    i += e.code.size();
                    replaced = true;
                    break;
                }
        if (!replaced) out += name[i++];
    }
    return out;
}

}  // namespace

BrokenLinkFixer::BrokenLinkFixer(CProject& project, UserPrompt& prompt, SiteFile* broken, bool remapAfterFix)
    : m_project(project), m_prompt(prompt), m_remapAfterFix(remapAfterFix) {
    // Holds the project by reference and reads the proxy settings at each call, so a later change
    // of them is honoured. The project must outlive this object and any copy of the validator.
    m_validator = [&project](const std::string& url) {
        return fetchAddress(url, project.context().proxyURL, project.context().noProxyPattern);
    };
    // Without a broken record the path and the list of referrers stay empty.
    if (!broken) return;
    m_brokenPath = listedPath(*broken);
    for (SiteFile* referrer : findReferrers(project, *broken)) m_referrers.push_back({listedPath(*referrer), true});
}

std::string BrokenLinkFixer::referencedByText() const {
    return formatText(doctor_text::kReferencedBy, displayName(m_brokenPath));
}

bool BrokenLinkFixer::anySelected() const {
    // An empty list counts as nothing selected.
    for (const Referrer& r : m_referrers)
        if (r.selected) return true;
    return false;
}

bool BrokenLinkFixer::isAddress(const std::string& text) {
    return text.starts_with("file:///") || text.starts_with("ftp:/") || text.starts_with("http://") ||
           text.starts_with("https://");
}

bool BrokenLinkFixer::fetchAddress(const std::string& url, const std::string& proxyURL,
                                   const std::string& noProxyPattern) {
    if (isExternalLinkText(url)) {
        // The link check's own fetch: retries, Retry-After and time-outs as
        // there; a redirect that ends in a document counts as found.
        ExternalCheckSettings settings;
        settings.proxyURL = proxyURL;
        settings.noProxyPattern = noProxyPattern;
        ExternalLinkChecker checker(settings);
        // One address goes in, so the single result is at the front; returning true from the
        // callback lets the check run on to its answer.
        checker.check({url}, [](std::size_t, ScanPhase) { return true; });
        return checker.results().front().finished && checker.results().front().phase == ScanPhase::Connected;
    }
    // Other addresses, such as file or ftp ones, get a single connection attempt without the
    // retries used above.
    const URL parsed(url);
    if (!parsed.isValid()) return false;
    const std::shared_ptr<WebConnection> connection = parsed.openConnection();
    return connection && connection->connect(proxyURL, noProxyPattern) == WebConnection::kConnected;
}

std::string BrokenLinkFixer::resolveLocalTarget(const std::string& text) const {
    const auto slash = m_brokenPath.rfind('/');
    // The folder is cut without its slash: for "/site/old.html" and the text "new.html" the
    // candidate is "/site/new.html". A target directly under "/" leaves an empty folder, and the
    // "/" added next still makes a full path.
    std::string folder = slash == std::string::npos ? std::string() : m_brokenPath.substr(0, slash);
    std::string candidate = folder.ends_with('/') ? folder + text : folder + "/" + text;
    // The neighbour of the broken file wins over a full path: "/a.html" is first tried as
    // "/site//a.html" and only then as typed.
    if (canRead(candidate)) return candidate;
    // The program never changes its working folder, so only a full path
    // names a file on its own.
    if (text.starts_with('/') && canRead(text)) return text;
    return {};
}

std::string BrokenLinkFixer::validateQuestion(const std::string& address) const {
    std::string text(doctor_text::kValidateQuestion);
    text += "\n\nValidating fetches " + address + " to see that it answers, before the links to " + m_brokenPath +
            " are changed to it.";
    return text;
}

BrokenLinkFixer::Result BrokenLinkFixer::fix(const std::string& text) {
    Result result;
    std::string target = text;
    bool validated = false;
    if (!isAddress(text)) {
        target = resolveLocalTarget(text);
        // Refusing here comes before the project or any file is touched, so the outcome stays
        // NotApplied.
        if (target.empty()) {
            m_prompt.message(formatText(doctor_text::kFileDoesNotExist, text), doctor_text::kTitle);
            return result;
        }
    } else if (m_prompt.ask(Question::ValidateLink, validateQuestion(text), doctor_text::kTitle, AnswerSet::yesNo()) ==
               Answer::Yes) {
        // Reached only when the user agreed to validate. Declining that question skips the fetch
        // and goes on with the address recorded as not validated; after a failed fetch the user
        // must confirm the address or the fix ends unapplied.
        validated = m_validator && m_validator(text);
        if (!validated && m_prompt.ask(Question::KeepUnreachableLink, formatText(doctor_text::kUrlNotFound, text),
                                       doctor_text::kTitle, AnswerSet::yesNo()) != Answer::Yes)
            return result;
    }
    m_project.setLastFix(target, validated);

    // A file counts as repaired only when it changed and, read again, no
    // link of it reaches the broken target; a file the rewriter left with
    // such a link (one written in a form it does not rewrite) stays listed.
    LinkRewriter rewriter(m_prompt);
    rewriter.setWebRoot(m_project.webRootFolder());
    std::vector<std::string> chosen;
    for (const Referrer& r : m_referrers)
        if (r.selected) chosen.push_back(r.path);
    // Gathered before files outside the site are deselected, so the warning can name those too. It
    // only informs: the repair goes on afterwards.
    if (const std::vector<std::string> shared = filesWithOtherNames(chosen); !shared.empty())
        m_prompt.warning(otherNamesWarningText(shared), doctor_text::kTitle);
    leaveFilesOutsideTheSite(m_project, m_referrers, result.failures);
    // Erasing yields the next element, so the iterator is advanced by hand only in the branches
    // that keep the entry.
    for (auto it = m_referrers.begin(); it != m_referrers.end();) {
        if (!it->selected) {
            ++it;
            continue;
        }
        // Must be read before the rewriter runs, or there would be nothing to tell a changed file
        // from an untouched one.
        const std::optional<std::string> before = fileBytes(it->path);
        // The order of the conditions matters: the file is rewritten only if the project has a
        // record of it, and read again only after the rewriter reported success.
        if (m_project.recordForKey(it->path) && rewriter.rewriteLinksToTarget(it->path, m_brokenPath, target, true) &&
            !linksReach(it->path, m_brokenPath, m_project.webRootURL())) {
            // A file whose links had already been corrected elsewhere passes the check with equal
            // bytes. It leaves the list but is not counted as repaired.
            if (fileBytes(it->path) != before) ++result.repaired;
            it = m_referrers.erase(it);
        } else {
            // A file that was rewritten without an error yet still reaches the target has no
            // reason to report; it just stays listed and deselected.
            if (!rewriter.lastError().empty()) result.failures.push_back({it->path, rewriter.lastError()});
            it->selected = false;
            ++it;
        }
    }
    if (!result.failures.empty())
        m_prompt.message(failureListText("The links in the following files could not be updated:", result.failures),
                         doctor_text::kTitle);

    SiteFile* broken = m_project.recordForKey(m_brokenPath);
    if (broken) m_project.removeFromBrokenLinks(broken);
    if (m_remapAfterFix) {
        m_project.remap();
        // The pointer taken before the remap may no longer be valid, so the record is looked up
        // again by its path. It is null if the fresh map has no such target.
        broken = m_project.recordForKey(m_brokenPath);
        // The fresh map has the last word: a page that still links to the
        // target is listed again.
        if (broken && broken->isBroken())
            for (SiteFile* referrer : findReferrers(m_project, *broken)) {
                const std::string path = listedPath(*referrer);
                // A path already in the list keeps its entry, so a file deselected above stays
                // deselected; only a page missing from the list is added, and it comes back
                // selected.
                if (std::none_of(m_referrers.begin(), m_referrers.end(),
                                 [&](const Referrer& r) { return r.path == path; }))
                    m_referrers.push_back({path, true});
            }
    }

    // Files the user left unselected count here as well: with three referrers, two of them chosen
    // and repaired, the outcome is Partial with repaired at 2.
    if (!m_referrers.empty()) {
        // A remap rebuilds the records; the dialog still works on this target.
        m_project.setCurrentRecord(broken);
        const std::string_view text = result.repaired == 0   ? doctor_text::kNoneRepaired
                                      : result.repaired == 1 ? doctor_text::kOneRepaired
                                                             : doctor_text::kSomeRepaired;
        m_prompt.message(text, doctor_text::kTitle);
        result.outcome = Outcome::Partial;
        return result;
    }
    // With no referrer left there is nothing more to fix for this target, so the project lets go
    // of its current record.
    m_project.setCurrentRecord(nullptr);
    m_prompt.message(doctor_text::kAllRepaired, doctor_text::kTitle);
    result.outcome = Outcome::Complete;
    return result;
}

}  // namespace corvell
