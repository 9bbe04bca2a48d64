#pragma once
// The window's status line as long operations use it: a text with an
// optional bar, and "Ready" once the work is over. Implemented by the main
// window; used on the GUI thread only.
#include <QString>

namespace corvell {

class StatusLine {
public:
    virtual ~StatusLine() = default;
    // A label such as "Mapping File: " and the current item; with a maximum
    // above zero, a bar at value of maximum as well.
    virtual void showProgress(const QString& label, const QString& item, int value = -1, int maximum = -1) = 0;
    // While a site is mapped: the current file, and a bar with the pages so far.
    virtual void showMappingProgress(const QString& text, int pages) = 0;
    // Hides the bar and shows "Ready" again.
    virtual void endProgress() = 0;
};

}  // namespace corvell
