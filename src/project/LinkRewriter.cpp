#include "project/LinkRewriter.h"

#include <sys/stat.h>
#include <cerrno>
#include <cstring>

#include <vector>

#include "project/FileAccess.h"
#include "project/MovePlan.h"
#include "project/MoveRewrite.h"
#include "project/OfficeLinkWriter.h"
#include "project/UserPrompt.h"
#include "support/Ascii.h"
#include "support/AtomicFile.h"
#include "support/SitePaths.h"
#include "weblib/ElementTree.h"
#include "weblib/LinkText.h"
#include "weblib/ParsedLink.h"

namespace corvell {

namespace {

std::string_view editorFor(std::string_view file) {
    return isPageFile(file) ? rewrite_text::kTessalineEditor : rewrite_text::kAnotherEditor;
}

// Writes the tree back when an edit was made; a page without any change
// keeps its file (and its modification time) untouched.
// A page reached through a symbolic link is written where the link points:
// renaming a new file over the link itself would replace it with a copy.
bool writeBack(const ElementTree& tree, const std::string& file, bool edited) {
    if (!edited) return true;
    std::error_code ec;
    if (std::filesystem::is_symlink(file, ec)) {
        const std::filesystem::path real = std::filesystem::canonical(file, ec);
        if (ec) return false;
        return tree.save(real);
    }
    return tree.save(file);
}

// Where a link value points, in normal form without query and fragment. A
// relative link's query is cut off before it is resolved: resolved into a
// file link, "?" would read as part of the file name, while the page's
// reader (the browser, the file connection) opens the file without it.
std::optional<std::string> pointsAt(std::string_view value, std::string_view base) {
    const ParsedLink link(value);
    if (!link.valid()) return std::nullopt;
    if (link.kind() != kLinkRelative) return normaliseLink(value, true);
    if (link.host().empty() && link.path().empty()) return std::nullopt;
    const auto resolved = resolveIfRelative(base, composeLink({}, link.host(), link.port(), link.path(), {}, {}));
    return resolved ? normaliseLink(*resolved, true) : std::nullopt;
}

// A walk that stops at each element with link attributes pointing at a
// target; like LinkTargetMatcher, but a relative link with a query is found
// too (see pointsAt).
class TargetFinder : public XMLVisitor {
public:
    TargetFinder(std::string target, std::string base) : m_target(std::move(target)), m_base(std::move(base)) {}

    XMLElement* matchedElement() const { return m_matched; }
    const std::vector<std::size_t>& matchingAttributes() const { return m_indexes; }

    bool begin(XMLNode&, std::size_t) override {
        m_matched = nullptr;
        m_indexes.clear();
        return true;
    }
    Action enterElement(XMLElement& element) override {
        for (std::string_view name : rewritableLinkAttributes(element.name())) {
            const std::optional<std::size_t> index = element.attributeIndex(name);
            if (!index) continue;
            const std::optional<std::string_view> value = element.attributes()[*index].value();
            if (!value) continue;
            const std::optional<std::string> normal = pointsAt(*value, m_base);
            if (normal && sameLinkTarget(*normal, m_target)) {
                m_indexes.push_back(*index);
                m_matched = &element;
            }
        }
        return m_matched ? Action::Stop : Action::Continue;
    }
    bool end() override { return m_matched != nullptr; }

private:
    std::string m_target;
    std::string m_base;
    XMLElement* m_matched = nullptr;
    std::vector<std::size_t> m_indexes;
};

}  // namespace

std::string readOnlyRepairQuestion(std::string_view file) {
    std::string text = "The file ";
    text += file;
    text += " is read-only. \n Repair broken link anyway?\n";
    return text;
}

std::string fileAccessProblemText(std::string_view file) {
    std::string text = "Cannot access file ";
    text += file;
    text += rewrite_text::kProbablyOpenIn;
    text += editorFor(file);
    text += rewrite_text::kFixLinkTail;
    return text;
}

std::string fixReadOnlyQuestion(std::string_view file) {
    std::string text = "Fix link in read-only file\n'";
    text += file;
    text += "'?";
    return text;
}

bool isPageFile(std::string_view path) {
    return ascii::endsWithNoCase(path, ".htm") || ascii::endsWithNoCase(path, ".html") ||
           ascii::endsWithNoCase(path, ".shtml");
}

OfficeKind officeKindOf(std::string_view path) {
    for (std::string_view e : {".doc", ".docx", ".odt"})
        if (path.ends_with(e)) return OfficeKind::Word;
    for (std::string_view e : {".ppt", ".pptx", ".odp"})
        if (path.ends_with(e)) return OfficeKind::PowerPoint;
    for (std::string_view e : {".xls", ".xlsx", ".ods"})
        if (path.ends_with(e)) return OfficeKind::Excel;
    return OfficeKind::None;
}

std::vector<std::string> filesWithOtherNames(const std::vector<std::string>& paths) {
    std::vector<std::string> found;
    for (const std::string& path : paths) {
        struct stat st {};
        if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink > 1) found.push_back(path);
    }
    return found;
}

