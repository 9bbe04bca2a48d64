#include "weblib/RegexpPattern.h"

#include <array>
#include <cstdio>

#include "support/Ascii.h"
#include "support/Trace.h"
#include "weblib/Regexp.h"

namespace corvell {

namespace {}  // namespace

RegexpPattern::RegexpPattern(std::string_view pattern, bool caseSensitive) : m_caseSensitive(caseSensitive) {
    RegexpProgram::Compiled compiled =
        RegexpProgram::compile(caseSensitive ? std::string(pattern) : ascii::lowerCopy(pattern));
    if (compiled.program) {
        m_program = std::move(compiled.program);
        return;
    }
    std::fprintf(stderr, "regerror: %s\n", compiled.error.c_str());
    LogMsg("RegexpPattern: Regular expression '$' does not compile.", pattern);
}

RegexpPattern::~RegexpPattern() = default;
RegexpPattern::RegexpPattern(const RegexpPattern&) = default;
RegexpPattern& RegexpPattern::operator=(const RegexpPattern&) = default;

bool RegexpPattern::isCompiled() const { return m_program != nullptr; }

bool RegexpPattern::match(std::string_view text) {
    // The old result goes first, so that each failing path below leaves no groups to read.
    m_matched = false;
    for (Span& g : m_groups) g = Span{};
    if (!m_program) return false;
    // assign() reuses the kept subject's buffer, so a warm pattern matches
    // without allocating. Case folding happens inside the engine, which
    // leaves the copy in the subject's own letter case for the groups.
    m_subject.assign(text.data(), text.size());
    RegexpProgram::Spans spans;
    const RegexpProgram::Result result = m_program->match(m_subject, !m_caseSensitive, spans);
    if (result == RegexpProgram::Result::GaveUp) {
        // The flag sits in the shared program, so copies of this pattern log a give-up once
        // between them.
        if (m_program->firstGiveUp())
            LogMsg("RegexpPattern: Regular expression '$' gave up on a subject of $ characters.", m_program->source(),
                   static_cast<unsigned long>(text.size()));
        return false;
    }
    if (result != RegexpProgram::Result::Match) return false;
    // The engine's offsets come in pairs: group 2 lies in spans[4] and spans[5].
    for (int i = 0; i < RegexpProgram::kMaxGroups; ++i)
        m_groups[i] = Span{spans[std::size_t{2} * i], spans[(std::size_t{2} * i) + 1]};
    m_matched = true;
    return true;
}

bool RegexpPattern::groupMatched(int n) const {
    return m_matched && n >= 0 && n < RegexpProgram::kMaxGroups && m_groups[n].start >= 0 && m_groups[n].end >= 0;
}

std::string_view RegexpPattern::groupView(int n) const {
    if (!groupMatched(n)) return {};
    const Span& g = m_groups[n];
    return std::string_view(m_subject).substr(static_cast<std::size_t>(g.start),
                                              static_cast<std::size_t>(g.end - g.start));
}

std::string RegexpPattern::group(std::string_view number) const {
    // At most three digits keep n below 1000; "007" reads group 7, while "0" and "10" give empty
    // text.
    if (number.empty() || number.size() > 3) return {};
    int n = 0;
    for (char c : number) {
        if (c < '0' || c > '9') return {};
        n = n * 10 + (c - '0');
    }
    if (n < 1 || n > 9) return {};
    return std::string(groupView(n));
}

void RegexpPattern::forEachGroup(
    const std::function<void(const std::string& number, const std::string& text)>& visitor) const {
    if (!m_matched) return;
    for (int n = 1; n <= 9 && groupMatched(n); ++n) visitor(std::to_string(n), std::string(groupView(n)));
}

}  // namespace corvell
