#include "project/MovedFileLinks.h"

#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <system_error>
#include <utility>
#include <vector>

#include "project/CProject.h"
#include "project/FileAccess.h"
#include "project/LinkRewriter.h"
#include "project/MovePlan.h"
#include "project/MoveRewrite.h"
#include "project/OperationJournal.h"
#include "project/ProgressReporter.h"
#include "project/ProjectPaths.h"
#include "project/UserPrompt.h"
#include "support/AtomicFile.h"
#include "support/SitePaths.h"
#include "weblib/FileConnection.h"

namespace corvell {

namespace fs = std::filesystem;

namespace {

// Keeps the referrer's link to the old place in the map: the page still
// holds it, so the next look at the map must show it broken.
template <typename Moved>
void keepLinkToOldPlace(CProject& project, const WebDocumentPtr& referrer, const Moved& moved) {
    WebScanner& map = project.scanner();
    referrer->replaceOutgoingLinks(moved.newURL, moved.oldURL);
    if (moved.document) moved.document->removeIncomingLinks(referrer->getURL());
    WebDocumentPtr old = map.findDocument(moved.oldURL);
    if (!old->isPresent()) {
        old = WebDocument::create(moved.oldURL, referrer->getDepth() + 1);
        old->setState(WebDocument::State::Failed);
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

// The file a staged page replaces: a page reached through a symbolic link
// is written where the link points, so the link stays a link.
bool realTarget(const std::string& file, std::string& target, std::string& error) {
    std::error_code ec;
    target = file;
    if (fs::is_symlink(file, ec)) {
        target = fs::canonical(file, ec).string();
        if (ec) {
            error = ec.message();
            return false;
        }
    }
    return true;
}

constexpr std::string_view kNotUpdatedHeading = "The links in the following files could not be updated:";

}  // namespace

LinkRepair::LinkRepair(CProject& project, LinkRewriter& rewriter, const MovePlan& plan, bool& askAboutReadOnly)
    : m_project(project), m_rewriter(rewriter), m_plan(plan), m_ask(askAboutReadOnly) {}

LinkRepair::~LinkRepair() = default;

bool LinkRepair::stage(bool stopAtFailure) {
    m_stopAtFailure = stopAtFailure;
    const std::string root = m_project.siteFolder();
    if (root.empty()) return true;
    std::vector<std::string> files = filesToRewrite(root);
    // A file whose symbolic link leads out of the site is not ours to write.
    std::erase_if(files, [this](const std::string& file) { return !m_project.isInsideSite(file); });
    warnAboutOtherNames(files);
    ProgressReporter* progress = m_project.context().progress;
    m_filesTotal = files.size();
    if (progress) progress->begin(kUpdatingLinksLabel, static_cast<int>(files.size()));
    for (const std::string& file : files) {
        // Stopping between pages is a Cancel: nothing is in place yet.
        if (progress && m_stopAtFailure && progress->stopRequested()) {
            m_result.cancelled = true;
            m_result.stopped = true;
            return false;
        }
        if (progress) {
            progress->setStatus(file);
            progress->setPosition(static_cast<int>(m_filesDone));
        }
        if (!stageFile(file)) return false;
        ++m_filesDone;
    }
    if (progress) progress->setPosition(static_cast<int>(m_filesDone));
    return true;
}

std::vector<std::string> LinkRepair::stagedFolders() const {
    std::set<std::string> folders;
    for (const StagedPage& page : m_staged) folders.insert(fs::path(page.temporary).parent_path().string());
    return {folders.begin(), folders.end()};
}

void LinkRepair::warnAboutOtherNames(const std::vector<std::string>& files) {
    std::vector<std::string> changing;
    for (const std::string& file : filesWithOtherNames(files)) {
        std::string bytes;
        if (!readWholeFile(file, bytes) || !looksLikeText(bytes)) continue;
        if (rewriteLinksForMove(bytes, isStyleSheetFile(file), file, m_plan.oldPlaceOf(file), m_plan).changed)
            changing.push_back(file);
    }
    if (!changing.empty()) m_rewriter.prompt().warning(otherNamesWarningText(changing), kAppTitle);
}

bool LinkRepair::stageFile(const std::string& file) {
    std::string bytes;
    if (!readWholeFile(file, bytes)) {
        // Whether it links to a moved file cannot be known.
        m_result.failures.push_back({file, std::string("read: ") + std::strerror(errno)});
        return true;
    }
    // Not a page at all (a compressed copy named like one): nothing to keep true.
    if (!looksLikeText(bytes)) return true;
    const std::string before = m_plan.oldPlaceOf(file);
    MoveRewriteResult edit = rewriteLinksForMove(bytes, isStyleSheetFile(file), file, before, m_plan);
    if (!edit.changed) return true;
    bool skip = m_result.cancelled;
    const bool ok = skip || (mayWrite(file, before != file, skip) && (skip || stageBytes(file, edit)));
    if (ok && !skip) return true;
    if (!ok && m_stopAtFailure) return false;
    if (ok) m_result.leftLinkingToOldPlace.push_back(file);
    m_leftAlone.push_back({file, std::move(edit.movedTargets)});
    return true;
}

bool LinkRepair::stageBytes(const std::string& file, MoveRewriteResult& edit) {
    std::string target, error;
    if (!realTarget(file, target, error)) {
        m_result.failures.push_back({file, error});
        return false;
    }
    AtomicFile out(target);
    if (!out.write(edit.bytes) || !out.stage()) {
        m_result.failures.push_back({file, out.error()});
        return false;
    }
    m_staged.push_back({target, out.temporaryPath().string(), file, std::move(edit.movedTargets)});
    operationStep();
    return true;
}

// Asks about a read-only file and makes sure the system will let it be
// replaced. False stops the operation (Cancel, or a refusal named in the
// failures); skip is set when the user chose to leave the file as it is.
bool LinkRepair::mayWrite(const std::string& file, bool movedItself, bool& skip) {
    mode_t mode = 0;
    const bool readOnly = isReadOnlyFile(file) && modeOf(file, mode);
    if (readOnly && m_ask) {
        UserPrompt& prompt = m_rewriter.prompt();
        Answer answer;
        if (movedItself) {
            answer = prompt.ask(Question::RepairReadOnlyPage, readOnlyRepairQuestion(file),
                                rewrite_text::kReadOnlyTitle, AnswerSet::yesNo());
        } else {
            answer = prompt.ask(Question::RewriteReadOnlyPages, fixReadOnlyQuestion(file),
                                rewrite_text::kFixReadOnlyTitle, AnswerSet::batch());
            if (answer == Answer::YesToAll) m_ask = false;
            if (answer == Answer::Cancel) {
                m_result.cancelled = true;
                return false;
            }
        }
        if (answer != Answer::Yes && answer != Answer::YesToAll) {
            skip = true;
            return true;
        }
    }
    // Probed with the owner's write permission lent for a moment: the new
    // page takes the old one's mode, so a read-only page stays read-only.
    if (readOnly && !setOwnerWritable(file, true)) {
        m_result.failures.push_back({file, std::string("chmod: ") + std::strerror(errno)});
        return false;
    }
    const bool writable = m_rewriter.checkWritable(file, false);
    const std::string error = m_rewriter.lastError();
    if (readOnly) ::chmod(file.c_str(), mode);
    if (writable) return true;
    if (error.empty()) {
        // The user gave up waiting for the program that holds the file.
        skip = true;
        return true;
    }
    m_result.failures.push_back({file, error});
    return false;
}

void LinkRepair::place(const std::function<void()>& stepHook) {
    moveDocuments();
    for (const StagedPage& page : m_staged) {
        // The old page keeps a name of ours until the cleanup frees it: on
        // some file systems freeing a file costs far more than the rename.
        const std::string old = asideNameFor(page.target);
        if (::link(page.target.c_str(), old.c_str()) == 0) m_oldCopies.push_back(old);
        if (::rename(page.temporary.c_str(), page.target.c_str()) != 0) {
            m_result.failures.push_back({page.path, std::string("rename: ") + std::strerror(errno)});
            ::unlink(page.temporary.c_str());
            leftAsItWas(page.path, page.movedTargets);
        }
        if (stepHook) stepHook();
    }
    m_staged.clear();
    for (const LeftAlone& left : m_leftAlone) leftAsItWas(left.file, left.movedTargets);
    m_leftAlone.clear();
    rewriteOfficeDocuments();
}

std::vector<std::string> LinkRepair::takeOldCopies() { return std::exchange(m_oldCopies, {}); }

void LinkRepair::discard() {
    for (const StagedPage& page : m_staged) ::unlink(page.temporary.c_str());
    m_staged.clear();
    m_leftAlone.clear();
}

void LinkRepair::moveDocuments() {
    WebScanner& map = m_project.scanner();
    for (const auto& [from, to] : m_plan.files()) {
        MovedDocument moved{URL(fileURLForPath(from)), URL(fileURLForPath(to)), nullptr};
        if (!moved.oldURL.isValid()) continue;
        WebDocumentPtr document = map.findDocument(moved.oldURL);
        if (document->isPresent() && map.moveDocument(document, to)) moved.document = document;
        m_moved.emplace(from, std::move(moved));
    }
}

void LinkRepair::leftAsItWas(const std::string& file, const std::vector<std::string>& movedTargets) {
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
void LinkRepair::rewriteOfficeDocuments() {
    for (const auto& [from, moved] : m_moved) {
        const std::string to = localPathForURL(moved.newURL);
        if (isOfficeDocument(to) && m_project.isInsideSite(to)) m_rewriter.rewriteMovedFileLinks(to, from);
        if (!moved.document) continue;
        std::set<std::string> seen;
        for (const WebLinkPtr& link : moved.document->getIncomingLinks()) {
            const std::string path = localPathForURL(link->getURL());
            if (!isOfficeDocument(path) || !seen.insert(path).second) continue;
            // A document outside the site keeps its links; the map shows them broken.
            if (!m_project.isInsideSite(path)) {
                if (const SiteFile* record = m_project.recordForURL(link->getURL()); record && !record->isOrphan())
                    m_result.allSiteFilesRewritten = false;
                continue;
            }
            if (!m_rewriter.rewriteLinksToTarget(path, from, to, m_ask)) {
                if (!m_rewriter.lastError().empty()) m_result.failures.push_back({path, m_rewriter.lastError()});
                const SiteFile* record = m_project.recordForURL(link->getURL());
                if (record && !record->isOrphan()) m_result.allSiteFilesRewritten = false;
            }
        }
    }
}

MovedFileLinksResult fixLinksAfterMoves(CProject& project, LinkRewriter& rewriter, const MovePlan& plan,
                                        bool& askAboutReadOnly) {
    if (plan.empty()) return {};
    LinkRepair repair(project, rewriter, plan, askAboutReadOnly);
    repair.stage(false);
    std::string error;
    const std::vector<std::string> folders = repair.stagedFolders();
    if (!syncFileSystems(folders, error)) repair.result().failures.push_back({folders.front(), error});
    repair.place();
    MovedFileLinksResult result = repair.result();
    if (!result.failures.empty())
        rewriter.prompt().message(failureListText(kNotUpdatedHeading, result.failures), kAppTitle);
    return result;
}
MovedFileLinksResult fixLinksToMovedFile(CProject& project, LinkRewriter& rewriter, const std::string& oldPath,
                                         const std::string& newPath, bool& askAboutReadOnly) {
    MovePlan plan;
    plan.setWebRoot(project.webRootFolder());
    rewriter.setWebRoot(project.webRootFolder());
    plan.addFile(oldPath, newPath);
    return fixLinksAfterMoves(project, rewriter, plan, askAboutReadOnly);
}

}  // namespace corvell
