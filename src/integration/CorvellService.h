#pragma once
// The program's own conversation service "CORVELL": the topics it takes,
// the counters of its requests, and the editor's save notices ("save PATH",
// "saveas PATH") handed to the program. A notice's path must be absolute;
// it reaches the program as its real place, ".." and symbolic links
// resolved.
//
// Thread safety: called on the server's thread (ConversationServer); the
// save notice callback must forward to the thread that owns the project.
#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "integration/ConversationServer.h"

namespace corvell {

inline constexpr std::string_view kCorvellService = "CORVELL";
inline constexpr std::string_view kTopicFileSave = "FILE_SAVE";
inline constexpr std::string_view kTopicExec = "EXEC";
inline constexpr std::string_view kTopicDummy = "DUMMY";

// What became of a save notice.
enum class SaveNoticeOutcome {
    Recorded,        // the file is the open project's: it will be read again
    NoProject,       // no project is open
    OutsideProject,  // the file does not lie in the open project's folder
    Unavailable,     // the program could not take the notice (it is closing)
};

// The saved file's path in an editor's command: the text after "saveas "
// or "save "; none for any other command.
std::optional<std::string> savedPathOf(std::string_view command);

class CorvellService : public ConversationHandler {
public:
    using SaveNotice = std::function<SaveNoticeOutcome(const std::string& path)>;
    explicit CorvellService(SaveNotice notice) : m_notice(std::move(notice)) {}

    bool acceptConnect(std::string_view service, std::string_view topic) override;
    std::optional<std::string> request(std::string_view topic, std::string_view item) override;
    ExecuteAnswer execute(std::string_view topic, std::string_view command) override;

    int fileSaveRequests() const { return m_fileSaveRequests.load(); }
    int execRequests() const { return m_execRequests.load(); }

private:
    SaveNotice m_notice;
    std::atomic<int> m_fileSaveRequests{0};
    std::atomic<int> m_execRequests{0};
};

}  // namespace corvell
