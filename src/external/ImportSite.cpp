/*
 * Maps a small local site from its index page and copies chosen files into a destination folder.
 * mapImportSite() scans under ImportScanRule, buildImportRecords() turns the documents within the
 * wanted link levels into records, checkImportDestination() settles the folder and the replace
 * choice with the user, and importFiles() does the copying with that choice. Paths are compared as
 * plain text against a folder ending in "/", both to stay inside the site and to work out each
 * file's relative place.
 */
#include "external/ImportSite.h"

#include <filesystem>

#include "project/FileAccess.h"
#include "project/ProjectPaths.h"
#include "project/UserPrompt.h"
#include "support/AtomicFile.h"
#include "weblib/WebScanner.h"

namespace corvell {
namespace {

namespace fs = std::filesystem;

bool exists(const std::string& path) {
    // The error_code form does not throw on a file system error; such a path simply counts as
    // absent.
    std::error_code ec;
    return fs::exists(path, ec);
}

bool inside(const std::string& path, const std::string& folder) {
    // The folder must end in "/": without it "/a/site" would also match "/a/site2/x.html". An
    // empty folder is refused because it would be a prefix of every path, and the folder itself is
    // not inside itself.
    return !folder.empty() && path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0;
}

std::string folderOfPath(const std::string& path) {
    // The slash is kept, as inside() needs it: "/a/site/index.html" gives "/a/site/", and a path
    // without a slash gives an empty string.
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Offers to create a destination that does not exist; true once it is there.
bool createDestination(const std::string& destination, UserPrompt& prompt) {
    std::error_code ec;
    // A file of that name is no folder to import into.
    if (fs::exists(destination, ec)) {
        prompt.message(import_text::destinationMissingText(destination), import_text::kFailedTitle);
        return false;
    }
    if (prompt.ask(Question::CreateDestination, import_text::createDestinationQuestion(destination),
                   import_text::kNotEmptyTitle, AnswerSet::yesNo()) != Answer::Yes)
        return false;
    fs::create_directories(destination, ec);
    if (ec || !fs::is_directory(destination, ec)) {
        const std::string why = ec ? ec.message() : std::string("it is not a folder");
        prompt.message(import_text::destinationNotCreatedText(destination, why), import_text::kFailedTitle);
        return false;
    }
    return true;
}

}  // namespace

std::string import_text::destinationMissingText(std::string_view destination) {
    std::string text = "The destination directory ";
    text += destination;
    text += " does not exist!";
    return text;
}

std::string import_text::createDestinationQuestion(std::string_view destination) {
    return destinationMissingText(destination) + "\n\nDo you want to create it?";
}

std::string import_text::destinationNotCreatedText(std::string_view destination, std::string_view why) {
    std::string text = "The destination directory ";
    text += destination;
    text += " could not be created: ";
    text += why;
    return text;
}

std::string import_text::readOnlyText(std::string_view file) {
    std::string text = "The file ";
    text += file;
    text += " is read-only. Do you still want to overwrite it?\n";
    return text;
}

ImportScanRule::ImportScanRule(const URL& start) : m_folder(folderOfPath(localPathForURL(start))) {}

bool ImportScanRule::acceptDocument(const URL& url, std::int32_t depth) {
    // Noted before the tests below, so a refused address also counts towards deepestLevel().
    if (depth > m_deepest) m_deepest = depth;
    if (!url.isValid() || url.getProtocol() != "file") return false;
    const std::string path = localPathForURL(url);
    return inside(path, m_folder) && exists(path);
}

std::unique_ptr<ImportMap> mapImportSite(const std::string& indexPage, const std::string& proxyURL,
                                         const std::string& noProxyPattern) {
    const URL start(fileURLForPath(indexPage));
    if (!start.isValid()) return nullptr;
    auto map = std::make_unique<ImportMap>();
    map->indexPage = indexPage;
    map->folder = folderOfPath(indexPage);
    map->startURL = start.toString();
    map->scanner = std::make_unique<WebScanner>();
    map->scanner->setProxyURL(proxyURL);
    map->scanner->setNoProxyPattern(noProxyPattern);
    map->scanner->addDocument(std::make_shared<WebDocument>(start, 0));
    ImportScanRule rule(start);
    (void)map->scanner->scanWeb(rule, false);
    // The rule starts at -100, so a scan that never asked it about a document still yields level
    // 0.
    map->deepestLevel = std::max(0, rule.deepestLevel());
    return map;
}

void buildImportRecords(const ImportMap& map, int levels, CProject::Records& records) {
    records.clear();
    for (const auto& [text, doc] : map.scanner->documents()) {
        if (!doc || !doc->isPresent()) continue;
        const URL& url = doc->getURL();
        // The start document has depth 0, so levels 0 keeps the index page and levels 1 adds what
        // it links to directly.
        if (!url.isValid() || doc->getDepth() > levels) continue;
        const std::string path = localPathForURL(url);
        // Tested again although the scan rule did so, since a file may have gone from the disk
        // after the scan.
        if (!inside(path, map.folder) || !exists(path)) continue;
        records.emplace(path, std::make_unique<SiteFile>(url, doc, path));
    }
}

bool checkImportDestination(const std::string& destination, UserPrompt& prompt, bool& replace) {
    if (destination.empty()) {
        prompt.message(import_text::kMissingFolder, import_text::kMissingFolderTitle);
        return false;
    }
    std::error_code ec;
    if (!fs::is_directory(destination, ec) && !createDestination(destination, prompt)) return false;
    // Set only here, so the caller's value is untouched when one of the checks above returns
    // false.
    replace = false;
    // A default-made iterator is the end, so equality means there is no entry and nothing to ask
    // about.
    if (fs::directory_iterator(destination, ec) == fs::directory_iterator()) return true;
    switch (prompt.ask(Question::ReplaceFile, import_text::kNotEmpty, import_text::kNotEmptyTitle,
                       AnswerSet::yesNoCancel())) {
        case Answer::Yes: replace = true; return true;
        // No still goes ahead with the import; replace stays false and importFiles() then skips
        // files that already exist.
        case Answer::No: return true;
        default: return false;
    }
}

ImportOutcome importFiles(const std::vector<const SiteFile*>& files, const std::string& folder,
                          const std::string& destination, bool replace, UserPrompt& prompt) {
    ImportOutcome outcome;
    std::string base = destination;
    if (base.empty() || base.back() != '/') base += '/';
    for (const SiteFile* record : files) {
        const std::string source = record->fullPath();
        // A source outside the folder ends the import. The match also guarantees that source is at
        // least as long as folder, which the substr() below relies on.
        if (source.compare(0, folder.size(), folder) != 0) return outcome;
        // With folder "/old/site/" and destination "/p/import", "/old/site/img/a.gif" goes to
        // "/p/import/img/a.gif".
        std::string target = base + source.substr(folder.size());
        std::error_code ec;
        // A folder record only makes its folder, without the files in it, and adds nothing to
        // copied.
        if (fs::is_directory(source, ec)) {
            while (target.size() > 1 && target.back() == '/') target.pop_back();
            fs::create_directories(target, ec);
            if (ec) return outcome;
            continue;
        }
        // Files may be picked without their folder's record, so the parent folders are made here
        // as well.
        fs::create_directories(fs::path(target).parent_path(), ec);
        if (ec) return outcome;
        if (fs::exists(target, ec)) {
            // A skipped file is not a failure: it is left out of copied and the import can still
            // end with ok true.
            if (!replace) continue;
            if (isReadOnlyFile(target) &&
                prompt.ask(Question::ReplaceFile, import_text::readOnlyText(target), import_text::kReadOnlyTitle,
                           AnswerSet::yesNoCancel()) != Answer::Yes)
                return outcome;
        }
        // The copy replaces a file of the same name whole or not at all.
        std::string bytes;
        // The source is read completely before the output is opened, so a failed read ends the
        // import without touching the target.
        if (!readWholeFile(source, bytes)) return outcome;
        AtomicFile out(target);
        if (!out.write(bytes) || !out.commit()) return outcome;
        outcome.copied.push_back(target);
    }
    // Reached only when no record ended the loop early, or when files is empty. An early return
    // leaves ok false, while copied still lists the files written up to then; they are not
    // removed.
    outcome.ok = true;
    return outcome;
}

}  // namespace corvell
