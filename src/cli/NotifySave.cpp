/*
 * Sends one "save" request with a file's resolved path to the running program over a conversation,
 * and turns the answer into an exit status. The path is checked and resolved before any connection
 * is made, so bad input gives a usage error even when no program is running. After that, whatever
 * goes wrong ends in status 1 with a line on standard error.
 */
#include "cli/NotifySave.h"

#include <cstdio>
#include <filesystem>

#include "integration/ConversationClient.h"
#include "integration/CorvellService.h"

namespace corvell::cli {

const char* const kNotifySaveUsage =
    "  notify-save PATH\n"
    "      Tells the Corvell window of this user that PATH was saved, so that\n"
    "      the page is mapped again (for an editor's save hook; see the README).\n"
    "      Exit status: 0 delivered, 1 no Corvell running or PATH not in its\n"
    "      open project, 2 usage error.\n";

namespace {
constexpr int kAnswerTimeoutMs = 5000;
}

ExitCode runNotifySave(const std::vector<std::string>& args) {
    std::string path;
    for (const std::string& a : args) {
        // A lone "-" has size 1, so it is taken as a path and not as an option.
        if (a.size() > 1 && a[0] == '-') return usageError("notify-save: unknown option '" + a + "' (try --help)");
        if (!path.empty()) return usageError("notify-save: give one PATH");
        path = a;
    }
    if (path.empty()) return usageError("notify-save: no PATH given (try --help)");
    // The real place of the file, with ".." and symbolic links resolved, is
    // what the program judges; it is also what a refusal names.
    std::error_code ec;
    std::filesystem::path full = std::filesystem::absolute(path, ec);
    // Unlike canonical, weakly_canonical accepts a path whose last parts do not exist. It is
    // skipped when absolute failed, which keeps the first error in ec for the message.
    if (!ec) full = std::filesystem::weakly_canonical(full, ec);
    if (ec) return usageError("notify-save: " + path + ": " + ec.message());

    ConversationClient client;
    Conversation* c = client.connect(kCorvellService, kTopicFileSave);
    if (!c) {
        std::fprintf(stderr, "corvell-cli: notify-save: no Corvell is running for this user (%s)\n",
                     client.lastError().c_str());
        return ExitCode::Found;
    }
    const TransactionResult result = client.execute(c, "save " + full.string(), kAnswerTimeoutMs);
    // Fetched before disconnect(c), after which c is not used again.
    const std::string reason = c->lastReason();
    client.disconnect(c);
    switch (result) {
        case TransactionResult::Ok: return ExitCode::Ok;
        case TransactionResult::Refused:
            std::fprintf(stderr, "corvell-cli: notify-save: %s: %s\n", full.c_str(), reason.c_str());
            break;
        case TransactionResult::TimedOut:
            std::fprintf(stderr, "corvell-cli: notify-save: Corvell did not answer in time\n");
            break;
        case TransactionResult::Failed: std::fprintf(stderr, "corvell-cli: notify-save: %s\n", reason.c_str()); break;
    }
    return ExitCode::Found;
}

}  // namespace corvell::cli
