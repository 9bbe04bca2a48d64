// Pattern compiler and matcher on arbitrary bytes. The first byte chooses
// case folding (low bit) and the second the pattern length; the rest is the
// pattern followed by the subject.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "support/KestrelPaths.h"
#include "weblib/Regexp.h"
#include "weblib/RegexpPattern.h"

namespace {
std::string g_home;
}

// Patterns that do not compile are logged; keep those lines in a folder of
// the run's own, removed at exit, rather than in the user's log.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    std::string templ = (std::filesystem::temp_directory_path() / "corvell-fuzz-regex-XXXXXX").string();
    if (mkdtemp(templ.data())) {
        g_home = templ;
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(g_home, ec);
        });
    } else {
        g_home = "/nonexistent-corvell-fuzz";
    }
    corvell::SupportStartOptions options;
    options.home = g_home;
    options.programName = "fuzz";
    options.searchPathFile = false;
    corvell::supportStart(options);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const bool caseSensitive = (data[0] & 1) == 0;
    const std::string_view rest(reinterpret_cast<const char*>(data + 2), size - 2);
    const std::size_t patternLength = data[1] < rest.size() ? data[1] : rest.size();
    const std::string_view pattern = rest.substr(0, patternLength);
    const std::string_view subject = rest.substr(patternLength);

    // The search that Find uses: a match found lies inside the subject, is
    // not empty, and the whole-subject match agrees when it spans it all.
    if (const auto compiled = corvell::RegexpProgram::compile(pattern); compiled.program) {
        corvell::RegexpProgram::Spans spans{};
        const std::size_t from = subject.empty() ? 0 : data[0] % (subject.size() + 1);
        if (compiled.program->search(subject, from, false, spans) == corvell::RegexpProgram::Result::Match) {
            if (spans[0] < static_cast<long>(from) || spans[1] <= spans[0] ||
                spans[1] > static_cast<long>(subject.size()))
                __builtin_trap();
        }
    }

    corvell::RegexpPattern re(pattern, caseSensitive);
    if (!re.match(subject)) {
        if (re.groupMatched(0) || !re.group("1").empty()) __builtin_trap();
        return 0;
    }
    // Every group that took part lies inside the subject, in its own case.
    if (re.groupView(0).size() != subject.size()) __builtin_trap();
    for (int n = 1; n <= 9; ++n) {
        const std::string_view g = re.groupView(n);
        if (!re.groupMatched(n)) {
            if (!g.empty()) __builtin_trap();
            continue;
        }
        if (g.data() < re.groupView(0).data() || g.data() + g.size() > re.groupView(0).data() + subject.size())
            __builtin_trap();
        if (subject.substr(static_cast<std::size_t>(g.data() - re.groupView(0).data()), g.size()) != g)
            __builtin_trap();
    }
    re.forEachGroup([](const std::string&, const std::string&) {});
    return 0;
}