std::string otherNamesWarningText(const std::vector<std::string>& files) {
    std::string text =
        "The following files have other names (hard links). Their links will be rewritten in a file of their "
        "own; the other names keep the old links:";
    for (const std::string& f : files) text += "\n" + f;
    return text;
}

bool waitForExclusiveAccess(const std::string& file, std::string_view lead, std::string_view tail, UserPrompt& prompt) {
    // A file the system will not open is no editor's: the move itself says
    // whether it can go.
    while (probeExclusiveAccess(file, false) == FileAccess::Locked) {
        std::string text(lead);
        text += file;
        text += rewrite_text::kProbablyOpenIn;
        text += editorFor(file);
        text += tail;
        if (prompt.ask(Question::RetryFileAccess, text, rewrite_text::kAccessTitle, {Answer::Retry, Answer::Cancel}) !=
            Answer::Retry)
            return false;
    }
    return true;
}

bool LinkRewriter::checkWritable(const std::string& file, bool askAboutReadOnly) {
    m_lastError.clear();
    for (;;) {
        if (askAboutReadOnly && isReadOnlyFile(file)) {
            if (m_prompt.ask(Question::RepairReadOnlyPage, readOnlyRepairQuestion(file), rewrite_text::kReadOnlyTitle,
                             AnswerSet::yesNo()) != Answer::Yes)
                return false;
            // A file whose permissions cannot change is asked about again
            // only through the access question below.
            if (setOwnerWritable(file, true)) continue;
        }
        std::string reason;
        const FileAccess access = probeExclusiveAccess(file, true, &reason);
        if (access == FileAccess::Free) return true;
        // Retrying cannot change a refusal; only a lock is worth waiting for.
        if (access == FileAccess::Refused) {
            m_lastError = reason;
            return false;
        }
        if (m_prompt.ask(Question::RetryFileAccess, fileAccessProblemText(file), rewrite_text::kAccessTitle,
                         {Answer::Retry, Answer::Cancel}) != Answer::Retry)
            return false;
    }
}

