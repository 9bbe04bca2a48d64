#pragma once
// What a link view (the Web View, the Single File View, the Tree View) asks
// of the program around it. Every member may be left empty.
#include <QString>

#include <functional>
#include <string>
#include <vector>

namespace corvell {

class CProject;
class SiteFile;

struct LinkViewHooks {
    // The open project, fetched at each update; null when none is open.
    std::function<CProject*()> project;
    std::function<void(const QString& text)> status;
    // The status texts of a build are over.
    std::function<void()> statusDone;
    // The full-view switch changed in this view; the program records it
    // (menu texts, "options"/"full view") and tells the other views (hint 19).
    std::function<void(bool full)> fullViewChanged;
    std::function<void()> activated;
    std::function<void()> editFile;
    std::function<void()> viewInBrowser;
    std::function<void()> properties;
    // The record is already the project's current broken document.
    std::function<void(SiteFile* record)> fixBrokenLink;
    // A drag of the selected records' files begins.
    std::function<void(const std::vector<SiteFile*>& records)> startFileDrag;
    // Files were dropped on a page: links to them are to be made there.
    std::function<void(SiteFile* page, const std::vector<std::string>& files)> dropFiles;
    // Whether the platform offers a file properties sheet.
    bool propertiesAvailable = false;
};

}  // namespace corvell
