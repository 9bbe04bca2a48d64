#pragma once
// The program's manual (its README, installed with the program) and the Help
// commands and buttons that show it: in the browser, through the editor and
// browser integration the window hands over, or else a message naming where
// the manual lies so that the user can open it by hand.
//
// GUI thread only.
#include <functional>
#include <string>
#include <vector>

namespace corvell {

class UserPrompt;

// Where the manual may lie, most likely first: beside the installed program
// (<program folder>/../share/doc/corvell/README.md), in the install prefix
// the build was configured with, in the source tree of a program run from its
// build folder.
std::vector<std::string> manualCandidates(const std::string& programFolder);
// The first candidate that exists, or the first candidate when none does.
std::string manualPath(const std::string& programFolder);
// "Corvell's manual is the file PATH. No browser could be started to show it."
std::string manualNotShownText(const std::string& path);

// Shows a browser address; false when no browser could be started.
using ManualOpener = std::function<bool(const std::string& address)>;
// The window's browser; until one is set, Help only names the manual's path.
void setManualOpener(ManualOpener opener);
// Help: the manual in the browser, or the message naming its path.
void showManual(UserPrompt& prompt);

}  // namespace corvell
