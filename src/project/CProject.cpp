#include "project/CProject.h"

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <functional>
#include <optional>
#include <queue>
#include <sstream>
#include <unordered_set>

#include "project/OperationHistory.h"
#include "project/ProgressReporter.h"
#include "project/ProjectPaths.h"
#include "project/SiteScanStrategy.h"
#include "project/UserPrompt.h"
#include "support/AtomicFile.h"
#include "support/PointerSet.h"
#include "support/SitePaths.h"

namespace corvell {

namespace {

// Passes a long operation's progress on (to nothing when to is null), but
// never asks it to stop.
class UnstoppableProgress : public ProgressReporter {
public:
    explicit UnstoppableProgress(ProgressReporter* to) : m_to(to) {}
    void setStatus(std::string_view text) override {
        if (m_to) m_to->setStatus(text);
    }
    void begin(std::string_view label, int count) override {
        if (m_to) m_to->begin(label, count);
    }
    void setPosition(int position) override {
        if (m_to) m_to->setPosition(position);
    }
    void end() override {
        if (m_to) m_to->end();
    }

private:
    ProgressReporter* m_to;
};

constexpr std::string_view kVersion203 = "Corvell Version 2.03";
constexpr std::string_view kVersion20 = "Corvell Version 2.0";
constexpr std::string_view kHomePageHeader = "[ Home Page ]";
constexpr std::string_view kLinkMapHeader = "[ Link Map ]";
constexpr std::string_view kPocketHeader = "[ Bag ]";
constexpr std::string_view kV1HomePageHeader = "[Home Page]";
constexpr std::string_view kV1PocketHeader = "[Bag]";
constexpr std::string_view kFileMarker = "[nv_bag_filename]";
constexpr std::string_view kCommandMarker = "[nv_bag_command]";
constexpr std::string_view kRemapStoppedText =
    "Mapping was stopped before it had read every page: the project keeps its map from before.";

// "It is damaged at line N: why", for a project file that cannot be read on.
std::string damagedAtLine(size_t line, std::string_view why) {
    std::string text = "It is damaged at line ";
    text += std::to_string(line);
    text += ": ";
    text += why;
    return text;
}

// Lines end at "\n"; a "\r" before it belongs to the line end.
std::vector<std::string> splitLines(const std::string& text) {
    // A final line end adds no empty line, but an empty line in between is kept: "a\r\n\nb\n"
    // gives "a", "" and "b".
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        const bool last = end == std::string::npos;
        if (last) end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(std::move(line));
        start = last ? text.size() : end + 1;
    }
    return lines;
}

bool hasLineBreak(std::string_view text) { return text.find_first_of("\r\n") != std::string_view::npos; }

// A folder as the messages name it: the root, kept as an empty path, is "/".
std::string folderText(const std::string& folder) { return folder.empty() ? "/" : folder; }

// The same folder, named the same way or reached through a link.
bool sameFolder(const std::string& a, const std::string& b) {
    if (a == b) return true;
    std::error_code ec;
    return std::filesystem::equivalent(folderText(a), folderText(b), ec) && !ec;
}

// The text of a file's address (or its address path) up to its folder's
// final "/".
std::string folderAddress(std::string_view file) { return std::string(file.substr(0, file.rfind('/') + 1)); }

}  // namespace

CProject::CProject(ProjectContext context)
    : m_context(std::move(context)), m_scanner(makeScanner()), m_history(std::make_unique<OperationHistory>()) {}

CProject::CProject(ProjectContext context, std::string projectFilePath) : CProject(std::move(context)) {
    m_projectFilePath = std::move(projectFilePath);
}

// Nothing is saved here. Changes are kept only if save or close ran before.
CProject::~CProject() { clear(); }

std::unique_ptr<WebScanner> CProject::makeScanner() const {
    auto scanner = std::make_unique<WebScanner>(nullptr, false, 3);
    scanner->setProxyURL(m_context.proxyURL);
    scanner->setNoProxyPattern(m_context.noProxyPattern);
    if (m_context.connectionFactory) scanner->setConnectionFactory(m_context.connectionFactory);
    return scanner;
}

// The proxy values go into the context for the scanners that makeScanner builds later, and into
// the present scanner for its next requests. The choice about office documents is looked at when
// scanSite next runs.
void CProject::setNetworkSettings(std::string proxyURL, std::string noProxyPattern, bool mapOfficeDocuments) {
    m_context.proxyURL = std::move(proxyURL);
    m_context.noProxyPattern = std::move(noProxyPattern);
    m_context.mapOfficeDocuments = mapOfficeDocuments;
    if (m_scanner) {
        m_scanner->setProxyURL(m_context.proxyURL);
        m_scanner->setNoProxyPattern(m_context.noProxyPattern);
    }
}

std::string CProject::webRootFolder() const {
    const std::string homePath = localPathForURL(URL(m_homePage));
    if (homePath.empty() || homePath.front() != '/') return {};
    std::string home(folderOf(homePath));
    if (home.empty()) home = "/";
    std::string root = std::filesystem::path(m_context.webRoot).lexically_normal().string();
    while (root.size() > 1 && root.back() == '/') root.pop_back();
    if (root.empty() || root.front() != '/') return home;
    const bool holdsHome = root == "/" || home == root || (home.starts_with(root) && home[root.size()] == '/');
    return holdsHome ? root : home;
}

std::string CProject::webRootURL() const {
    const std::string folder = webRootFolder();
    if (folder.empty()) return {};
    std::string url = fileURLForPath(folder);
    if (url.back() != '/') url += '/';
    return url;
}

