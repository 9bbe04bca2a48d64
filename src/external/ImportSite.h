#pragma once
// Import Site: a small site elsewhere on the local disk, mapped from its
// index page over file URLs, shown to a chosen number of link levels, and
// copied (all of it or the files the user picked) into a folder of the
// project, keeping its folders relative to the index page. Nothing in the
// source changes; a file already in the destination is replaced only when
// the user said so.
//
// Used on the GUI thread (the scan of a small site runs there too).
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "project/CProject.h"
#include "weblib/ScanStrategy.h"

namespace corvell {

class UserPrompt;
class WebScanner;

namespace import_text {
inline constexpr std::string_view kMissingFolder = "Please enter an Import Destination.";
inline constexpr std::string_view kMissingFolderTitle = "Missing Folder";
inline constexpr std::string_view kFailedTitle = "Import Failed";
inline constexpr std::string_view kNotEmpty =
    "The destination directory is not empty. \n\nIf files in the existing folder have the same name as the files "
    "you are importing, \n do you want to replace the existing files?\n";
inline constexpr std::string_view kNotEmptyTitle = "Import Site Warning";
inline constexpr std::string_view kReadOnlyTitle = "Read-only file";
inline constexpr std::string_view kCompleted = "Import Completed Successfully";
inline constexpr std::string_view kCompletedTitle = "Import Completed";
inline constexpr std::string_view kFailed = "Import Failed";
// "The destination directory D does not exist!"
std::string destinationMissingText(std::string_view destination);
// The missing-folder text followed by the offer to create it.
std::string createDestinationQuestion(std::string_view destination);
// "The destination directory D could not be created: why"
std::string destinationNotCreatedText(std::string_view destination, std::string_view why);
// "The file F is read-only. Do you still want to overwrite it?\n"
std::string readOnlyText(std::string_view file);
}  // namespace import_text

// What the import scan follows: files and folders that exist inside the
// index page's folder (the folder and a separator begin their paths).
class ImportScanRule : public ScanStrategy {
public:
    explicit ImportScanRule(const URL& start);
    bool acceptDocument(const URL& url, std::int32_t depth) override;
    bool acceptContent(WebConnection&) override { return true; }
    bool reportProgress(WebConnection&, ScanPhase, int) override { return true; }
    std::int32_t deepestLevel() const { return m_deepest; }

private:
    std::string m_folder;  // the index page's folder, ending in "/"
    std::int32_t m_deepest = -100;
};

// The mapped site of one index page.
struct ImportMap {
    std::string indexPage;  // full path
    std::string folder;     // its folder, ending in "/"
    std::string startURL;
    std::unique_ptr<WebScanner> scanner;
    std::int32_t deepestLevel = 0;
};
// Maps the site from indexPage; none when the path does not make a file URL.
std::unique_ptr<ImportMap> mapImportSite(const std::string& indexPage, const std::string& proxyURL,
                                         const std::string& noProxyPattern);
// Replaces records by one record for every document of the map within
// levels links of the index page that is an existing file or folder inside
// the index page's folder.
void buildImportRecords(const ImportMap& map, int levels, CProject::Records& records);

// The destination check before an import: false to stay in the dialog
// (told why); replace is set when existing files may be replaced. A
// destination that does not exist yet is created (with the folders above
// it) once the user agrees to it.
bool checkImportDestination(const std::string& destination, UserPrompt& prompt, bool& replace);

struct ImportOutcome {
    bool ok = false;
    std::vector<std::string> copied;  // destination paths, in order
};
// Copies each file into destination at its place relative to folder (a
// folder record makes the folder there).
ImportOutcome importFiles(const std::vector<const SiteFile*>& files, const std::string& folder,
                          const std::string& destination, bool replace, UserPrompt& prompt);

}  // namespace corvell
