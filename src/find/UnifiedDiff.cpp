/*
 * Turns two texts into a unified diff. The texts are split into lines, editScript gives one
 * operation per line, and unifiedDiff groups the operations into hunks and counts line numbers
 * from them. The lines are views into the caller's texts, so both texts have to outlive the work.
 */
#include "find/UnifiedDiff.h"

#include <algorithm>
#include <vector>

namespace corvell {

namespace {

// Each line keeps its "\n", so a last line without one differs from the same line with one and
// shows up as a change.
std::vector<std::string_view> splitLines(std::string_view s) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\n') {
            lines.push_back(s.substr(start, i + 1 - start));
            start = i + 1;
        }
    }
    if (start < s.size()) lines.push_back(s.substr(start));
    return lines;
}

enum class Op { Same, Remove, Add };

// The shortest edit script between a and b (Myers' greedy algorithm),
// as one operation per line.
std::vector<Op> editScript(const std::vector<std::string_view>& a, const std::vector<std::string_view>& b) {
    const auto n = static_cast<long>(a.size());
    const auto m = static_cast<long>(b.size());
    const long max = n + m;
    // v has a slot for each diagonal k = x - y from -max - 1 to max + 1, so looking at the
    // neighbours k - 1 and k + 1 stays inside. With 3 and 2 lines, max is 5, offset 6 and the size
    // 13.
    const long offset = max + 1;
    std::vector<long> v(static_cast<std::size_t>(2 * max + 3), 0);
    std::vector<std::vector<long>> trace;
    long found = -1;
    for (long d = 0; d <= max && found < 0; ++d) {
        // Saves v as it was before round d, which is what the walk back needs. Memory therefore
        // grows with the number of rounds times the number of lines.
        trace.push_back(v);
        for (long k = -d; k <= d; k += 2) {
            // Coming from k + 1 keeps x and adds a line of b; coming from k - 1 moves x on and
            // removes a line of a. On a tie the removal is taken.
            long x = (k == -d || (k != d && v[offset + k - 1] < v[offset + k + 1])) ? v[offset + k + 1]
                                                                                    : v[offset + k - 1] + 1;
            long y = x - k;
            while (x < n && y < m && a[static_cast<std::size_t>(x)] == b[static_cast<std::size_t>(y)]) {
                ++x;
                ++y;
            }
            v[offset + k] = x;
            if (x >= n && y >= m) {
                found = d;
                break;
            }
        }
    }
    // Walk back through the saved rounds.
    std::vector<Op> ops;
    long x = n;
    long y = m;
    for (long d = found; d > 0; --d) {
        const std::vector<long>& pv = trace[static_cast<std::size_t>(d)];
        const long k = x - y;
        // Has to make the same choice as the forward pass, tie included, or the walk leaves the
        // path that was found.
        const bool down = k == -d || (k != d && pv[offset + k - 1] < pv[offset + k + 1]);
        const long prevK = down ? k + 1 : k - 1;
        const long prevX = pv[offset + prevK];
        const long prevY = prevX - prevK;
        // The equal lines came after the edit in the forward pass, so they are taken off first
        // here.
        while (x > prevX && y > prevY) {
            ops.push_back(Op::Same);
            --x;
            --y;
        }
        ops.push_back(down ? Op::Add : Op::Remove);
        x = prevX;
        y = prevY;
    }
    // What is left is the common beginning that round 0 ran through without an edit.
    while (x > 0 && y > 0) {
        ops.push_back(Op::Same);
        --x;
        --y;
    }
    std::reverse(ops.begin(), ops.end());
    return ops;
}

void appendLine(std::string& out, char mark, std::string_view line) {
    out += mark;
    out.append(line);
    if (line.empty() || line.back() != '\n') out += "\n\\ No newline at end of file\n";
}

// start is the number of lines before the range: (4, 3) gives "5,3", (4, 1) gives "5" and (4, 0)
// gives "4,0".
std::string range(std::size_t start, std::size_t count) {
    // An empty range names the line before it.
    const std::size_t first = count == 0 ? start : start + 1;
    if (count == 1) return std::to_string(first);
    return std::to_string(first) + "," + std::to_string(count);
}

}  // namespace

std::string unifiedDiff(std::string_view before, std::string_view after, std::string_view oldName,
                        std::string_view newName, int context) {
    // Lines keep their ends, so texts that differ yield at least one change below.
    if (before == after) return {};
    const std::vector<std::string_view> a = splitLines(before);
    const std::vector<std::string_view> b = splitLines(after);
    const std::vector<Op> ops = editScript(a, b);
    const auto ctx = static_cast<std::size_t>(std::max(0, context));

    std::string out = "--- " + std::string(oldName) + "\n+++ " + std::string(newName) + "\n";
    std::size_t i = 0;
    while (i < ops.size()) {
        if (ops[i] == Op::Same) {
            ++i;
            continue;
        }
        // A hunk: from ctx lines before this change to ctx lines after the
        // last change that lies within 2 * ctx lines of the previous one.
        const std::size_t hunkStart = i >= ctx ? i - ctx : 0;
        std::size_t end = i;
        std::size_t sameRun = 0;
        for (std::size_t j = i; j < ops.size(); ++j) {
            if (ops[j] == Op::Same) {
                // With a context of 3, changes with 6 equal lines between them share a hunk and 7
                // equal lines part them, so hunks never overlap.
                if (++sameRun > 2 * ctx) break;
            } else {
                sameRun = 0;
                end = j + 1;
            }
        }
        const std::size_t hunkEnd = std::min(ops.size(), end + ctx);
        // Line numbers at the hunk's start.
        std::size_t ia = 0;
        std::size_t ib = 0;
        for (std::size_t j = 0; j < hunkStart; ++j) {
            // An equal line counts in both files, a removed one only in the old and an added one
            // only in the new.
            if (ops[j] != Op::Add) ++ia;
            if (ops[j] != Op::Remove) ++ib;
        }
        std::size_t ca = 0;
        std::size_t cb = 0;
        std::string body;
        for (std::size_t j = hunkStart; j < hunkEnd; ++j) {
            switch (ops[j]) {
                case Op::Same:
                    appendLine(body, ' ', a[ia + ca]);
                    ++ca;
                    ++cb;
                    break;
                case Op::Remove:
                    appendLine(body, '-', a[ia + ca]);
                    ++ca;
                    break;
                case Op::Add:
                    appendLine(body, '+', b[ib + cb]);
                    ++cb;
                    break;
            }
        }
        // The header needs the counts, which are known only once the body is built.
        out += "@@ -" + range(ia, ca) + " +" + range(ib, cb) + " @@\n" + body;
        i = hunkEnd;
    }
    return out;
}

}  // namespace corvell