void CProject::message(std::string_view text) const {
    if (m_context.prompt) m_context.prompt->message(text, kAppTitle);
}

// --- Life cycle ----------------------------------------------------------

bool CProject::refuseOpen(std::string reason) {
    m_openFailure = std::move(reason);
    return false;
}

bool CProject::open(const std::string& path) {
    bool ok = true;
    m_openFailure.clear();
    if (!path.empty()) {
        close();
        m_projectFilePath = path;
        ok = readProjectFile();
    }
    // A link map read from its file knows its links already; the root holds
    // for what is read later (the pages an editor saved).
    m_scanner->setWebRoot(webRootURL());
    markSiteFiles();
    return ok;
}

bool CProject::readProjectFile() {
    std::string text;
    if (!readWholeFile(m_projectFilePath, text)) {
        message(project_text::kCannotRead);
        return false;
    }
    const std::vector<std::string> lines = splitLines(text);
    if (lines.empty()) return refuseOpen("It is empty: it is not a Corvell project file.");
    if (lines.front() == kVersion203) return readLayout2(lines, Layout::V203);
    if (lines.front() == kVersion20) return readLayout2(lines, Layout::V20);
    return readLayout1(lines);
}

bool CProject::readLayout2(const std::vector<std::string>& lines, Layout layout) {
    // A file that holds nothing but its version line is not a project, nor
    // is one that never names its home page and link map: reading it would
    // give an empty project that looks like a clean site.
    if (lines.size() == 1) return refuseOpen("It is damaged: it ends at line 1, after its version line.");
    enum class State { None, HomePage, LinkMap, Pocket, PocketItems };
    State state = State::None;
    bool homePageRead = false, linkMapRead = false;
    for (size_t i = 1; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        if (line == kHomePageHeader) {
            state = State::HomePage;
            continue;
        }
        if (line == kLinkMapHeader) {
            state = State::LinkMap;
            continue;
        }
        if (line == kPocketHeader) {
            state = State::Pocket;
            continue;
        }
        switch (state) {
            case State::HomePage:
                m_homePage = line;
                homePageRead = true;
                state = State::None;
                break;
            case State::LinkMap:
                // The link map belongs to the home page named before it; a
                // file that names none first was not written as a project.
                if (!homePageRead)
                    return refuseOpen(damagedAtLine(i + 1, "the link map is named before the home page."));
                m_linkMapPath = line;
                if (!placeProjectFolder(layout)) return false;
                if (!loadLinkMap(layout)) return false;
                linkMapRead = true;
                state = State::None;
                break;
            case State::Pocket:
                m_pockets.push_back(std::make_unique<Pocket>(line));
                state = State::PocketItems;
                break;
            case State::PocketItems: addPocketLine(*m_pockets.back(), line); break;
            case State::None: break;
        }
    }
    if (!homePageRead || !linkMapRead)
        return refuseOpen("It is damaged: it ends at line " + std::to_string(lines.size()) + " without naming its " +
                          (homePageRead ? "link map." : "home page."));
    // A link map is made by mapping from the home page, so it always holds
    // it. One that does not belongs to another project, or one of the two
    // files is damaged: read anyway, every file would be an orphan and the
    // site would look free of broken links.
    const URL home(m_homePage);
    if (!home.isValid() || !m_scanner->findDocument(home)->isPresent()) {
        message(project_text::homePageNotInLinkMapText(m_homePage, m_linkMapPath));
        return false;
    }
    if (m_folderMove && m_context.prompt)
        m_context.prompt->warning(
            project_text::projectMovedText(folderText(m_folderMove->from), folderText(m_folderMove->to)), kAppTitle);
    return true;
}

bool CProject::placeProjectFolder(Layout layout) {
    m_folderMove.reset();
    const URL home(m_homePage);
    // A layout 2.0 map is made again from the home page, and that step
    // tells of one that is no address at all.
    if (layout == Layout::V20 && !home.isValid()) return true;
    std::error_code ec;
    const std::string projectFile = std::filesystem::absolute(m_projectFilePath, ec).lexically_normal().string();
    const std::string folder(folderOf(projectFile));
    const auto refuse = [&] {
        message(project_text::homePageNotInProjectFolderText(m_homePage, folderText(folder)));
        return false;
    };
    // Every check below looks at one or two paths: a home page that is not
    // a file of the project's folder would otherwise have the whole tree of
    // whatever folder it names walked.
    const std::string homePath = localPathForURL(home);
    if (homePath.empty() || homePath.front() != '/') return refuse();
    const std::string storedFolder(folderOf(homePath));
    if (sameFolder(storedFolder, folder)) {
        // A home page that has gone shows as broken; one that is a folder
        // is not a page.
        if (std::filesystem::exists(homePath, ec) && !std::filesystem::is_regular_file(homePath, ec)) return refuse();
        return true;
    }
    const std::string name = homePath.substr(storedFolder.size() + 1);
    const std::string movedHome = folder + "/" + name;
    if (name.empty() || !std::filesystem::is_regular_file(movedHome, ec)) return refuse();
    const std::string movedHomePage = fileURLForPath(movedHome);
    const URL movedHomeURL(movedHomePage);
    m_folderMove = FolderMove{storedFolder,
                              folder,
                              folderAddress(home.toStringNoRef()),
                              folderAddress(movedHomeURL.toStringNoRef()),
                              folderAddress(home.getPath()),
                              folderAddress(movedHomeURL.getPath())};
    m_homePage = movedHomePage;
    m_linkMapPath = movedPath(m_linkMapPath);
    return true;
}

const std::string& CProject::movedFromFolder() const {
    static const std::string none;
    return m_folderMove ? m_folderMove->from : none;
}

