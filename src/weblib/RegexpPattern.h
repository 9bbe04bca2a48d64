#pragma once
// A compiled regular expression that matches whole subjects ("^" + pattern +
// "$"), with up to nine numbered groups. The engine is our own backtracking
// matcher: ordinary characters, ".", "[...]" classes with ranges and "^"
// complement, "*", "+", "?" (greedy), the intervals "{n}", "{n,}" and "{n,m}"
// (a "{" that starts none is an ordinary character), "|", "(...)", "^", "$"
// and "\" escapes.
// A pattern that does not compile prints "regerror: <reason>" on standard
// error, writes one log line, and leaves an object whose every match fails.
// Compiled patterns are immutable; match() keeps the last subject, so one
// object serves one thread at a time (copy it for another thread).
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace corvell {

class RegexpProgram;  // the engine's compiled form

class RegexpPattern {
public:
    RegexpPattern(std::string_view pattern, bool caseSensitive = true);
    virtual ~RegexpPattern();
    RegexpPattern(const RegexpPattern&);
    RegexpPattern& operator=(const RegexpPattern&);

    virtual bool isCompiled() const;
    virtual bool match(std::string_view text);
    // Group "1" to "9" of the last successful match; "" otherwise.
    virtual std::string group(std::string_view number) const;
    // Groups 1 to 9 in order, stopping at the first that did not take part.
    virtual void forEachGroup(
        const std::function<void(const std::string& number, const std::string& text)>& visitor) const;

    // Fast access for hot paths: group n (0 to 9) of the last match as a
    // view into the kept subject; empty when it did not take part.
    std::string_view groupView(int n) const;
    bool groupMatched(int n) const;

private:
    std::shared_ptr<const RegexpProgram> m_program;  // shared, immutable
    bool m_caseSensitive;
    bool m_matched = false;
    std::string m_subject;
    struct Span {
        long start = -1, end = -1;
    };
    Span m_groups[10];
};

}  // namespace corvell
