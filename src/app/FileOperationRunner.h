#pragma once
// Runs a file operation (move, rename, copy, delete) on a worker thread
// behind a progress dialog, so that the window stays responsive while
// thousands of pages are rewritten. The dialog counts the pages looked at
// and names the current one; Cancel stops between pages, and since nothing
// is in place before the operation commits, the operation is then undone
// and the user is told how far it had got.
//
// While the worker runs, its questions and messages are shown by the given
// prompt on the GUI thread (the worker waits for the answer). The progress
// dialog is never up while one of them is: it is shown only between them,
// so a question is always on top and takes input however long it is read.
// The project's views hear of changes on the GUI thread too. The views let
// go of the project's records when told a remap is about to start, so nothing
// on the GUI thread reads what the worker changes; commands are kept
// disabled while isRunning().
//
// Used on the GUI thread; one operation at a time.
#include <functional>

#include <QWidget>

#include "project/FileOperations.h"

namespace corvell {

class CProject;
class UserPrompt;

class FileOperationRunner {
public:
    using Operation = std::function<bool(FileOperations&)>;

    // Runs op on a worker thread and waits, keeping the window painted.
    // Answers op's result; the operation's report goes to report when given.
    static bool run(QWidget* parent, CProject& project, UserPrompt& prompt, const Operation& op,
                    OperationReport* report = nullptr);
    static bool isRunning();
};

}  // namespace corvell