std::string CProject::movedPath(const std::string& path) const {
    if (!m_folderMove) return path;
    const std::string& from = m_folderMove->from;
    if (path.size() <= from.size() + 1 || path.compare(0, from.size(), from) != 0 || path[from.size()] != '/')
        return path;
    return m_folderMove->to + path.substr(from.size());
}

std::optional<URL> CProject::movedURL(const URL& url) const {
    if (!m_folderMove || !url.isValid() || url.getProtocol() != "file") return std::nullopt;
    const FolderMove& move = *m_folderMove;
    const std::string_view path = url.getPath();
    if (!path.starts_with(move.fromPath)) return std::nullopt;
    const std::string newPath = move.toPath + std::string(path.substr(move.fromPath.size()));
    // The text a link was written as stays as written (the map keeps it),
    // unless it named the old folder in full.
    const std::string_view spec = url.getSpec();
    std::optional<std::string> newSpec;
    if (spec.starts_with(move.fromURL)) newSpec = move.toURL + std::string(spec.substr(move.fromURL.size()));
    // Field by field, so that nothing else of the address changes: the
    // path is the fifth text field, the spec the eighth.
    URL moved = url;
    int field = 0;
    moved.readFields(
        [&](std::string& text) {
            if (field == 4) text = newPath;
            if (field == 7 && newSpec) text = *newSpec;
            ++field;
        },
        [](std::int32_t&) {}, [](bool&) {});
    return moved;
}

bool CProject::loadMovedLinkMap(std::istream& in) {
    RAMCacheWebDocumentCollection stored;
    const bool ok = stored.loadDocuments(in);
    std::vector<WebDocumentPtr> documents;
    documents.reserve(stored.getDocumentCount());
    for (const auto& [key, doc] : stored.documents()) documents.push_back(doc);
    const auto moveLinks = [this](const WebDocument::Links& links) {
        WebDocument::Links out;
        out.reserve(links.size());
        for (const WebLinkPtr& link : links) {
            const std::optional<URL> url = movedURL(link->getURL());
            out.push_back(url ? makeWebLink(*url, link->getKind()) : link);
        }
        return out;
    };
    // Each document is moved before the scanner holds it, so that it is
    // filed (and, unread, queued) under its new address only.
    for (const WebDocumentPtr& doc : documents) {
        if (const std::optional<URL> url = movedURL(doc->getURL())) doc->setURL(*url);
        const WebDocument::Links outgoing = moveLinks(doc->getOutgoingLinks());
        doc->clearOutgoingLinks();
        for (const WebLinkPtr& link : outgoing) doc->addOutgoingLink(link);
        doc->setIncomingLinks(moveLinks(doc->getIncomingLinks()));
        if (const std::optional<URL> url = movedURL(doc->getRedirectURL())) doc->setRedirectURL(*url);
        m_scanner->addDocument(doc);
    }
    return ok;
}

bool CProject::readLayout1(const std::vector<std::string>& lines) {
    // Any text without a version line reads as this layout; only one that
    // names its home page is a project (random bytes or a stray text file
    // named .wsp are not).
    const std::string prefix = std::string(folderOf(m_projectFilePath)) + "/";
    enum class State { None, HomePage, Pocket, PocketItems };
    State state = State::None;
    bool homePageRead = false;
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        if (line == kV1HomePageHeader) {
            state = State::HomePage;
            continue;
        }
        if (line == kV1PocketHeader) {
            state = State::Pocket;
            continue;
        }
        switch (state) {
            case State::HomePage:
                if (std::string home = prefix + line; !createFromFile(home)) {
                    std::string why = "its home page \"";
                    why += home;
                    why += "\" could not be mapped.";
                    return refuseOpen(damagedAtLine(i + 1, why));
                }
                homePageRead = true;
                state = State::None;
                break;
            case State::Pocket:
                m_pockets.push_back(std::make_unique<Pocket>(line));
                state = State::PocketItems;
                break;
            case State::PocketItems:
                if (SiteFile* record = recordForKey(prefix + line)) m_pockets.back()->add(record);
                break;
            case State::None: break;
        }
    }
    if (!homePageRead) return refuseOpen("It is not a Corvell project file: it names no home page.");
    return true;
}

void CProject::addPocketLine(Pocket& pocket, const std::string& line) const {
    std::string key = line;
    std::optional<std::string> command;
    if (const auto marker = line.find(kFileMarker); marker != std::string::npos) {
        const std::string rest = line.substr(marker + kFileMarker.size());
        if (const auto cmd = rest.find(kCommandMarker); cmd != std::string::npos) {
            key = rest.substr(0, cmd);
            command = rest.substr(cmd + kCommandMarker.size());
        }
    }
    if (SiteFile* record = recordForKey(movedPath(key))) pocket.add(PocketEntry{record, std::move(command)});
}

bool CProject::loadLinkMap(Layout layout) {
    if (layout == Layout::V20 || m_regenerate.load()) {
        const URL home(m_homePage);
        bool ok = home.isValid();
        if (ok) ok = scanSite(home);
        if (ok) ok = buildFolderTree(home);
        if (layout == Layout::V20 && !ok) {
            std::string text = "Unable to read or regenerate the file \"";
            text += m_linkMapPath;
            text += "\"\n.  This file contains all the link information for your project.\n\n";
            text += "Please recreate the project from your root web page using the\n";
            text += "New Project -> From File... command under the File menu.\n";
            message(text);
            return false;
        }
        return true;
    }
    std::string text;
    bool ok = !m_linkMapPath.empty() && readWholeFile(m_linkMapPath, text);
    if (ok) {
        std::istringstream in(std::move(text));
        ok = m_folderMove ? loadMovedLinkMap(in) : m_scanner->loadDocuments(in);
    }
    if (!ok) {
        std::string msg = "The file \"";
        msg += m_linkMapPath;
        msg +=
            "\"\ncould not be found or is invalid.  This file\ncontains all the link information for your project.\n";
        message(msg);
        return false;
    }
    indexCollection();
    buildFolderTree(URL(m_homePage));
    return true;
}

