#pragma once
// One service of the local conversation wire (see ConversationWire.h): a
// listening socket and a thread that takes connections, cuts their bytes
// into frames and hands each transaction to a handler, answering with the
// handler's verdict. Connections of another user are refused before a byte
// is read from them.
//
// Thread safety: start and stop belong to the thread that owns the server.
// The handler is called on the server's own thread, one transaction at a
// time; a handler that needs another thread must forward the call itself
// and should give up when stopping() turns true.
#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <list>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "integration/ConversationWire.h"
#include "support/AppSettings.h"

namespace corvell {

class ConversationHandler {
public:
    virtual ~ConversationHandler() = default;
    virtual bool acceptConnect(std::string_view service, std::string_view topic) = 0;
    // The answer to a request, or none to refuse it.
    virtual std::optional<std::string> request(std::string_view topic, std::string_view item) = 0;
    struct ExecuteAnswer {
        bool processed = false;
        std::string reason;  // why not, for the peer
    };
    virtual ExecuteAnswer execute(std::string_view topic, std::string_view command) = 0;
};

class ConversationServer {
public:
    explicit ConversationServer(ConversationHandler& handler);
    ~ConversationServer();
    ConversationServer(const ConversationServer&) = delete;
    ConversationServer& operator=(const ConversationServer&) = delete;

    // Listens at socketPath. A socket file left by a program that has gone
    // is replaced; one that still answers is not: false, with the reason.
    bool start(const std::string& socketPath, std::string* error = nullptr);
    // Listens for service in this user's conversation folder.
    bool startService(std::string_view service, const Environment& env, std::string* error = nullptr);
    // Ends the thread, closes every connection and removes the socket file.
    void stop();
    bool running() const { return m_thread.joinable(); }
    bool stopping() const { return m_stop.load(); }
    const std::string& socketPath() const { return m_path; }
    // Whose connections are taken: this process's user unless set.
    void setAllowedUser(std::uint32_t uid) { m_allowedUser = uid; }

private:
    struct Connection;
    void run();
    void acceptOne(std::list<Connection>& connections) const;
    // Reads what arrived and answers every whole frame; false when the
    // connection is to be closed.
    bool serve(Connection& c);
    Frame answer(Connection& c, const Frame& frame, bool& close);

    ConversationHandler& m_handler;
    std::string m_path;
    int m_listen = -1;
    int m_wake[2] = {-1, -1};
    std::atomic<bool> m_stop{false};
    std::uint32_t m_allowedUser;
    std::thread m_thread;
};

}  // namespace corvell
