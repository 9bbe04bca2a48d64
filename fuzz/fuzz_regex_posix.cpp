// The pattern engine against the C library's POSIX extended expressions on
// random pattern and subject pairs of the syntax both share (the rules of
// the comparison, and the differences that are deliberate, are listed in
// tests/weblib/PosixRegexOracle.h). The first byte is the pattern's length;
// the rest is the pattern, then the subject. Bytes outside each one's small
// alphabet are folded into it, so that mutations stay meaningful.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "../tests/weblib/PosixRegexOracle.h"

namespace {

constexpr std::string_view kPatternAlphabet = "ab.{}0123,()|*+?[]^$\\-";
constexpr std::string_view kSubjectAlphabet = "ab{}-,1";
constexpr std::string_view kEscapable = ".[]()|*+?{}^$\\";
constexpr std::size_t kMaxPattern = 48;
constexpr std::size_t kMaxSubject = 64;

std::string fold(std::string_view bytes, std::string_view alphabet) {
    std::string out;
    out.reserve(bytes.size());
    for (char c : bytes)
        out.push_back(
            alphabet.find(c) != std::string_view::npos ? c : alphabet[static_cast<unsigned char>(c) % alphabet.size()]);
    return out;
}

// Keeps the pattern inside the shared syntax: "\" only before a special
// character (POSIX gives "\b", "\1" and the like their own meanings), no
// "[:", "[." or "[=", and counts and repeats few enough that the C
// library builds its automaton quickly.
bool shared(std::string& pattern) {
    std::string out;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == '\\' && i + 1 < pattern.size()) {
            if (kEscapable.find(pattern[i + 1]) == std::string_view::npos) continue;
            out.push_back(pattern[i++]);
        }
        out.push_back(pattern[i]);
    }
    pattern = out;
    if (pattern.find("[:") != std::string::npos || pattern.find("[.") != std::string::npos ||
        pattern.find("[=") != std::string::npos)
        return false;
    int braces = 0;
    std::size_t digits = 0;
    std::size_t repeats = 0;
    int bars = 0;
    for (char c : pattern) {
        braces += c == '{';
        bars += c == '|';
        digits = (c >= '0' && c <= '9') ? digits + 1 : 0;
        repeats = (c == '*' || c == '+' || c == '?') ? repeats + 1 : 0;
        // Runs of repeats ("a+++"), which the engine refuses anyway, and
        // counted groups of many empty alternatives make the C library's
        // automaton grow past any memory.
        if (digits > 1 || braces > 3 || repeats > 1 || bars > 8) return false;
    }
    return true;
}

// A range that starts where another ended ("[a-c-e]"): the engine starts
// the second range at "c", POSIX refuses or reads it otherwise.
bool chainedRange(const std::string& p) {
    for (std::size_t i = 0; i < p.size(); ++i) {
        if (p[i] == '\\') {
            ++i;
            continue;
        }
        if (p[i] != '[') continue;
        std::size_t j = i + 1;
        if (j < p.size() && p[j] == '^') ++j;
        const std::size_t first = j;
        if (j < p.size() && p[j] == ']') ++j;
        bool afterRange = false;
        for (; j < p.size() && p[j] != ']'; ++j) {
            if (p[j] == '-' && j > first && j + 1 < p.size() && p[j + 1] != ']') {
                if (afterRange) return true;
                afterRange = true;
                ++j;  // the range's end
                continue;
            }
            afterRange = false;
        }
        i = j;
    }
    return false;
}

std::uint64_t g_compared = 0;
std::uint64_t g_refused = 0;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    std::atexit([] {
        std::fprintf(stderr, "regex_posix: %llu pairs compared, %llu patterns refused by a side\n",
                     static_cast<unsigned long long>(g_compared), static_cast<unsigned long long>(g_refused));
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::size_t patternLength = std::min<std::size_t>({std::size_t{data[0]}, rest.size(), kMaxPattern});
    std::string pattern = fold(rest.substr(0, patternLength), kPatternAlphabet);
    const std::string subject = fold(rest.substr(patternLength).substr(0, kMaxSubject), kSubjectAlphabet);
    if (!shared(pattern) || chainedRange(pattern) || corvell::posix_oracle::anchorInRepeatedGroup(pattern)) return 0;

    using corvell::posix_oracle::Verdict;
    const corvell::posix_oracle::Comparison c = corvell::posix_oracle::compare(pattern, subject);
    switch (c.verdict) {
        case Verdict::Agree: ++g_compared; return 0;
        case Verdict::BothRefuse: return 0;
        case Verdict::EngineRefuses:
            ++g_refused;
            if (corvell::posix_oracle::engineRefusalIsDeliberate(c.detail)) return 0;
            break;
        case Verdict::PosixRefuses:
            ++g_refused;
            if (corvell::posix_oracle::posixRefusalIsDeliberate(pattern)) return 0;
            break;
        case Verdict::GaveUp:
        case Verdict::Differ: break;
    }
    std::fprintf(stderr, "pattern '%s' subject '%s': %s\n", pattern.c_str(), subject.c_str(), c.detail.c_str());
    __builtin_trap();
}
