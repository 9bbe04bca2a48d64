#pragma once
// Repairs the links to one broken target in chosen referring files (every
// page whose link reaches the target, whatever query or fragment it adds,
// each once): decides the new target (a local path next to the broken file,
// a local path as typed, or an address the user may have validated), has
// the link rewriter repair every chosen file, takes the target out of the
// "Broken links" pockets, remaps when asked to, and tells the user how it
// went, counting only the files that really changed.
//
// Used on the GUI thread; every message and question goes through the
// UserPrompt. Referring files are held by path, so they survive a remap.
#include <functional>
#include <string>
#include <vector>

#include "project/FileFailure.h"

namespace corvell {

class CProject;
class SiteFile;
class UserPrompt;

class BrokenLinkFixer {
public:
    struct Referrer {
        std::string path;
        bool selected = true;
    };
    enum class Outcome {
        NotApplied,  // the target was refused or the user declined; nothing changed
        Partial,     // some referring files remain; the fix dialog stays open
        Complete,    // every reference was repaired; current record cleared
    };
    struct Result {
        Outcome outcome = Outcome::NotApplied;
        // Files that changed and, read again, no longer link to the target.
        int repaired = 0;
        // Chosen files that could not be read or written, with the system's
        // reason (also shown in a message before the count).
        std::vector<FileFailure> failures;
    };
    // Answers whether an address answers with a loaded document.
    using Validator = std::function<bool(const std::string& url)>;

    // broken: the broken record (usually the project's current record).
    // remapAfterFix: remap once the links are rewritten.
    BrokenLinkFixer(CProject& project, UserPrompt& prompt, SiteFile* broken, bool remapAfterFix);

    // The full path of the broken target (its address for a web address);
    // also the text the new-target field starts with.
    const std::string& brokenPath() const { return m_brokenPath; }
    // "The Broken Link "<name>" is referenced by the following files:"
    std::string referencedByText() const;

    std::vector<Referrer>& referrers() { return m_referrers; }
    const std::vector<Referrer>& referrers() const { return m_referrers; }
    bool anySelected() const;

    // By default an address is fetched once with the project's proxy
    // settings (fetchAddress); another validator replaces that.
    void setValidator(Validator validator) { m_validator = std::move(validator); }
    // Whether url answers with a document: an http or https address whose
    // reply (after redirects) is 200, a file that can be read; false for
    // anything else. Waits for the answer.
    static bool fetchAddress(const std::string& url, const std::string& proxyURL, const std::string& noProxyPattern);

    // Repairs the selected referring files so that their links point at
    // target (the new-target field's text). A file leaves the list only when
    // no link of it reaches the broken target any more (one the rewriter
    // could not change stays, deselected); after a remap, a page the fresh
    // map still finds linking to the target is listed again, so the fix is
    // Complete only when the files agree.
    Result fix(const std::string& text);

    // The target a local text stands for: the file of that name next to the
    // broken file, else the text itself as a full path; none when neither
    // can be read.
    std::string resolveLocalTarget(const std::string& text) const;
    // A text that names an address rather than a local path: it begins with
    // "file:///", "ftp:/", "http://" or "https://".
    static bool isAddress(const std::string& text);

private:
    // The fixed question, then what validating does: which address is
    // fetched and which broken link waits for it.
    std::string validateQuestion(const std::string& address) const;

    CProject& m_project;
    UserPrompt& m_prompt;
    std::string m_brokenPath;
    bool m_remapAfterFix;
    std::vector<Referrer> m_referrers;
    Validator m_validator;
};

}  // namespace corvell
