#pragma once
// The commands a feature brings to the main window. Each feature binds its
// command ids (from the command table) to handlers when the window is
// built; the window runs them by id and knows nothing else of the feature.
// The few actions that one part of the window asks of a feature for a
// record (a view's broken target, a pocket entry, files dropped on a page)
// are bound here too, so that neither side names the other.
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

class QWidget;

namespace corvell {

class CProject;
class SiteFile;
class UserPrompt;

// Empty until a feature binds them; callers check.
struct RecordActions {
    // Opens the fix dialog for a broken target shown in a view or a pocket.
    std::function<void(SiteFile* record)> fixBrokenLink;
    // The fix dialog over another dialog, for the project's current record;
    // each fix maps the site again and is kept at once, so the caller finds
    // its records again afterwards.
    std::function<void(CProject& project, UserPrompt& prompt, QWidget* parent)> fixCurrentRecord;
    // A pocket entry's command, run for the entry's record.
    std::function<void(SiteFile* record, const std::string& command)> pocketCommand;
    // Files dropped on a page of a view: links to them go into the page.
    std::function<void(SiteFile* page, const std::vector<std::string>& files)> createLinks;
};

class CommandRegistry {
public:
    using Handler = std::function<void()>;

    // Binds id to handler; binding an id again replaces its handler.
    void bind(int id, Handler handler);
    bool bound(int id) const { return m_handlers.contains(id); }
    // Runs id's handler; false when no feature bound id.
    bool run(int id) const;

    RecordActions& recordActions() { return m_records; }
    const RecordActions& recordActions() const { return m_records; }

private:
    std::unordered_map<int, Handler> m_handlers;
    RecordActions m_records;
};

}  // namespace corvell
