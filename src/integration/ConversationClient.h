#pragma once
// The client side of the local conversation wire (ConversationWire.h):
// conversations with the companion editor, a browser helper or a running
// Corvell. A conversation is made for one sequence of transactions and
// closed right after; the client keeps every open one until it is
// disconnected or the client goes.
//
// Thread safety: one client belongs to one thread.
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "integration/ConversationWire.h"
#include "support/AppSettings.h"

namespace corvell {

enum class TransactionResult {
    Ok,        // acknowledged
    Refused,   // answered with a refusal (the reason is kept)
    TimedOut,  // no answer in time
    Failed,    // the conversation is gone or was never made
};

class Conversation {
public:
    const std::string& service() const { return m_service; }
    const std::string& topic() const { return m_topic; }
    // The refusal text of the last transaction, or what went wrong.
    const std::string& lastReason() const { return m_reason; }

private:
    friend class ConversationClient;
    int m_fd = -1;
    FrameReader m_reader;
    std::string m_service;
    std::string m_topic;
    std::string m_reason;
    bool m_broken = false;   // a late answer would now be out of step
    bool m_closing = false;  // we are ending it ourselves
};

class ConversationClient {
public:
    explicit ConversationClient(Environment env = processEnvironment());
    ~ConversationClient();
    ConversationClient(const ConversationClient&) = delete;
    ConversationClient& operator=(const ConversationClient&) = delete;

    // A conversation with service on topic, or none when no such service
    // runs for this user, it refuses the topic, or it does not answer in
    // timeoutMs. lastError() tells which.
    Conversation* connect(std::string_view service, std::string_view topic, int timeoutMs = 2000);
    TransactionResult execute(Conversation* conversation, std::string_view command, int timeoutMs);
    // The answer, or none (see lastReason of the conversation).
    std::optional<std::string> request(Conversation* conversation, std::string_view item, int timeoutMs,
                                       TransactionResult* result = nullptr);
    void disconnect(Conversation* conversation);

    std::size_t openConversations() const { return m_open.size(); }
    const std::string& lastError() const { return m_error; }

private:
    TransactionResult transact(Conversation& c, const Frame& frame, int timeoutMs, std::string* answer);

    Environment m_env;
    std::string m_error;
    std::list<std::unique_ptr<Conversation>> m_open;
};

}  // namespace corvell
