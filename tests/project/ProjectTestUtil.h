/*
 * The recorders append copies of what they are handed to public vectors in call order. A test
 * passes one to project code, then reads the vectors. The prompt's answers and the progress
 * reporter's stop flag work the other way: the test sets them to steer the code that is running.
 */
#pragma once
// Shared pieces of the project tests: a prompt that records what it was told
// and answers from a script, a view document that records hints, and small
// site writers.
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "common/TempDir.h"
#include "project/ProgressReporter.h"
#include "project/UserPrompt.h"
#include "project/ViewNotifier.h"

namespace corvell::test {

class RecordingPrompt : public UserPrompt {
public:
    void message(std::string_view text, std::string_view title) override {
        messages.emplace_back(text);
        // Messages and questions share this list, so its indexes match those of questions only
        // while no message has been shown.
        titles.emplace_back(title);
    }
    Answer ask(Question id, std::string_view text, std::string_view title, AnswerSet allowed) override {
        ids.push_back(id);
        questions.emplace_back(text);
        titles.emplace_back(title);
        // With the script used up, the prompt cancels where that is offered and otherwise says No.
        // A scripted answer is returned without a look at allowed.
        if (answers.empty()) return allowed.contains(Answer::Cancel) ? Answer::Cancel : Answer::No;
        Answer a = answers.front();
        answers.pop_front();
        return a;
    }
    std::vector<std::string> messages;
    std::vector<Question> ids;
    std::vector<std::string> questions;
    std::vector<std::string> titles;
    std::deque<Answer> answers;
};

class RecordingViews : public ViewNotifier {
public:
    void updateAllViews(ViewHint hint, const HintArgument& argument) override { hints.emplace_back(hint, argument); }
    std::vector<std::pair<ViewHint, HintArgument>> hints;
};

class RecordingProgress : public ProgressReporter {
public:
    void setStatus(std::string_view text) override { statuses.emplace_back(text); }
    bool stopRequested() const override { return stop; }
    std::vector<std::string> statuses;
    bool stop = false;
};

// Links go into the page exactly as given, one anchor to a line, so a test controls the raw
// attribute text.
inline std::string page(std::initializer_list<const char*> links) {
    std::string html = "<html><head><title>t</title></head><body>\n";
    for (const char* l : links) html += std::string("<a href=\"") + l + "\">x</a>\n";
    return html + "</body></html>\n";
}

}  // namespace corvell::test
