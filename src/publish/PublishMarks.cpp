/*
 * Keeps a mark for each file and folder of a project tree and turns the marks into the lists of
 * files and folders to publish. The marks sit in one map keyed by node address, so they hold only
 * while the tree keeps its nodes. Marking works downward over a whole subtree, and a separate
 * upward pass then brings the folders above into line. The filters start from nothing marked and
 * mark files one at a time through the same upward pass.
 */
#include "publish/PublishMarks.h"

#include <algorithm>
#include <functional>

#include "project/ProjectFolderNode.h"
#include "project/SiteFile.h"
#include "publish/PublishRecords.h"
#include "support/Ascii.h"
#include "support/IniFile.h"
#include "weblib/Regexp.h"

namespace corvell {
namespace {

// Pre-order: the node, then its children.
void visit(ProjectFolderNode& node, const std::function<void(ProjectFolderNode&)>& f) {
    f(node);
    if (node.isFolder())
        for (const auto& [name, child] : node.children()) visit(*child, f);
}

}  // namespace

PublishFilters readPublishFilters(const IniFile& profile) {
    PublishFilters f;
    f.excludeOrphans = profile.getString("publisher", "exclude_orphans", "false") == "true";
    f.useExclusionList = profile.getString("publisher", "use_exclusion_list", "false") == "true";
    f.checkLastPublishDate = profile.getString("publisher", "check_last_pub_date", "true") == "true";
    // The first gap ends the list: with exclusion0 and exclusion1 set and exclusion2 empty, an
    // exclusion3 is not read.
    for (int i = 0; i < 10; ++i) {
        std::string pattern = profile.getString("publisher", "exclusion" + std::to_string(i), "");
        if (pattern.empty()) break;
        f.exclusions.push_back(std::move(pattern));
    }
    return f;
}

bool matchesExclusionList(std::string_view name, const std::vector<std::string>& patterns) {
    const std::string subject = ascii::lowerCopy(name);
    for (const std::string& pattern : patterns) {
        std::string expression;
        // Rewrites the pattern as a regular expression: "*.bak" becomes ".*\.bak", which finds
        // "Old.BAK.html" too, since both sides are lowered and the search is not tied to the end
        // of the name.
        for (char c : ascii::lowerCopy(pattern)) {
            switch (c) {
                case '*': expression += ".*"; break;
                case '.': expression += "\\."; break;
                case '{': expression += "\\{"; break;
                case '?': expression += '.'; break;
                default: expression += c; break;
            }
        }
        const RegexpProgram::Compiled compiled = RegexpProgram::compile(expression);
        if (!compiled.program) continue;
        RegexpProgram::Spans spans{};
        // A pattern that can only match the empty text matches every name.
        if (compiled.program->match("", true, spans) == RegexpProgram::Result::Match) return true;
        if (compiled.program->search(subject, 0, true, spans) == RegexpProgram::Result::Match) return true;
    }
    return false;
}

PublishMarks::PublishMarks(ProjectFolderNode& root) : m_root(root) { all(); }

// A node without an entry, such as one added to the tree after the marks were set, counts as
// unmarked.
MarkState PublishMarks::state(const ProjectFolderNode* node) const {
    const auto it = m_states.find(node);
    return it == m_states.end() ? MarkState::Unmarked : it->second;
}

// Leaves the folders above the node as they were; a caller that changes less than the whole tree
// must call propagate afterwards.
void PublishMarks::set(ProjectFolderNode* node, MarkState state) {
    visit(*node, [&](ProjectFolderNode& n) { m_states[&n] = state; });
}

void PublishMarks::mark(ProjectFolderNode* node) { set(node, MarkState::Marked); }
void PublishMarks::unmark(ProjectFolderNode* node) { set(node, MarkState::Unmarked); }

// Goes from the bottom up because each folder is judged by its direct children's marks alone. A
// partly marked child clears both flags, so one marked and one partly marked child give a partly
// marked folder.
void PublishMarks::propagate(ProjectFolderNode* node) {
    for (ProjectFolderNode* folder = node->parent(); folder; folder = folder->parent()) {
        bool allMarked = true, noneMarked = true;
        for (const auto& [name, child] : folder->children()) {
            const MarkState s = state(child.get());
            allMarked = allMarked && s == MarkState::Marked;
            noneMarked = noneMarked && s == MarkState::Unmarked;
        }
        // An empty folder keeps its own mark.
        if (folder->children().empty()) continue;
        m_states[folder] = allMarked ? MarkState::Marked : noneMarked ? MarkState::Unmarked : MarkState::Partly;
    }
}

void PublishMarks::toggle(ProjectFolderNode* node) {
    if (state(node) == MarkState::Marked) unmark(node);
    else mark(node);
    propagate(node);
}

// A file that fails a filter just keeps the unmarked state set here first. Folders are marked only
// through their files, so an empty folder stays unmarked and leaves its parent partly marked at
// most.
void PublishMarks::useFilters(const PublishFilters& filters, DestinationSite* site) {
    none();
    visit(m_root, [&](ProjectFolderNode& node) {
        if (node.isFolder()) return;
        const SiteFile* record = node.record();
        if (filters.excludeOrphans && record && record->isOrphan()) return;
        if (filters.useExclusionList && matchesExclusionList(node.name(), filters.exclusions)) return;
        // Asked last, so files already filtered out add no records to the site; with a null site
        // the date is not checked.
        if (filters.checkLastPublishDate && site && !changedSinceLastPublish(*site, node.path())) return;
        m_states[&node] = MarkState::Marked;
        propagate(&node);
    });
}

std::vector<ProjectFolderNode*> PublishMarks::markedFiles() const {
    std::vector<ProjectFolderNode*> out;
    visit(m_root, [&](ProjectFolderNode& node) {
        if (!node.isFolder() && state(&node) == MarkState::Marked) out.push_back(&node);
    });
    return out;
}

std::vector<ProjectFolderNode*> PublishMarks::markedFolders() const {
    std::vector<ProjectFolderNode*> out;
    visit(m_root, [&](ProjectFolderNode& node) {
        if (node.isFolder() && state(&node) != MarkState::Unmarked) out.push_back(&node);
    });
    return out;
}

}  // namespace corvell