bool CProject::createFromFile(const std::string& homePagePath) {
    close();
    std::error_code ec;
    std::filesystem::path full = std::filesystem::absolute(homePagePath, ec);
    if (ec) return false;
    const std::string path = full.lexically_normal().string();
    // A "home page" named like its own project file or link map (x.wsp,
    // x.wsm) would be written over by the save below.
    if (replaceExtension(path, ".wsp") == path || replaceExtension(path, ".wsm") == path) return false;
    m_homePage = fileURLForPath(path);
    const URL home(m_homePage);
    if (!home.isValid()) return false;
    if (!scanSite(home) || !buildFolderTree(home)) return false;
    m_linkMapPath = replaceExtension(path, ".wsm");
    m_projectFilePath = replaceExtension(path, ".wsp");
    markSiteFiles();
    const bool saved = save();
    if (saved && m_mappingStopped)
        message("Mapping was stopped after " + std::to_string(m_scanner->getDocumentCount()) +
                " files: the project's map holds only the pages read so far. Remap the project to map the whole "
                "site.");
    return saved;
}

bool CProject::save() { return save(m_projectFilePath); }

// The order matters to readLayout2: the home page, then the link map, then the pockets, whose
// entries need the records made from the first two.
std::string CProject::formatProjectFile() const {
    std::string out;
    out += kVersion203;
    out += '\n';
    out += kHomePageHeader;
    out += '\n';
    out += m_homePage;
    out += '\n';
    out += kLinkMapHeader;
    out += '\n';
    out += m_linkMapPath;
    out += '\n';
    for (const auto& pocket : m_pockets) {
        out += kPocketHeader;
        out += '\n';
        out += pocket->name();
        out += '\n';
        for (const PocketEntry& entry : pocket->entries()) {
            if (!entry.file) continue;
            const std::string& key = entry.file->key();
            // A line break inside a key or command cannot be written as one
            // entry line; it would turn into lines of its own on reading.
            if (hasLineBreak(key) || (entry.command && hasLineBreak(*entry.command))) continue;
            if (entry.command) {
                out += kFileMarker;
                out += key;
                out += kCommandMarker;
                out += *entry.command;
            } else {
                out += key;
            }
            out += '\n';
        }
    }
    return out;
}

bool CProject::save(const std::string& path) {
    const auto cannotWrite = [&](const std::string& error) {
        std::string text(project_text::kCannotWrite);
        if (!error.empty()) text += "\n\n" + path + ": " + error;
        message(text);
        return false;
    };
    if (path.empty()) return cannotWrite({});
    // Both files are written in full beside the old ones before either
    // replaces its original: a disk that fills up leaves the old pair (or,
    // for a new project, none), never an empty or partial project file or
    // link map that would stop the next open.
    AtomicFile projectFile(path);
    if (!projectFile.write(formatProjectFile())) return cannotWrite(projectFile.error());
    bool newLinkMap = false;
    if (!m_linkMapPath.empty()) {
        std::ostringstream out;
        m_scanner->saveDocuments(out);
        std::error_code ec;
        newLinkMap = !std::filesystem::exists(std::filesystem::symlink_status(m_linkMapPath, ec));
        AtomicFile linkMap(m_linkMapPath);
        // A project file beside a stale link map would show the site as it
        // was before: the failure is the user's to know.
        if (!linkMap.write(out.str()) || !linkMap.commit()) {
            message(project_text::linkMapNotWrittenText(m_linkMapPath, linkMap.error()));
            return false;
        }
    }
    if (!projectFile.commit()) {
        // A link map of its own with no project file to name it is no project.
        std::error_code ec;
        if (newLinkMap) std::filesystem::remove(m_linkMapPath, ec);
        return cannotWrite(projectFile.error());
    }
    return true;
}

// A project lacking either path is not saved. The memory is emptied even when saving fails, so a
// caller that wants to keep the data has to call save first and look at its result.
bool CProject::close() {
    bool ok = true;
    if (!m_projectFilePath.empty() && !m_linkMapPath.empty()) ok = save();
    clear();
    return ok;
}

void CProject::deleteFolderTree() {
    m_folderTree.reset();
    std::lock_guard lock(m_lock);
    m_rootFolder.clear();
}

void CProject::clear() {
    m_pockets.clear();
    m_selection.clear();
    m_currentRecord = nullptr;
    m_scanner = makeScanner();
    deleteFolderTree();
    m_recordsByKey.clear();
    m_records.clear();
    m_projectFilePath.clear();
    m_linkMapPath.clear();
    m_homePage.clear();
    m_folderMove.reset();
}

bool CProject::fullRemap() {
    const std::string path = m_projectFilePath;
    if (!save(path)) return false;
    clear();
    m_regenerate.store(true);
    bool ok = open(path);
    m_regenerate.store(false);
    if (m_mappingStopped) {
        // Read again as saved a moment ago; nothing was written since.
        clear();
        ok = open(path);
        m_mappingStopped = true;
        message(kRemapStoppedText);
    }
    m_projectFilePath = path;
    return ok;
}

