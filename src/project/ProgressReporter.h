#pragma once
// Progress of a long operation: a status text ("Mapping File: /home/ann/site/a.htm",
// "Reading Project Folder: ...", "Building Project Tree: ..."), an optional
// range and position for a progress bar, and a stop flag the operation reads
// between steps. The GUI shows these in the status bar; the command line may
// print them or ignore them. Implementations used by worker threads forward
// to their own thread themselves.
#include <atomic>
#include <string_view>

namespace corvell {

class ProgressReporter {
public:
    virtual ~ProgressReporter() = default;
    virtual void setStatus(std::string_view text) = 0;
    // Starts a counted progress ("Searching:" over count items).
    virtual void begin(std::string_view label, int count) { (void)label, (void)count; }
    virtual void setPosition(int position) { (void)position; }
    // Ends the counted progress; the status goes back to "Ready".
    virtual void end() {}
    // True once the user asked to stop; read between steps.
    virtual bool stopRequested() const { return false; }
};

// Reports nothing; stops when requestStop has been called (from any thread).
class NullProgress : public ProgressReporter {
public:
    void setStatus(std::string_view) override {}
    bool stopRequested() const override { return m_stop.load(); }
    void requestStop() { m_stop.store(true); }

private:
    std::atomic<bool> m_stop{false};
};

// Status-bar labels of the project's long operations.
inline constexpr std::string_view kMappingFileLabel = "Mapping File: ";
inline constexpr std::string_view kReadingFolderLabel = "Reading Project Folder: ";
inline constexpr std::string_view kBuildingTreeLabel = "Building Project Tree: ";
inline constexpr std::string_view kBuildingPublishTreeLabel = "Building Prokect Tree: ";
inline constexpr std::string_view kSearchingLabel = "Searching:";
inline constexpr std::string_view kUpdatingLinksLabel = "Updating links:";
inline constexpr std::string_view kReadyText = "Ready";

}  // namespace corvell
