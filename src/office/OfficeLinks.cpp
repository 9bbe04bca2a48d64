/*
 * Changes the hyperlinks of Office documents on disk, and feeds their addresses to the link
 * scanner. A document goes to the first backend that handles its name; this code works out the new
 * addresses, and the backend reads and writes. retargetLinks and rebaseLinks fill a list with one
 * optional address per hyperlink, and writeChecked writes it, reads the links back and puts the
 * original bytes back when they differ from what was meant. addLink follows the same pattern with
 * its own check. The changing methods answer 1 for success, including nothing to change, and 2 for
 * failure, with the reason kept for lastError.
 */
#include "office/OfficeLinks.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <istream>

#include "office/PackageBackend.h"
#include "project/ProjectPaths.h"
#include "support/AtomicFile.h"
#include "weblib/LinkText.h"
#include "weblib/ParsedLink.h"
#include "weblib/WebScanTagVisitor.h"
#include "weblib/WebScanner.h"

namespace corvell {
namespace {

// A path is made a link; a link stays as it is.
std::string asLink(std::string_view pathOrLink) {
    // Only a leading slash marks a path, so "../a.html" and an empty text pass through unchanged.
    return !pathOrLink.empty() && pathOrLink.front() == '/' ? pathToLinkURL(pathOrLink) : std::string(pathOrLink);
}

// An address split at its first "?": the address proper and the suffix
// (from the "?" on).
std::pair<std::string, std::string> splitSuffix(const std::string& address) {
    // "a.html?x=1?y" gives "a.html" and "?x=1?y"; without a "?" the suffix is empty. Joining the
    // two parts gives the address back exactly, which lets callers change the first and append the
    // second untouched.
    const std::size_t q = address.find('?');
    if (q == std::string::npos) return {address, {}};
    return {address.substr(0, q), address.substr(q)};
}

std::string withoutQueryAndFragment(const std::string& link) {
    const ParsedLink p(link);
    // A link that can't be parsed is passed on whole instead of being put together from missing
    // parts.
    if (!p.valid()) return link;
    return composeLink(p.scheme(), p.host(), p.port(), p.path(), {}, {});
}

// The document can be opened for reading and writing (an existing file).
bool openForWriting(const std::string& path) {
    // Neither creates nor empties the file, so the test itself leaves the document unchanged.
    // Folders, pipes and devices are refused even where they could be opened.
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    ::close(fd);
    return regular;
}

// Writes go where a symbolic link points, so the link stays a link.
std::string realFile(const std::string& path) {
    std::error_code ec;
    if (!std::filesystem::is_symlink(path, ec)) return path;
    // Follows a chain of links down to the last file. A link that leads nowhere gives an error,
    // and the path is then used as given.
    const std::filesystem::path target = std::filesystem::canonical(path, ec);
    return ec ? path : target.string();
}

// The reader the scanner calls for Office documents: each hyperlink's
// address becomes a link of the document, as a page's links do.
class OfficeScanParser : public MarkupParser {
public:
    explicit OfficeScanParser(OfficeLinks& links) : m_links(links) {}
    // The stream goes unused because the backends read from a path. A document without a local
    // path, or one that can't be read, therefore adds no links, and the reason is not passed on.
    void parse(const WebDocumentPtr& document, WebScanner& scanner, std::istream&, std::int64_t) override {
        const URL& url = document->getURL();
        if (!url.isValid()) return;
        const std::string path = localPathForURL(url);
        if (path.empty() || !m_links.handles(path)) return;
        std::vector<OfficeHyperlink> links;
        if (!m_links.readLinks(path, links)) return;
        document->setBaseURL(URL());
        WebScanTagVisitor visitor(document, scanner);
        // A link with no address leads inside the document (its sub-address
        // only): no other file, and nothing broken.
        for (const OfficeHyperlink& link : links)
            if (!link.address.empty()) visitor.addDocumentLink(link.address, 0);
        visitor.finish();
    }

private:
    // Held by reference, so the OfficeLinks object must outlive the scanner's use of this parser.
    OfficeLinks& m_links;
};

}  // namespace

std::string office_text::notWrittenText(std::string_view file, std::string_view reason) {
    std::string text =
        "The links of " + std::string(file) + " could not be written as intended; the document is as it was.";
    if (!reason.empty()) text += " (" + std::string(reason) + ")";
    return text;
}

const std::vector<std::string>& officeMimeTypes() {
    // Built on the first call and kept to the end of the program, so the returned reference stays
    // valid. registerReaders goes through this list, so a new format has to be named here before
    // the scanner brings its documents to the parser.
    static const std::vector<std::string> types = {
        "application/msword",
        "application/powerpoint",
        "application/msexcel",
        "application/vnd.openxmlformats-officedocument.wordprocessingml.document",
        "application/vnd.openxmlformats-officedocument.presentationml.presentation",
        "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet",
        "application/vnd.oasis.opendocument.text",
        "application/vnd.oasis.opendocument.presentation",
        "application/vnd.oasis.opendocument.spreadsheet",
    };
    return types;
}

OfficeLinks::OfficeLinks(bool withPackages) {
    // The package backend is first in the list when present, and so is asked before those added
    // later.
    if (withPackages) m_backends.push_back(std::make_unique<PackageBackend>());
}
OfficeLinks::~OfficeLinks() = default;

// Takes ownership, and does so without m_lock, so backends belong in place before other threads
// use this object.
void OfficeLinks::addBackend(std::unique_ptr<OfficeBackend> backend) { m_backends.push_back(std::move(backend)); }

// The first backend that handles the name wins, so the order of adding decides between two that
// claim the same ending. The pointer stays owned by m_backends.
OfficeBackend* OfficeLinks::backendFor(std::string_view path) const {
    const std::string p(path);
    for (const auto& b : m_backends)
        if (b->handles(p)) return b.get();
    return nullptr;
}

bool OfficeLinks::handles(std::string_view path) const { return backendFor(path) != nullptr; }

bool OfficeLinks::readLinks(const std::string& path, std::vector<OfficeHyperlink>& links, std::string* error) {
    links.clear();
    OfficeBackend* backend = backendFor(path);
    if (!backend) {
        if (error) *error = std::string(office_text::kNotAvailable);
        return false;
    }
    if (backend->readLinks(path, links, error)) return true;
    // A backend may have filled part of the list before it failed; the caller gets none of it.
    links.clear();
    return false;
}

std::string OfficeLinks::lastError() const {
    // The text is copied while the lock is held, so another thread's failure can't change it
    // midway.
    std::lock_guard lock(m_lock);
    return m_lastError;
}

// Keeps the reason and answers 2, so that a method can record its failure and leave in one
// statement.
int OfficeLinks::failed(std::string reason) {
    std::lock_guard lock(m_lock);
    m_lastError = std::move(reason);
    return 2;
}

// addresses needs an entry for each link in before, since it is indexed without a test. before
// must be what the backend just read from this file, as the check after writing is built on it.
int OfficeLinks::writeChecked(const std::string& file, OfficeBackend& backend,
                              const std::vector<OfficeHyperlink>& before,
                              const std::vector<std::optional<std::string>>& addresses) {
    // The list that must read back. From a.html and b.html with sub-address x, and the addresses
    // none and c.html, it becomes a.html and c.html with x. A lost link, a changed order or a
    // changed sub-address therefore fails too.
    std::vector<OfficeHyperlink> intended = before;
    bool changes = false;
    for (std::size_t i = 0; i < intended.size(); ++i) {
        if (!addresses[i] || *addresses[i] == intended[i].address) continue;
        intended[i].address = *addresses[i];
        changes = true;
    }
    // Addresses equal to the present ones are no change. Without a real one the file is not
    // written at all, which still counts as success.
    if (!changes) return 1;
    const std::string real = realFile(file);
    std::string original;
    // Has to come before the write, as these bytes are the only copy to go back to.
    if (!readWholeFile(real, original)) return failed(office_text::notWrittenText(file, "it could not be read"));
    std::string why;
    std::vector<OfficeHyperlink> after;
    const bool written = backend.writeAddresses(real, addresses, &why);
    if (written && backend.readLinks(real, after, &why) && after == intended) return 1;
    // Reached without a reason when the reading back worked but gave other links; a failed write
    // or read keeps the backend's own words.
    if (written && why.empty()) why = "its links did not read back as written";
    // Whatever the write left is replaced by the document as it was.
    std::string current;
    // A document that the failed write left alone is not written again. One that can no longer be
    // read counts as changed.
    if (!readWholeFile(real, current) || current != original) (void)writeFileAtomically(real, original);
    return failed(office_text::notWrittenText(file, why));
}

int OfficeLinks::retargetLinks(const std::string& file, const std::string& oldTarget, const std::string& newTarget) {
    {
        // The lock ends with this block, before failed, which takes it again. The clearing keeps
        // an earlier call's reason from outliving a later success.
        std::lock_guard lock(m_lock);
        m_lastError.clear();
    }
    OfficeBackend* backend = backendFor(file);
    if (!backend) return failed(std::string(office_text::kNotAvailable));
    if (!openForWriting(file)) return failed("The document cannot be opened for writing: " + file);
    const std::string fileLink = pathToLinkURL(file);
    const std::string oldLink = asLink(oldTarget);
    const std::string newLink = asLink(newTarget);
    // The document may name the old target in full or relative to itself. For a document in
    // /srv/docs and a target /srv/img/x.html, the relative form is like ../img/x.html. Both are
    // normalised, as the addresses are below, so that differences in spelling alone don't hide a
    // match. A target lacking either form ends the call before the document is read.
    const std::optional<std::string> absoluteForm = normaliseLink(oldLink, true);
    const std::optional<std::string> relativeOld = makeRelativeLink(fileLink, oldLink);
    const std::optional<std::string> relativeForm =
        relativeOld ? normaliseLink(*relativeOld, true) : std::optional<std::string>();
    if (!absoluteForm || !relativeForm) return failed("The old target has no link form: " + oldTarget);
    // Stripped because each link keeps its own suffix. With a new target of ../b.html?p=1, a link
    // ending in ?x=2 becomes ../b.html?x=2 and does not get two queries. Where no relative form
    // exists, the full link is used.
    const std::string target = withoutQueryAndFragment(makeRelativeLink(fileLink, newLink).value_or(newLink));

    std::vector<OfficeHyperlink> links;
    std::string why;
    if (!backend->readLinks(file, links, &why)) return failed(office_text::notWrittenText(file, why));
    std::vector<std::optional<std::string>> addresses(links.size());
    for (std::size_t i = 0; i < links.size(); ++i) {
        const auto [proper, suffix] = splitSuffix(links[i].address);
        if (proper.empty()) continue;  // a link inside the document
        const std::optional<std::string> named = normaliseLink(pathToLinkURL(proper), true);
        // An address that can't be normalised can't be compared, so its entry stays empty and the
        // link stays as it is.
        if (!named) continue;
        // File names are told apart by letter case here; scheme and host
        // are not.
        if (sameLinkTarget(*named, *absoluteForm) || sameLinkTarget(*named, *relativeForm))
            addresses[i] = target + suffix;
    }
    return writeChecked(file, *backend, links, addresses);
}

// newPath is where the document is now, and only that file is opened; oldPath serves to work out
// what its relative links meant. Moved from /srv/a/d.docx to /srv/b/c/d.docx, the address
// x.html?q=1 is resolved to /srv/a/x.html and written as ../../a/x.html?q=1.
int OfficeLinks::rebaseLinks(const std::string& newPath, const std::string& oldPath) {
    {
        std::lock_guard lock(m_lock);
        m_lastError.clear();
    }
    OfficeBackend* backend = backendFor(newPath);
    if (!backend) return failed(std::string(office_text::kNotAvailable));
    if (!openForWriting(newPath)) return failed("The document cannot be opened for writing: " + newPath);
    const std::string oldLink = asLink(oldPath);
    const std::string newLink = asLink(newPath);
    std::vector<OfficeHyperlink> links;
    std::string why;
    if (!backend->readLinks(newPath, links, &why)) return failed(office_text::notWrittenText(newPath, why));
    std::vector<std::optional<std::string>> addresses(links.size());
    for (std::size_t i = 0; i < links.size(); ++i) {
        const auto [proper, suffix] = splitSuffix(links[i].address);
        const std::optional<std::string> normal = normaliseLink(proper, true);
        if (!normal) continue;
        const ParsedLink parsed(*normal);
        if (!parsed.valid()) continue;
        std::optional<std::string> rebased;
        // Relative addresses are resolved against the old place, and file links already name their
        // target in full. Others, such as web addresses, don't depend on where the document is and
        // keep an empty entry.
        if (parsed.kind() == kLinkRelative && !parsed.path().empty()) rebased = resolveIfRelative(oldLink, *normal);
        else if (parsed.kind() == kLinkFile)
            rebased = composeLink(parsed.scheme(), parsed.host(), parsed.port(), parsed.path(), {}, {});
        if (!rebased) continue;
        // File links pass through here too, so a full one becomes relative to the new place where
        // that is possible.
        addresses[i] = makeRelativeLink(newLink, *rebased).value_or(*rebased) + suffix;
    }
    return writeChecked(newPath, *backend, links, addresses);
}

int OfficeLinks::addLink(const std::string& path, const std::string& text, const std::string& address,
                         const std::string& subAddress) {
    {
        std::lock_guard lock(m_lock);
        m_lastError.clear();
    }
    OfficeBackend* backend = backendFor(path);
    if (!backend) return failed(std::string(office_text::kNotAvailable));
    if (!openForWriting(path)) return failed("The document cannot be opened for writing: " + path);
    const std::string real = realFile(path);
    std::vector<OfficeHyperlink> before, after;
    std::string why;
    // Both the links and the bytes are taken before the change: the links for the check, the bytes
    // for going back.
    if (!backend->readLinks(real, before, &why)) return failed(office_text::notWrittenText(path, why));
    std::string original;
    if (!readWholeFile(real, original)) return failed(office_text::notWrittenText(path, "it could not be read"));
    const OfficeHyperlink added{address, subAddress};
    const bool written = backend->addLink(real, text, added, &why);
    // The count is tested first, so a document that gained two links or lost one fails without a
    // search.
    if (written && backend->readLinks(real, after, &why) && after.size() == before.size() + 1) {
        // The links it had, in their order, and the new one among them (the
        // document may hold the same link already).
        for (std::size_t at = 0; at < after.size(); ++at) {
            // The search accepts the new link at whatever position the backend gave it. With A and
            // B before and N, A, B after, taking out the first leaves the old list. If A is added
            // to a document holding only A, taking out either one does.
            if (!(after[at] == added)) continue;
            std::vector<OfficeHyperlink> rest = after;
            rest.erase(rest.begin() + static_cast<std::ptrdiff_t>(at));
            if (rest == before) return 1;
        }
    }
    if (written && why.empty()) why = "the new link did not read back";
    std::string current;
    // As in writeChecked, the old bytes go back only if the file differs from them or can't be
    // read.
    if (!readWholeFile(real, current) || current != original) (void)writeFileAtomically(real, original);
    return failed(office_text::notWrittenText(path, why));
}

void OfficeLinks::registerReaders(WebScanner& scanner) {
    // One parser serves all the types, since it picks the backend by the file's name and not by
    // its type.
    auto parser = std::make_shared<OfficeScanParser>(*this);
    for (const std::string& type : officeMimeTypes()) scanner.registerParser(type, parser);
}

}  // namespace corvell