void CProject::remap() {
    std::vector<std::string> changed;
    {
        std::lock_guard lock(m_lock);
        if (!m_changedFiles.empty() && !m_fullRemap.load()) changed = std::move(m_changedFiles);
        m_changedFiles.clear();
        m_regenerate.store(false);
        m_fullRemap.store(false);
    }
    if (!changed.empty()) {
        incrementalRemap(changed);
        return;
    }
    notifyViews(ViewHint::RemapAboutToStart);
    clearSelection();
    if (URL(m_homePage).isValid() && fullRemap()) notifyViews(ViewHint::LinkMapRebuilt);
    std::lock_guard lock(m_lock);
    m_changedFiles.clear();
}

void CProject::incrementalRemap(const std::vector<std::string>& changedFiles) {
    notifyViews(ViewHint::RemapAboutToStart);
    clearSelection();
    const URL home(m_homePage);
    // The pages read again, with the addresses they linked to before.
    std::vector<WebDocumentPtr> reread;
    std::vector<std::unordered_set<std::string>> linkedBefore;
    for (const std::string& path : changedFiles) {
        const bool known = recordForKey(path) != nullptr;
        SiteFile* record = addFileRecord(path);
        if (!record) continue;
        // A file new to the project is outside the map until a page links to it.
        if (!known) record->setOrphan(true);
        if (!m_scanner->containsURL(record->url())) continue;
        // A page of the map: fetched anew by the next scan, its old links
        // forgotten there.
        const WebDocumentPtr doc = m_scanner->findDocument(record->url());
        std::unordered_set<std::string>& before = linkedBefore.emplace_back();
        for (const WebLinkPtr& link : doc->getOutgoingLinks()) before.insert(link->getURL().toStringNoRef());
        doc->setState(WebDocument::State::Unscanned);
        doc->setReservedA(0);
        doc->setReservedB(0);
        reread.push_back(doc);
    }
    if (!reread.empty() && home.isValid()) {
        // The changed pages are read to the end: a stop half way would leave
        // them without their links, and the map saved after would say so.
        UnstoppableProgress progress(m_context.progress);
        SiteScanStrategy strategy(home, &progress, webRootURL());
        m_scanner->setWebRoot(webRootURL());
        if (m_context.mapOfficeDocuments && m_context.registerOfficeReaders)
            m_context.registerOfficeReaders(*m_scanner);
        m_scanner->scanWeb(strategy, true);
        if (m_context.progress) m_context.progress->setStatus(kReadyText);
        indexNewDocuments(reread);
        // Depths and the order of incoming links as a first map of the same
        // pages gives them, so that the saved map does not drift from one.
        m_scanner->settleAsFirstScan(home);
        std::vector<URL> takenAway;
        std::vector<URL> added;
        for (std::size_t i = 0; i < reread.size(); ++i) {
            std::unordered_set<std::string> now;
            const bool leadsOn = !recordForURL(reread[i]->getURL())->isOrphan();
            for (const WebLinkPtr& link : reread[i]->getOutgoingLinks()) {
                std::string text = link->getURL().toStringNoRef();
                if (!linkedBefore[i].contains(text) && leadsOn) added.push_back(link->getURL());
                now.insert(std::move(text));
            }
            for (const std::string& text : linkedBefore[i])
                if (!now.contains(text)) takenAway.emplace_back(text);
        }
        // A page that lost a link to it is usually still reached another way;
        // only when one is not does the whole site need marking again.
        const bool lost = std::any_of(takenAway.begin(), takenAway.end(), [this](const URL& target) {
            const WebDocumentPtr doc = m_scanner->findDocument(target);
            return doc && !stillReached(*doc);
        });
        if (lost) {
            // What only the old links reached is now outside the site, and
            // outside the map.
            for (auto& [key, record] : m_records) record->setOrphan(true);
            PointerSet reached;
            markReached({home}, &reached, false);
            dropUnreachedDocuments(reached);
        } else {
            // Links were only added: what they reach joins the site.
            markReached(added, nullptr, true);
        }
    }
    notifyViews(ViewHint::LinkMapRebuilt);
    std::lock_guard lock(m_lock);
    m_regenerate.store(false);
    m_fullRemap.store(false);
}

bool CProject::stillReached(const WebDocument& target) const {
    const URL home(m_homePage);
    if (!home.isValid()) return false;
    const WebDocument* const homeDoc = m_scanner->findDocument(home).get();
    if (!homeDoc) return false;
    std::string key;
    const auto documentOf = [&](const URL& url) -> const WebDocument* {
        if (!url.isValid()) return nullptr;
        key.clear();
        url.appendTextNoRef(key);
        const WebDocumentPtr* doc = m_scanner->lookupKey(key);
        return doc ? doc->get() : nullptr;
    };
    // Backwards from the target through the pages that link to it, nearest
    // the home page first (by the depth the scan gave them), until the home
    // page. Each step is checked against the page's own links, so a stale
    // referrer proves nothing.
    struct Step {
        std::int32_t depth;
        const WebDocument* page;
        const WebDocument* linksTo;  // null for the target itself
        bool operator>(const Step& other) const { return depth > other.depth; }
    };
    std::priority_queue<Step, std::vector<Step>, std::greater<>> queue;
    queue.push({target.getDepth(), &target, nullptr});
    PointerSet seen;
    while (!queue.empty()) {
        const Step step = queue.top();
        queue.pop();
        if (seen.contains(step.page)) continue;
        if (step.linksTo) {
            const auto& out = step.page->getOutgoingLinks();
            const bool links = std::any_of(
                out.begin(), out.end(), [&](const WebLinkPtr& l) { return documentOf(l->getURL()) == step.linksTo; });
            if (!links) continue;
        }
        if (step.page == homeDoc) return true;
        seen.insert(step.page);
        for (const WebLinkPtr& in : step.page->getIncomingLinks())
            if (const WebDocument* referrer = documentOf(in->getURL()); referrer && !seen.contains(referrer))
                queue.push({referrer->getDepth(), referrer, step.page});
    }
    return false;
}

