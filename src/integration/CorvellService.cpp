/*
 * Answers conversations for the program's own service: acceptConnect filters service and topic,
 * request counts, and execute takes a save command, resolves its path and passes it to the notice
 * callback. The counters are atomic because they are raised on the server's thread and can be read
 * from others.
 */
#include "integration/CorvellService.h"

#include <filesystem>

#include "integration/ConversationWire.h"

namespace corvell {

std::optional<std::string> savedPathOf(std::string_view command) {
    if (command.substr(0, 4) != "save") return std::nullopt;
    // "saveas /a" is cut at 7 and "save /a" at 5, both giving "/a". A command with nothing after
    // that gives none, so execute can rely on a first character.
    const std::size_t from = command.substr(0, 6) == "saveas" ? 7 : 5;
    if (command.size() <= from) return std::nullopt;
    return std::string(command.substr(from));
}

bool CorvellService::acceptConnect(std::string_view service, std::string_view topic) {
    return sameName(service, kCorvellService) &&
           (sameName(topic, kTopicFileSave) || sameName(topic, kTopicExec) || sameName(topic, kTopicDummy));
}

std::optional<std::string> CorvellService::request(std::string_view topic, std::string_view) {
    if (sameName(topic, kTopicFileSave)) return std::to_string(++m_fileSaveRequests);
    if (sameName(topic, kTopicExec)) return std::to_string(++m_execRequests);
    return std::nullopt;
}

ConversationHandler::ExecuteAnswer CorvellService::execute(std::string_view, std::string_view command) {
    const std::optional<std::string> path = savedPathOf(command);
    if (!path) return {false, "not a save command"};
    // Any program of this user may send a path: it is judged by its real
    // place (".." and symbolic links resolved), never by how it is spelt.
    if (path->front() != '/') return {false, "the path is not a full path"};
    std::error_code ec;
    // weakly_canonical also accepts a file that does not exist: it resolves the part that does and
    // tidies the rest.
    const std::string real = std::filesystem::weakly_canonical(*path, ec).string();
    if (ec) return {false, "the path cannot be resolved: " + ec.message()};
    // An empty callback counts as Unavailable.
    switch (m_notice ? m_notice(real) : SaveNoticeOutcome::Unavailable) {
        case SaveNoticeOutcome::Recorded: return {true, {}};
        case SaveNoticeOutcome::NoProject: return {false, "no project is open"};
        case SaveNoticeOutcome::OutsideProject: return {false, "the file is not in the open project"};
        case SaveNoticeOutcome::Unavailable: break;
    }
    return {false, "the program cannot take the notice now"};
}

}  // namespace corvell
