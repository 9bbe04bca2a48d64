#pragma once
// A UserPrompt that answers from a script and records every question, so
// tests can check the exact texts asked and the answers' effects.
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "project/UserPrompt.h"

namespace corvell::test {

class ScriptedPrompt : public UserPrompt {
public:
    struct Asked {
        std::string text;
        std::string title;
        AnswerSet allowed;
        std::optional<Question> id;  // none for a message
    };

    ScriptedPrompt() = default;
    ScriptedPrompt(std::initializer_list<Answer> answers) : m_answers(answers) {}

    void push(Answer a) { m_answers.push_back(a); }

    void message(std::string_view text, std::string_view title) override {
        messages.push_back({std::string(text), std::string(title), {}, std::nullopt});
    }
    // Answers the next scripted answer; an unscripted question (or a scripted
    // answer the box does not offer) is a test failure and answers Cancel.
    Answer ask(Question id, std::string_view text, std::string_view title, AnswerSet allowed) override {
        questions.push_back({std::string(text), std::string(title), allowed, id});
        if (onAsk) onAsk(questions.size());
        if (m_answers.empty()) {
            unexpected = true;
            return Answer::Cancel;
        }
        const Answer a = m_answers.front();
        m_answers.pop_front();
        if (!allowed.contains(a)) {
            unexpected = true;
            return Answer::Cancel;
        }
        return a;
    }
    std::size_t answersLeft() const { return m_answers.size(); }

    // Called with the number of questions so far, before each answer.
    std::function<void(std::size_t)> onAsk;
    std::vector<Asked> messages;
    std::vector<Asked> questions;
    bool unexpected = false;

private:
    std::deque<Answer> m_answers;
};

}  // namespace corvell::test
