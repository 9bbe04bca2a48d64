#pragma once
// Base of the connections that fetch a document named by a URL (files and
// HTTP). Connections are shared through std::shared_ptr.
namespace corvell {

class WebConnection {
public:
    virtual ~WebConnection() = default;
};

}  // namespace corvell
