#pragma once
// The recent-file list of the File menu: at most four project files, the
// newest first, kept in corvell.ini under "Recent File List" as "File1" ..
// "File4". Only paths whose extension is exactly "wsp" are taken.
#include <string>
#include <vector>

#include "project/ProjectCommands.h"
#include "support/IniFile.h"

namespace corvell {

class RecentFileList : public RecentFiles {
public:
    static constexpr int kMaxEntries = 4;
    static constexpr const char* kSection = "Recent File List";

    explicit RecentFileList(std::string profilePath);

    void add(const std::string& path) override;
    bool remove(const std::string& path) override;
    const std::vector<std::string>& entries() const { return m_entries; }

private:
    void load();
    void store();

    IniFile m_profile;
    std::vector<std::string> m_entries;
};

}  // namespace corvell
