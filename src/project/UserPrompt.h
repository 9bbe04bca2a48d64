#pragma once
// The core's questions and messages to the user. A model or a worker never
// opens a dialog: it calls a UserPrompt, and the GUI, the command-line front
// end and the tests each answer in their own way. Implementations called from
// a worker thread must forward to their own thread themselves.
#include <initializer_list>
#include <string_view>

namespace corvell {

enum class Answer { Yes, YesToAll, No, Cancel, Retry, Ok };

// A small set of answers, for the buttons a question offers.
class AnswerSet {
public:
    constexpr AnswerSet() = default;
    constexpr AnswerSet(std::initializer_list<Answer> answers) {
        for (Answer a : answers) m_bits |= bit(a);
    }
    constexpr bool contains(Answer a) const { return (m_bits & bit(a)) != 0; }
    constexpr bool empty() const { return m_bits == 0; }
    // The answer whose button has the focus, so that Enter gives it; without
    // one the front end chooses.
    constexpr AnswerSet withDefault(Answer a) const {
        AnswerSet out = *this;
        out.m_default = static_cast<int>(a);
        return out;
    }
    constexpr bool hasDefault() const { return m_default >= 0; }
    constexpr Answer defaultAnswer() const { return static_cast<Answer>(m_default); }

    static constexpr AnswerSet yesNo() { return {Answer::Yes, Answer::No}; }
    static constexpr AnswerSet yesNoCancel() { return {Answer::Yes, Answer::No, Answer::Cancel}; }
    static constexpr AnswerSet batch() { return {Answer::Yes, Answer::YesToAll, Answer::No, Answer::Cancel}; }

private:
    static constexpr unsigned bit(Answer a) { return 1u << static_cast<unsigned>(a); }
    unsigned m_bits = 0;
    int m_default = -1;
};

// Which question is asked, so that a front end without a user (the command
// line, a test) answers by what is asked, never by searching its text.
enum class Question {
    ReplaceProject,        // a project file is already where a new one goes
    MakeProjectFromPage,   // a web page chosen to open has no project beside it: make one?
    ValidateLink,          // fetch a repaired link's address before using it?
    KeepUnreachableLink,   // the address did not answer: use it all the same?
    DeleteFiles,           // move the chosen files to the trash?
    RepairLinks,           // rewrite the links to files being moved or renamed?
    RepairReadOnlyPage,    // a read-only page that is itself moved holds links to rewrite
    RewriteReadOnlyPages,  // one of the read-only pages that link to moved files (Yes to All)
    RetryFileAccess,       // a file could not be opened for writing: retry?
    MoveReadOnlyFile,      // move a read-only file?
    ReplaceFile,           // the destination holds a file of that name
    ReplaceFolder,         // the destination holds a folder of that name
    CreateLinks,           // add links to dropped files to a page?
    AddLinksToReadOnly,    // the page to add links to is read-only
    CreateDestination,     // a publish or import destination folder is missing: make it?
};

// The title of the program's own message boxes.
inline constexpr std::string_view kAppTitle = "Corvell";

class UserPrompt {
public:
    virtual ~UserPrompt() = default;
    // A plain message with an OK button.
    virtual void message(std::string_view text, std::string_view title) = 0;
    // A plain message that warns of what an operation is about to do; it
    // reports no failure and refuses nothing. Shown as a message unless the
    // front end tells warnings apart.
    virtual void warning(std::string_view text, std::string_view title) { message(text, title); }
    // A question; the answer is one of allowed (Cancel or No when the user
    // closes the box some other way).
    virtual Answer ask(Question id, std::string_view text, std::string_view title, AnswerSet allowed) = 0;
};

// Shows nothing and answers every question with its most careful choice:
// Cancel, else No, else the first allowed answer. For callers that have no
// user to ask.
class SilentPrompt : public UserPrompt {
public:
    void message(std::string_view, std::string_view) override {}
    Answer ask(Question, std::string_view, std::string_view, AnswerSet allowed) override {
        for (Answer a : {Answer::Cancel, Answer::No, Answer::Ok, Answer::Yes, Answer::Retry, Answer::YesToAll})
            if (allowed.contains(a)) return a;
        return Answer::Cancel;
    }
};

}  // namespace corvell