void CProject::indexNewDocuments(const std::vector<WebDocumentPtr>& reread) {
    // Whatever the scan added hangs below the pages read again: walk from
    // them through the documents that have no record of their own yet.
    PointerSet seen;
    std::vector<WebDocumentPtr> stack(reread.begin(), reread.end());
    std::string key;
    while (!stack.empty()) {
        const WebDocumentPtr doc = std::move(stack.back());
        stack.pop_back();
        const auto follow = [&](const URL& target) {
            if (!target.isValid()) return;
            key.clear();
            target.appendTextNoRef(key);
            const WebDocumentPtr* next = m_scanner->lookupKey(key);
            if (!next || !seen.insert(next->get())) return;
            SiteFile* record = recordForURL((*next)->getURL());
            if (record && record->document() == *next) return;
            if (record) {
                // Made from the disk before its file joined the map.
                record->setDocument(*next);
            } else {
                std::string recordKey = SiteFile::keyForURL((*next)->getURL());
                const auto it =
                    m_records.emplace(std::move(recordKey), std::make_unique<SiteFile>((*next)->getURL(), *next)).first;
                m_recordsByKey.emplace(it->first, it->second.get());
                // Until the marking finds it reached.
                it->second->setOrphan(true);
            }
            stack.push_back(*next);
        };
        if (doc->getState() == WebDocument::State::Redirected) follow(doc->getRedirectURL());
        for (const WebLinkPtr& link : doc->getOutgoingLinks()) follow(link->getURL());
    }
}

void CProject::dropUnreachedDocuments(const PointerSet& reached) {
    std::vector<WebDocumentPtr> unreached;
    for (const auto& [text, doc] : m_scanner->documents())
        if (doc && doc->isPresent() && !reached.contains(doc.get())) unreached.push_back(doc);
    for (const WebDocumentPtr& doc : unreached) {
        // What it linked to no longer hears of it.
        for (const WebLinkPtr& link : doc->getOutgoingLinks())
            if (const WebDocumentPtr target = m_scanner->findDocument(link->getURL()); target && target != doc)
                target->removeIncomingLinks(doc->getURL());
        m_scanner->removeDocument(doc);
        // A file of the folder tree stays known, as a file outside the map.
        if (SiteFile* record = recordForURL(doc->getURL()))
            record->setDocument(std::make_shared<WebDocument>(record->url(), 0));
    }
}

// --- Scanning and indexing ------------------------------------------------

bool CProject::scanSite(const URL& url) {
    // The home page is not always set yet: the root follows the page mapped.
    if (m_homePage.empty()) m_homePage = url.toStringNoRef();
    SiteScanStrategy strategy(url, m_context.progress, webRootURL());
    m_scanner->setWebRoot(webRootURL());
    if (m_context.mapOfficeDocuments && m_context.registerOfficeReaders) m_context.registerOfficeReaders(*m_scanner);
    if (!m_scanner->containsURL(url)) m_scanner->addDocument(std::make_shared<WebDocument>(url, 0));
    const bool finished = m_scanner->scanWeb(strategy, false);
    // Asked before "Ready", which ends the stop request with the mapping.
    m_mappingStopped = !finished && m_context.progress && m_context.progress->stopRequested();
    if (m_context.progress) m_context.progress->setStatus(kReadyText);
    return indexCollection();
}

// Adds records for documents that have none yet and leaves the others alone, so it can be called
// again after a further scan. False means that the collection is empty.
bool CProject::indexCollection() {
    indexDocuments(*m_scanner, m_records,
                   [this](std::string_view key, SiteFile* record) { m_recordsByKey.emplace(key, record); });
    return m_scanner->getDocumentCount() != 0;
}

void CProject::indexDocuments(const RAMCacheWebDocumentCollection& collection, Records& records,
                              const std::function<void(std::string_view key, SiteFile* record)>& added) {
    for (const auto& [text, doc] : collection.documents()) {
        if (!doc || !doc->isPresent()) continue;
        const URL& url = doc->getURL();
        std::string key = SiteFile::keyForURL(url);
        // Several documents can share one key; the first one met gets the record.
        if (records.find(key) != records.end()) continue;
        const auto it = records.emplace(std::move(key), std::make_unique<SiteFile>(url, doc)).first;
        // The callback gets the key as stored in the table, since the local string has been moved
        // away.
        if (added) added(it->first, it->second.get());
    }
}

bool CProject::buildFolderTree(const URL& homePage) {
    const std::string homePath = localPathForURL(homePage);
    std::string folder(folderOf(homePath));
    if (homePath.empty() || homePath.front() != '/') return false;
    if (folder.empty()) folder = "/";
    std::error_code ec;
    if (!std::filesystem::is_directory(folder, ec)) return false;
    deleteFolderTree();
    m_folderTree = std::make_unique<ProjectFolderNode>(this, ProjectFolderNode::Kind::Folder, folder, nullptr);
    {
        std::lock_guard lock(m_lock);
        m_rootFolder = folder;
    }
    m_folderTree->buildFromDisk([this](const std::string& path) { return addFileRecord(path); }, m_context.progress);
    if (m_context.progress) m_context.progress->setStatus(kReadyText);
    return true;
}

