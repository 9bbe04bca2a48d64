#pragma once
// A pocket: a named, ordered list of site-file records that the searches
// fill and the user keeps. An entry may carry a pocket command, the stored
// text form of the find request that produced it; the project keeps that
// text as it is and writes it back unchanged.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvell {

class SiteFile;

struct PocketEntry {
    SiteFile* file = nullptr;            // not owned
    std::optional<std::string> command;  // the command's stored text

    bool operator==(const PocketEntry& other) const = default;
};

// Fixed names of the pockets other operations fill.
inline constexpr const char* kBrokenLinksPocket = "Broken links";
inline constexpr const char* kOrphanFilesPocket = "Orphan Files";
inline constexpr const char* kExternalLinksPocket = "External Links";
inline constexpr const char* kBrokenExternalLinksPocket = "Broken External Links";
inline constexpr const char* kNewPocketName = "New Pocket";

class Pocket {
public:
    explicit Pocket(std::string name) : m_name(std::move(name)) {}

    const std::string& name() const { return m_name; }
    void setName(std::string name) { m_name = std::move(name); }

    const std::vector<PocketEntry>& entries() const { return m_entries; }
    std::size_t count() const { return m_entries.size(); }

    void add(SiteFile* file) { m_entries.push_back({file, std::nullopt}); }
    void add(SiteFile* file, std::string command) { m_entries.push_back({file, std::move(command)}); }
    void add(PocketEntry entry) { m_entries.push_back(std::move(entry)); }

    // Removes every entry equal to the first entry for file (same record
    // and same command); entries for file with another command stay.
    void remove(const SiteFile* file);
    // Removes every entry for file, whatever its command.
    void removeAll(const SiteFile* file);
    // The first entry for file, or none.
    const PocketEntry* find(const SiteFile* file) const;

private:
    std::string m_name;
    std::vector<PocketEntry> m_entries;
};

// The label of an entry in the pocket view: the file's path relative to the
// project folder (the full path outside it, the address for web addresses),
// with the path escapes shown as the plain characters.
std::string pocketEntryLabel(const SiteFile& file, std::string_view projectFolder);

}  // namespace corvell
