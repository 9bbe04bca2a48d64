#pragma once
// The files an operation could not read, write or move, kept as data so
// that one message can name them all.
#include <string>
#include <string_view>
#include <vector>

namespace corvell {

// A file an operation could not read, write or move, and the system's reason.
struct FileFailure {
    std::string path;
    std::string reason;
};

// "PATH: REASON" lines under a heading, for a message that names every
// failure of an operation at once.
std::string failureListText(std::string_view heading, const std::vector<FileFailure>& failures);

}  // namespace corvell