void CProject::markSiteFiles() {
    for (auto& [key, record] : m_records) record->setOrphan(true);
    const URL home(m_homePage);
    if (!home.isValid()) return;
    markReached({home}, nullptr, false);
}

void CProject::markReached(const std::vector<URL>& from, PointerSet* reached, bool stopAtSiteFiles) {
    // Every file reached from the starting addresses, following links (and
    // redirects) with an explicit stack so that long link chains cannot
    // exhaust the call stack. Equal links share one record, so most repeats
    // are caught by the record's address alone; an address that names a
    // document is met once per document, by the document's address; the few
    // with no document are met once per key text.
    PointerSet seenLinks;
    PointerSet seenDocuments;
    std::unordered_set<std::string> seenElsewhere;
    std::vector<const WebDocument*> stack;
    std::string key;
    const auto meet = [&](const URL& target) {
        if (!target.isValid()) return;
        key.clear();
        target.appendTextNoRef(key);
        if (const WebDocumentPtr* doc = m_scanner->lookupKey(key)) {
            if (seenDocuments.insert(doc->get())) stack.push_back(doc->get());
        } else if (seenElsewhere.insert(key).second) {
            if (SiteFile* record = recordForURL(target)) record->setOrphan(false);
        }
    };
    for (const URL& url : from) meet(url);
    while (!stack.empty()) {
        const WebDocument& doc = *stack.back();
        stack.pop_back();
        if (reached) reached->insert(&doc);
        // Only the project's own files lead on.
        SiteFile* record = recordForURL(doc.getURL());
        if (!record) continue;
        // A site file already leads on to what it reaches.
        if (stopAtSiteFiles && !record->isOrphan()) continue;
        record->setOrphan(false);
        // A redirected address leads on to its target.
        if (doc.getState() == WebDocument::State::Redirected) meet(doc.getRedirectURL());
        for (const WebLinkPtr& link : doc.getOutgoingLinks())
            if (seenLinks.insert(link.get())) meet(link->getURL());
    }
}

// --- Records -------------------------------------------------------------

SiteFile* CProject::recordForKey(std::string_view key) const {
    if (key.empty()) return nullptr;
    auto it = m_recordsByKey.find(key);
    return it == m_recordsByKey.end() ? nullptr : it->second;
}

// Records without a valid URL of their own are not returned, even if their key fits.
SiteFile* CProject::recordForURL(const URL& url) const {
    SiteFile* record = recordForKey(SiteFile::keyForURL(url));
    return record && record->url().isValid() ? record : nullptr;
}

// Returns the record for a local path and makes it if needed. If the scanner knows the URL, the
// new record shares that document; otherwise it gets a fresh one that is not added to the
// collection.
SiteFile* CProject::addFileRecord(const std::string& fullPath) {
    if (SiteFile* existing = recordForKey(fullPath)) return existing;
    const URL url(fileURLForPath(fullPath));
    WebDocumentPtr doc =
        m_scanner->containsURL(url) ? m_scanner->findDocument(url) : std::make_shared<WebDocument>(url, 0);
    auto record = std::make_unique<SiteFile>(url, std::move(doc), fullPath);
    SiteFile* raw = record.get();
    // Both tables are set, not just added to, so that they name the same record even if one
    // already held this key.
    const auto it = m_records.insert_or_assign(fullPath, std::move(record)).first;
    m_recordsByKey[it->first] = raw;
    return raw;
}

// --- Views and selection --------------------------------------------------

void CProject::notifyViews(ViewHint hint, const HintArgument& argument) {
    if (m_document) m_document->updateAllViews(hint, argument);
}

void CProject::clearSelection() {
    for (SiteFile* record : m_selection) record->setSelected(false);
    m_selection.clear();
}

void CProject::select(SiteFile* record, bool selected) {
    if (!record) return;
    if (selected) {
        // The record's own flag keeps it from entering the list twice.
        if (!record->isSelected()) m_selection.push_back(record);
        record->setSelected(true);
    } else {
        record->setSelected(false);
        std::erase(m_selection, record);
    }
}

bool CProject::selectionEditable() const {
    // all_of is true for an empty list, so emptiness has to be ruled out first.
    return !m_selection.empty() &&
           std::all_of(m_selection.begin(), m_selection.end(), [](const SiteFile* r) { return r->isLocalFileURL(); });
}

bool CProject::selectionHasProperties() const { return selectionEditable(); }

// --- Change tracking --------------------------------------------------------

namespace {

// Where a saved file lies in the project folder, spelt as the project
// spells its files; none when it lies outside. The real places are
// compared, with ".." and every symbolic link on the way resolved, so that
// a path that only passes through the folder on its way out is outside and
// one that reaches a file of the folder through a link elsewhere is inside.
std::optional<std::string> fileInFolder(const std::string& path, const std::string& folder) {
    if (path.empty() || path.front() != '/' || folder.empty()) return std::nullopt;
    std::error_code ec;
    const std::filesystem::path real = std::filesystem::weakly_canonical(path, ec);
    if (ec) return std::nullopt;
    const std::filesystem::path realFolder = std::filesystem::weakly_canonical(folder, ec);
    if (ec) return std::nullopt;
    const std::filesystem::path inside = real.lexically_relative(realFolder);
    if (inside.empty() || inside == "." || *inside.begin() == "..") return std::nullopt;
    return (std::filesystem::path(folder) / inside).string();
}

}  // namespace

bool CProject::editorSaved(const std::string& path) {
    // The disk is asked outside the lock, which the watcher thread takes.
    const std::optional<std::string> file = fileInFolder(path, rootFolder());
    if (!file) return false;
    std::lock_guard lock(m_lock);
    if (m_rootFolder.empty()) return false;
    if (std::find(m_changedFiles.begin(), m_changedFiles.end(), *file) == m_changedFiles.end())
        m_changedFiles.push_back(*file);
    m_regenerate.store(true);
    return true;
}

