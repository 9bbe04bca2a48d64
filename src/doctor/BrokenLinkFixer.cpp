#include "doctor/BrokenLinkFixer.h"

#include <filesystem>
#include <fstream>

#include "doctor/DoctorText.h"
#include "doctor/SiteSearch.h"
#include "project/CProject.h"
#include "project/LinkRewriter.h"
#include "project/SiteFile.h"
#include "project/UserPrompt.h"
#include "weblib/LinkText.h"

namespace corvell {

namespace {

bool canRead(const std::string& path) {
    std::error_code ec;
    if (path.empty() || !std::filesystem::is_regular_file(path, ec)) return false;
    std::ifstream in(path, std::ios::binary);
    return in.good();
}

// The last path component with the path escapes shown as plain characters.
std::string displayName(const std::string& path) {
    const auto slash = path.rfind('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    struct Escape { std::string_view code; char plain; };
    static constexpr Escape escapes[] = {{"%20", ' '}, {"%21", '!'}, {"%23", '#'}, {"%2A", '*'}, {"%2a", '*'},
                                         {"%2F", '/'}, {"%2f", '/'}, {"%3F", '?'}, {"%3f", '?'}, {"%25", '%'}};
    std::string out;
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
    if (!broken) return;
    m_brokenPath = listedPath(*broken);
    const WebDocumentPtr& document = broken->document();
    if (!document) return;
    for (const auto& link : document->getIncomingLinks()) {
        const URL& from = link->getURL();
        if (!from.isValid()) continue;
        if (SiteFile* referrer = project.recordForURL(from)) m_referrers.push_back({listedPath(*referrer), true});
    }
}

std::string BrokenLinkFixer::referencedByText() const {
    return formatText(doctor_text::kReferencedBy, displayName(m_brokenPath));
}

bool BrokenLinkFixer::anySelected() const {
    for (const Referrer& r : m_referrers)
        if (r.selected) return true;
    return false;
}

bool BrokenLinkFixer::isAddress(const std::string& text) {
    return text.starts_with("file:///") || text.starts_with("ftp:/") || text.starts_with("http://");
}

std::string BrokenLinkFixer::resolveLocalTarget(const std::string& text) const {
    const auto slash = m_brokenPath.rfind('/');
    std::string folder = slash == std::string::npos ? std::string() : m_brokenPath.substr(0, slash);
    const std::string candidate = folder.ends_with('/') ? folder + text : folder + "/" + text;
    if (canRead(candidate)) return candidate;
    // The program never changes its working folder, so only a full path
    // names a file on its own.
    if (text.starts_with('/') && canRead(text)) return text;
    return {};
}

BrokenLinkFixer::Result BrokenLinkFixer::fix(const std::string& text) {
    Result result;
    std::string target = text;
    bool validated = false;
    if (!isAddress(text)) {
        target = resolveLocalTarget(text);
        if (target.empty()) {
            m_prompt.message(formatText(doctor_text::kFileDoesNotExist, text), doctor_text::kTitle);
            return result;
        }
    } else if (m_prompt.ask(doctor_text::kValidateQuestion, doctor_text::kTitle, AnswerSet::yesNo()) == Answer::Yes) {
        validated = m_validator && m_validator(text);
        if (!validated && m_prompt.ask(formatText(doctor_text::kUrlNotFound, text), doctor_text::kTitle,
                                       AnswerSet::yesNo()) != Answer::Yes)
            return result;
    }
    m_project.setLastFix(target, validated);

    LinkRewriter rewriter(m_prompt);
    for (auto it = m_referrers.begin(); it != m_referrers.end();) {
        if (!it->selected) {
            ++it;
            continue;
        }
        if (m_project.recordForKey(it->path) &&
            rewriter.rewriteLinksToTarget(it->path, m_brokenPath, target, true)) {
            it = m_referrers.erase(it);
            ++result.repaired;
        } else {
            it->selected = false;
            ++it;
        }
    }

    SiteFile* broken = m_project.recordForKey(m_brokenPath);
    if (broken) m_project.removeFromBrokenLinks(broken);
    if (m_remapAfterFix) {
        m_project.remap();
        broken = m_project.recordForKey(m_brokenPath);
    }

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
    m_project.setCurrentRecord(nullptr);
    m_prompt.message(doctor_text::kAllRepaired, doctor_text::kTitle);
    result.outcome = Outcome::Complete;
    return result;
}

}  // namespace corvell
