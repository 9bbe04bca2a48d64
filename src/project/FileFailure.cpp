/*
 * Builds one message from a heading and the failures in their given order, adding no newline after
 * the last.
 */
#include "project/FileFailure.h"

namespace corvell {

std::string failureListText(std::string_view heading, const std::vector<FileFailure>& failures) {
    std::string text(heading);
    for (const FileFailure& f : failures) {
        text += "\n";
        text += f.path;
        text += ": ";
        text += f.reason;
    }
    return text;
}

}  // namespace corvell