std::string CProject::rootFolder() const {
    std::lock_guard lock(m_lock);
    return m_rootFolder;
}

std::string CProject::siteFolder() const {
    // A web root the user named holds the project folder and its neighbours
    // that are served with it.
    std::string folder = webRootFolder();
    if (folder.empty()) folder = rootFolder();
    if (folder.empty()) folder = std::string(folderOf(localPathForURL(URL(m_homePage))));
    return folder;
}

bool CProject::isInsideSite(std::string_view fullPath) const { return isInsideFolder(fullPath, siteFolder()); }

void CProject::addChangedFile(std::string path) {
    std::lock_guard lock(m_lock);
    if (std::find(m_changedFiles.begin(), m_changedFiles.end(), path) == m_changedFiles.end())
        m_changedFiles.push_back(std::move(path));
}

void CProject::setFullRemapFlag() { m_fullRemap.store(true); }

// Sets the same flag that fullRemap uses: while it is set, opening a project scans the site
// instead of reading its link map. remap clears it before a full rebuild.
void CProject::setEditorSaveFlag(bool set) { m_regenerate.store(set); }

std::vector<std::string> CProject::takeChangedFiles() {
    std::lock_guard lock(m_lock);
    std::vector<std::string> out = std::move(m_changedFiles);
    // A moved-from vector has no promised content, so it is emptied explicitly.
    m_changedFiles.clear();
    return out;
}

bool CProject::hasChangedFiles() const {
    std::lock_guard lock(m_lock);
    return !m_changedFiles.empty();
}

// --- Pockets ------------------------------------------------------------------

Pocket* CProject::createPocket(std::string name, const std::vector<SiteFile*>& files) {
    auto pocket = std::make_unique<Pocket>(std::move(name));
    for (SiteFile* file : files) pocket->add(file);
    Pocket* raw = pocket.get();
    m_pockets.push_back(std::move(pocket));
    // Views are told only once the pocket is in the list and complete, so they can look it up at
    // once.
    notifyViews(ViewHint::PocketAdded, raw);
    return raw;
}

// The entries are moved into the pocket.
// NOLINTNEXTLINE(performance-unnecessary-value-param)
Pocket* CProject::createPocket(std::string name, std::vector<RecordCommand> entries) {
    auto pocket = std::make_unique<Pocket>(std::move(name));
    for (auto& [file, command] : entries) pocket->add(PocketEntry{file, std::move(command)});
    Pocket* raw = pocket.get();
    m_pockets.push_back(std::move(pocket));
    notifyViews(ViewHint::PocketAdded, raw);
    return raw;
}

void CProject::forgetPocketNodes(const Pocket* pocket) {
    for (auto it = m_records.begin(); it != m_records.end();) {
        if (it->second->pocket() != pocket) {
            ++it;
            continue;
        }
        // The index entry goes first, while the key it is found by still exists.
        m_recordsByKey.erase(it->first);
        it = m_records.erase(it);
    }
    std::erase_if(m_selection, [pocket](const SiteFile* r) { return r->pocket() == pocket; });
    if (m_currentRecord && m_currentRecord->pocket() == pocket) m_currentRecord = nullptr;
}

bool CProject::deletePocketsNamed(std::string_view name) {
    bool any = false;
    for (auto it = m_pockets.begin(); it != m_pockets.end();) {
        if ((*it)->name() == name) {
            // Has to come before the erase, which frees the pocket.
            forgetPocketNodes(it->get());
            it = m_pockets.erase(it);
            any = true;
        } else {
            ++it;
        }
    }
    if (any) notifyViews(ViewHint::PocketsChanged);
    return any;
}

void CProject::deletePockets(const std::vector<Pocket*>& pockets) {
    for (Pocket* pocket : pockets) {
        // Pointers are compared by address and not followed, so one that is not in the list, or is
        // listed a second time, is passed over.
        auto it =
            std::find_if(m_pockets.begin(), m_pockets.end(), [pocket](const auto& p) { return p.get() == pocket; });
        if (it == m_pockets.end()) continue;
        forgetPocketNodes(pocket);
        m_pockets.erase(it);
    }
    notifyViews(ViewHint::PocketsChanged);
}

void CProject::removeFromBrokenLinks(const SiteFile* record) {
    for (auto& pocket : m_pockets)
        if (pocket->name() == kBrokenLinksPocket) pocket->removeAll(record);
}

// Returns a record that stands for the pocket itself, under a key made of its name and the time in
// seconds. For "Work" at second 1000 that is "Work1000". If the key belongs to something else,
// "Work1000#2" is tried, then "#3". A key already held by this pocket gives back the same record,
// so two calls within one second share it.
SiteFile* CProject::pocketNodeRecord(Pocket* pocket) {
    if (!pocket) return nullptr;
    const std::string base = pocket->name() + std::to_string(static_cast<long long>(std::time(nullptr)));
    std::string key = base;
    for (int n = 2;; ++n) {
        auto it = m_records.find(key);
        if (it == m_records.end()) break;
        if (it->second->pocket() == pocket) return it->second.get();
        key = base + "#" + std::to_string(n);
    }
    auto record = std::make_unique<SiteFile>(key, pocket);
    SiteFile* raw = record.get();
    const auto it = m_records.emplace(std::move(key), std::move(record)).first;
    m_recordsByKey.emplace(it->first, raw);
    return raw;
}

}  // namespace corvell
