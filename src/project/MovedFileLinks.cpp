#include "project/MovedFileLinks.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <sys/stat.h>
#include <system_error>
#include <vector>

#include "project/CProject.h"
#include "project/LinkRewriter.h"
#include "project/MovePlan.h"
#include "project/MoveRewrite.h"
#include "project/ProjectPaths.h"
#include "project/UserPrompt.h"
#include "support/AtomicFile.h"
#include "weblib/FileConnection.h"

namespace corvell {

namespace fs = std::filesystem;

namespace {

struct MovedDocument {
    URL oldURL;
    URL newURL;
    WebDocumentPtr document;  // null when the map does not know the file
};

// Keeps the referrer's link to the old place in the map: the page still
// holds it, so the next look at the map must show it broken.
void keepLinkToOldPlace(CProject& project, const WebDocumentPtr& referrer, const MovedDocument& moved) {
    WebScanner& map = project.scanner();
    referrer->replaceOutgoingLinks(moved.newURL, moved.oldURL);
    if (moved.document) moved.document->removeIncomingLinks(referrer->getURL());
    WebDocumentPtr old = map.findDocument(moved.oldURL);
    if (!old->isPresent()) {
        old = WebDocument::create(moved.oldURL, referrer->getDepth() + 1);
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

// The pages and style sheets below folder, in path order. Folders reached
// through symbolic links are not entered: their files are met where they
// really lie.
std::vector<std::string> filesToRewrite(const std::string& folder) {
    std::vector<std::string> files;
    std::error_code ec;
    const auto options = fs::directory_options::skip_permission_denied;
    for (fs::recursive_directory_iterator it(folder, options, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code fileEc;
        if (!it->is_regular_file(fileEc)) continue;
        const std::string path = it->path().string();
        if (isPageFile(path) || isStyleSheetFile(path)) files.push_back(path);
    }
    std::sort(files.begin(), files.end());
    return files;
}

// Writes bytes over file; a file reached through a symbolic link is written
// where the link points, so the link stays a link.
bool writeOver(const std::string& file, const std::string& bytes, std::string& error) {
    std::error_code ec;
    fs::path target = file;
    if (fs::is_symlink(target, ec)) {
        target = fs::canonical(target, ec);
        if (ec) {
            error = ec.message();
            return false;
        }
    }
    return writeFileAtomically(target, bytes, &error);
}

constexpr std::string_view kNotUpdatedHeading = "The links in the following files could not be updated:";

class MoveRewriteRun {
public:
    MoveRewriteRun(CProject& project, LinkRewriter& rewriter, const MovePlan& plan, bool& askAboutReadOnly)
        : m_project(project), m_rewriter(rewriter), m_plan(plan), m_ask(askAboutReadOnly) {}

    MovedFileLinksResult run() {
        moveDocuments();
        const std::string home = localPathForURL(URL(m_project.homePage()));
        const std::string root(folderOf(home));
        if (!root.empty()) {
            const std::vector<std::string> files = filesToRewrite(root);
            warnAboutOtherNames(files);
            for (const std::string& file : files) rewriteFile(file);
        }
        rewriteOfficeDocuments();
        if (!m_result.failures.empty())
            m_rewriter.prompt().message(failureListText(kNotUpdatedHeading, m_result.failures), kAppTitle);
        return m_result;
    }

private:
    // The map names every moved file by its new place.
    void moveDocuments() {
        WebScanner& map = m_project.scanner();
        for (const auto& [from, to] : m_plan.files()) {
            MovedDocument moved{URL(fileURLForPath(from)), URL(fileURLForPath(to)), nullptr};
            if (!moved.oldURL.isValid()) continue;
            WebDocumentPtr document = map.findDocument(moved.oldURL);
            if (document->isPresent() && map.moveDocument(document, to)) moved.document = document;
            m_moved.emplace(from, std::move(moved));
        }
    }

    // Names, before any page is written, the pages with other names that
    // this move changes.
    void warnAboutOtherNames(const std::vector<std::string>& files) {
        std::vector<std::string> changing;
        for (const std::string& file : filesWithOtherNames(files)) {
            std::string bytes;
            if (!readWholeFile(file, bytes)) continue;
            if (rewriteLinksForMove(bytes, isStyleSheetFile(file), file, m_plan.oldPlaceOf(file), m_plan).changed)
                changing.push_back(file);
        }
        if (!changing.empty()) m_rewriter.prompt().warning(otherNamesWarningText(changing), kAppTitle);
    }

    void rewriteFile(const std::string& file) {
        std::string bytes;
        if (!readWholeFile(file, bytes)) {
            // Whether it links to a moved file cannot be known.
            m_result.failures.push_back({file, std::string("read: ") + std::strerror(errno)});
            return;
        }
        const std::string before = m_plan.oldPlaceOf(file);
        const MoveRewriteResult edit = rewriteLinksForMove(bytes, isStyleSheetFile(file), file, before, m_plan);
        if (!edit.changed) return;
        if (!m_result.cancelled && write(file, before != file, edit.bytes)) return;
        leftAsItWas(file, edit.movedTargets);
    }

    // Asks about a read-only file, then writes; the file's permissions come
    // back as they were.
    bool write(const std::string& file, bool movedItself, const std::string& bytes) {
        mode_t mode = 0;
        const bool readOnly = isReadOnlyFile(file) && modeOf(file, mode);
        UserPrompt& prompt = m_rewriter.prompt();
        if (readOnly && m_ask) {
            Answer answer;
            if (movedItself) {
                answer = prompt.ask(readOnlyRepairQuestion(file), rewrite_text::kReadOnlyTitle, AnswerSet::yesNo());
            } else {
                answer = prompt.ask(fixReadOnlyQuestion(file), rewrite_text::kFixReadOnlyTitle, AnswerSet::batch());
                if (answer == Answer::YesToAll) m_ask = false;
                if (answer == Answer::Cancel) m_result.cancelled = true;
            }
            if (answer != Answer::Yes && answer != Answer::YesToAll) return false;
        }
        if (readOnly && !setOwnerWritable(file, true)) {
            m_result.failures.push_back({file, std::string("chmod: ") + std::strerror(errno)});
            return false;
        }
        std::string error;
        bool written = m_rewriter.checkWritable(file, false);
        if (written) {
            written = writeOver(file, bytes, error);
        } else {
            error = m_rewriter.lastError();  // empty when the user answered Cancel
        }
        if (readOnly) ::chmod(file.c_str(), mode);
        if (!written && !error.empty()) m_result.failures.push_back({file, error});
        return written;
    }

    // A file that needed a change and did not get it: a site page keeps its
    // links to the old places in the map.
    void leftAsItWas(const std::string& file, const std::vector<std::string>& movedTargets) {
        const URL url(fileURLForPath(file));
        const SiteFile* record = m_project.recordForURL(url);
        if (!record || record->isOrphan()) return;
        m_result.allSiteFilesRewritten = false;
        WebDocumentPtr referrer = m_project.scanner().findDocument(url);
        if (!referrer->isPresent()) return;
        std::set<std::string> done;
        for (const std::string& target : movedTargets) {
            auto it = m_moved.find(target);
            if (it == m_moved.end() || !done.insert(target).second) continue;
            keepLinkToOldPlace(m_project, referrer, it->second);
        }
    }

    // Office documents the map knows as referrers of a moved file, and moved
    // Office documents themselves, go to the Office writer.
    void rewriteOfficeDocuments() {
        if (m_result.cancelled) return;
        for (const auto& [from, moved] : m_moved) {
            const std::string to = localPathForURL(moved.newURL);
            if (isOfficeDocument(to)) m_rewriter.rewriteMovedFileLinks(to, from);
            if (!moved.document) continue;
            std::set<std::string> seen;
            for (const WebLinkPtr& link : moved.document->getIncomingLinks()) {
                const std::string path = localPathForURL(link->getURL());
                if (!isOfficeDocument(path) || !seen.insert(path).second) continue;
                if (!m_rewriter.rewriteLinksToTarget(path, from, to, m_ask)) {
                    if (!m_rewriter.lastError().empty()) m_result.failures.push_back({path, m_rewriter.lastError()});
                    const SiteFile* record = m_project.recordForURL(link->getURL());
                    if (record && !record->isOrphan()) m_result.allSiteFilesRewritten = false;
                }
            }
        }
    }

    CProject& m_project;
    LinkRewriter& m_rewriter;
    const MovePlan& m_plan;
    bool& m_ask;
    MovedFileLinksResult m_result;
    std::map<std::string, MovedDocument> m_moved;
};

}  // namespace

MovedFileLinksResult fixLinksAfterMoves(CProject& project, LinkRewriter& rewriter, const MovePlan& plan,
                                        bool& askAboutReadOnly) {
    if (plan.empty()) return {};
    return MoveRewriteRun(project, rewriter, plan, askAboutReadOnly).run();
}

MovedFileLinksResult fixLinksToMovedFile(CProject& project, LinkRewriter& rewriter, const std::string& oldPath,
                                         const std::string& newPath, bool& askAboutReadOnly) {
    MovePlan plan;
    plan.addFile(oldPath, newPath);
    return fixLinksAfterMoves(project, rewriter, plan, askAboutReadOnly);
}

}  // namespace corvell
