#pragma once
// The file named on the command line: a project file or a home page that
// can be read. Anything else is refused with a message naming the path and
// the reason, before the window opens.
#include <QString>

namespace corvell {

// Empty when path can be opened; otherwise the message to show.
QString commandLineFileRefusal(const QString& argument);

}  // namespace corvell
