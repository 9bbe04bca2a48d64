#pragma once
// What link rewriting asks of the Office services: the front ends give a
// LinkRewriter one, so that the links inside Office documents follow a move
// too. Implementations live above this library (src/office/).
#include <string>

namespace corvell {

// Hyperlinks inside Office documents; each answers whether it was done.
class OfficeLinkWriter {
public:
    virtual ~OfficeLinkWriter() = default;
    // Links of document F that point at oldTarget now point at newTarget.
    virtual bool retarget(const std::string& file, const std::string& oldTarget, const std::string& newTarget) = 0;
    // The relative links of a document moved from oldPath to newPath follow it.
    virtual bool rebase(const std::string& newPath, const std::string& oldPath) = 0;
    // Why the last of them failed (empty when it says nothing).
    virtual std::string lastError() const { return {}; }
};

}  // namespace corvell