bool LinkRewriter::rewriteLinksToTarget(const std::string& file, std::string_view oldTarget, std::string_view newTarget,
                                        bool askAboutReadOnly) {
    m_lastError.clear();
    const std::string fileLink = pathToLinkURL(file);
    const std::string oldLink = pathToLinkURL(oldTarget);
    const std::string newLink = pathToLinkURL(newTarget);
    const bool sheet = isStyleSheetFile(file);
    // A file that holds no links we can rewrite is not worth a question.
    if (!isPageFile(file) && !sheet && !(m_office && isOfficeDocument(file))) return false;
    // A page or sheet whose bytes are no text (a compressed copy, say) is
    // never read as one, and so never written back.
    if ((isPageFile(file) || sheet) && fileIsNotText(file)) {
        m_lastError = std::string(kNotTextReason);
        return false;
    }
    const ModeKeeper keeper(file);
    if (!checkWritable(file, askAboutReadOnly)) return false;
    if (!isPageFile(file) && !sheet) {
        const bool done = m_office->retarget(file, oldLink, newLink);
        if (!done) m_lastError = m_office->lastError();
        return done;
    }
    if (!oldTarget.empty() && oldTarget.front() == '/' && !newTarget.empty() && newTarget.front() == '/') {
        std::string bytes;
        if (!readWholeFile(file, bytes)) {
            m_lastError = std::string("read: ") + std::strerror(errno);
            return false;
        }
        if (!looksLikeText(bytes)) {
            m_lastError = std::string(kNotTextReason);
            return false;
        }
        MovePlan plan;
        plan.setWebRoot(m_webRoot);
        plan.addFile(std::string(oldTarget), std::string(newTarget));
        const MoveRewriteResult edit = rewriteLinksForMove(bytes, sheet, file, file, plan);
        if (!edit.changed) return true;
        return writeEdit(file, edit.bytes);
    }
    if (sheet) return false;

    std::string bytes;
    if (!readWholeFile(file, bytes) || !looksLikeText(bytes)) return false;
    ElementTree tree;
    tree.parse(std::move(bytes));
    const ParsedLink replacement(makeRelativeLink(fileLink, newLink).value_or(newLink));
    if (!replacement.valid()) return false;

    const std::optional<std::string> oldNormal = normaliseLink(oldLink, true);
    if (!oldNormal) return false;
    TargetFinder finder(*oldNormal, fileLink);

    bool edited = false;
    XMLNode* start = nullptr;
    while (tree.walk(finder, start, 0)) {
        XMLElement* element = finder.matchedElement();
        for (std::size_t index : finder.matchingAttributes()) {
            const std::optional<std::string_view> oldValue = element->attributes()[index].value();
            const ParsedLink old(oldValue);
            std::string value = composeLink(replacement.scheme(), replacement.host(), replacement.port(),
                                            replacement.path(), old.query(), old.fragment());
            if (oldValue != std::string_view(value)) {
                element->setAttributeValue(index, std::move(value));
                edited = true;
            }
        }
        start = element;
    }
    return writeBack(tree, file, edited);
}

bool LinkRewriter::rewriteMovedFileLinks(const std::string& newPath, const std::string& oldPath) {
    m_lastError.clear();
    const bool page = isPageFile(newPath) || isStyleSheetFile(newPath);
    if (!page && !(m_office && isOfficeDocument(newPath))) return false;
    if (page && fileIsNotText(newPath)) {
        m_lastError = std::string(kNotTextReason);
        return false;
    }
    const ModeKeeper keeper(newPath);
    if (!checkWritable(newPath, true)) return false;
    if (!page) {
        const bool done = m_office->rebase(newPath, oldPath);
        if (!done) m_lastError = m_office->lastError();
        return done;
    }

    std::string bytes;
    if (!readWholeFile(newPath, bytes)) {
        m_lastError = std::string("read: ") + std::strerror(errno);
        return false;
    }
    if (!looksLikeText(bytes)) {
        m_lastError = std::string(kNotTextReason);
        return false;
    }
    // The page is the only file of this move: its links to itself follow it,
    // every other link keeps reaching what it reached.
    MovePlan plan;
    plan.setWebRoot(m_webRoot);
    plan.addFile(oldPath, newPath);
    const MoveRewriteResult edit = rewriteLinksForMove(bytes, isStyleSheetFile(newPath), newPath, oldPath, plan);
    if (!edit.changed) return true;
    return writeEdit(newPath, edit.bytes);
}

// A file reached through a symbolic link is written where the link points,
// so the link stays a link.
bool LinkRewriter::writeEdit(const std::string& file, const std::string& bytes) {
    std::error_code ec;
    std::filesystem::path target = file;
    if (std::filesystem::is_symlink(target, ec)) {
        target = std::filesystem::canonical(target, ec);
        if (ec) {
            m_lastError = ec.message();
            return false;
        }
    }
    return writeFileAtomically(target, bytes, &m_lastError);
}

}  // namespace corvell
