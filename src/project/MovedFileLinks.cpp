#include "project/MovedFileLinks.h"

#include <set>
#include <sys/stat.h>
#include <vector>

#include "project/CProject.h"
#include "project/LinkRewriter.h"
#include "project/ProjectPaths.h"
#include "project/UserPrompt.h"
#include "weblib/FileConnection.h"

namespace corvell {

namespace {

struct Referrer {
    WebDocumentPtr document;
    std::string path;
    bool siteFile = true;
};

// Keeps the referrer's link to the old place in the map: the page still
// holds it, so the next look at the map must show it broken.
void keepLinkToOldPlace(CProject& project, const WebDocumentPtr& referrer, const URL& oldURL, const URL& newURL,
                        const WebDocumentPtr& moved) {
    WebScanner& map = project.scanner();
    referrer->replaceOutgoingLinks(newURL, oldURL);
    if (moved) moved->removeIncomingLinks(referrer->getURL());
    WebDocumentPtr old = map.findDocument(oldURL);
    if (!old->isPresent()) {
        old = WebDocument::create(oldURL, referrer->getDepth() + 1);
        old->setState(WebDocument::kFailed);
        old->setErrorText("File does not exist");
        map.addDocument(old);
    }
    old->addIncomingLink(referrer);
}

bool modeOf(const std::string& path, mode_t& mode) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return false;
    mode = st.st_mode & 07777;
    return true;
}

}  // namespace

MovedFileLinksResult fixLinksToMovedFile(CProject& project, LinkRewriter& rewriter, const std::string& oldPath,
                                         const std::string& newPath, bool& askAboutReadOnly) {
    MovedFileLinksResult result;
    const URL oldURL(fileURLForPath(oldPath));
    const URL newURL(fileURLForPath(newPath));
    if (!oldURL.isValid()) return result;

    WebScanner& map = project.scanner();
    WebDocumentPtr moved = map.findDocument(oldURL);
    if (!moved->isPresent()) moved.reset();

    std::vector<Referrer> referrers;
    if (moved) {
        std::set<std::string> seen;
        for (const WebLinkPtr& link : moved->getIncomingLinks()) {
            const URL& from = link->getURL();
            if (from == oldURL || !seen.insert(from.toStringNoRef()).second) continue;
            WebDocumentPtr doc = map.findDocument(from);
            if (!doc->isPresent()) continue;
            Referrer r{doc, {}, true};
            referrers.push_back(std::move(r));
        }
        map.moveDocument(moved, newPath);
    }

    UserPrompt& prompt = rewriter.prompt();
    for (Referrer& r : referrers) {
        // The referrer may itself have moved earlier in the batch: its
        // document names its current place.
        r.path = urlToLocalPath(r.document->getURL());
        if (r.path.empty()) continue;
        if (const SiteFile* record = project.recordForURL(r.document->getURL())) r.siteFile = !record->isOrphan();

        bool rewritten = false;
        if (!result.cancelled) {
            const bool readOnly = isReadOnlyFile(r.path);
            Answer answer = Answer::Yes;
            if (readOnly && askAboutReadOnly) {
                answer = prompt.ask(fixReadOnlyQuestion(r.path), rewrite_text::kFixReadOnlyTitle, AnswerSet::batch());
                if (answer == Answer::YesToAll) askAboutReadOnly = false;
                if (answer == Answer::Cancel) result.cancelled = true;
            }
            if (answer == Answer::Yes || answer == Answer::YesToAll) {
                mode_t mode = 0;
                const bool restore = readOnly && modeOf(r.path, mode) && setOwnerWritable(r.path, true);
                rewritten = rewriter.rewriteLinksToTarget(r.path, oldPath, newPath, false);
                if (restore) ::chmod(r.path.c_str(), mode);
            }
        }
        if (!rewritten && r.siteFile) {
            result.allSiteFilesRewritten = false;
            keepLinkToOldPlace(project, r.document, oldURL, newURL, moved);
        }
    }

    rewriter.rewriteMovedFileLinks(newPath, oldPath);
    return result;
}

}  // namespace corvell
