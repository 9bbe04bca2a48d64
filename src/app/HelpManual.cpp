/*
 * Finds the manual on disk and hands its address to the opener that was set, falling back to a
 * message with the path. The path is looked up anew at each showManual.
 */
#include "app/HelpManual.h"

#include <QCoreApplication>
#include <filesystem>

#include "integration/EditorBrowser.h"
#include "project/UserPrompt.h"
#include "support/Version.h"

namespace corvell {
namespace {

// Made on first use and empty until setManualOpener fills it.
ManualOpener& opener() {
    static ManualOpener theOpener;
    return theOpener;
}

}  // namespace

std::vector<std::string> manualCandidates(const std::string& programFolder) {
    std::vector<std::string> out;
    // An empty folder would turn the first candidate into a path relative to the working
    // directory.
    if (!programFolder.empty()) {
        const std::filesystem::path beside =
            std::filesystem::path(programFolder) / ".." / "share" / "doc" / "corvell" / "README.md";
        // Normalizing resolves the ".." in the text alone: /opt/corvell/bin gives
        // /opt/corvell/share/doc/corvell/README.md.
        out.push_back(beside.lexically_normal().string());
    }
    out.emplace_back(kInstalledManual);
    out.emplace_back(kSourceManual);
    return out;
}

std::string manualPath(const std::string& programFolder) {
    const std::vector<std::string> candidates = manualCandidates(programFolder);
    for (const std::string& candidate : candidates) {
        // With an error code, a path that cannot be examined counts as absent instead of throwing.
        std::error_code ec;
        if (std::filesystem::is_regular_file(candidate, ec)) return candidate;
    }
    // The list is never empty, as the two fixed paths are added unconditionally.
    return candidates.front();
}

std::string manualNotShownText(const std::string& path) {
    return "Corvell's manual is the file " + path + ". No browser could be started to show it.";
}

void setManualOpener(ManualOpener theOpener) { opener() = std::move(theOpener); }

void showManual(UserPrompt& prompt) {
    const std::string path = manualPath(QCoreApplication::applicationDirPath().toStdString());
    const ManualOpener& open = opener();
    if (open && open(browserAddressFor(path))) return;
    prompt.message(manualNotShownText(path), kAppTitle);
}

}  // namespace corvell
