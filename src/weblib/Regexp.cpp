/*
 * Compiles an egrep-like pattern into a list of instructions and runs that list over byte strings
 * by backtracking. compile lets Parser build a tree of nodes, measures the tree with classicBytes,
 * has Emitter turn it into code, and then stores facts from markFollowers, analyse and
 * literalPrefix that let a run reject or skip early. match and search both lead to run, which
 * follows the code and goes back through a stack of frames whenever an instruction fails. A
 * program is only read while it runs; what changes sits in run's locals and in the thread's
 * scratch space.
 */
#include "weblib/Regexp.h"

#include <algorithm>
#include <cstring>

#include "support/Ascii.h"

namespace corvell {

namespace {

// ---------------------------------------------------------------- parsing

struct Node {
    // One node of the pattern tree. Nodes live in Parser::nodes and name their children by index,
    // because the vector moves its elements as it grows and pointers into it would go stale.
    enum Kind { Empty, Char, Any, Class, Bol, Eol, Group, Alt, Cat, Star, Plus, Quest, Interval } kind = Empty;
    int value = 0;   // Char: byte; Class: class index; Group: number; Interval: least count
    int most = -1;   // Interval: greatest count, -1 for none
    int listed = 0;  // Class: characters the class text lists (for the size measure)
    // Matters to the size measure alone: classicBytes charges an escaped character by itself,
    // while Emitter joins it with its neighbours like any other literal.
    bool escaped = false;
    std::vector<int> kids;

    static Node make(Kind kind, int value = 0, std::vector<int> kids = {}) {
        Node n;
        n.kind = kind;
        n.value = value;
        n.kids = std::move(kids);
        return n;
    }
};

// Set for a piece or branch that consumes at least one character in every match. parsePiece
// refuses an unbounded repeat of anything without it, since such a loop could go round without
// moving forward.
constexpr int kHasWidth = 1;
constexpr int kSimple = 2;

bool isRepeatChar(char c) { return c == '*' || c == '+' || c == '?'; }

// Counts above this are refused, as the C library's regcomp refuses them.
constexpr int kMaxCount = 32767;

// An interval "{n}", "{n,}", "{n,m}", "{,m}" or "{,}" at the start of text
// (a missing least count is 0). length is 0 when the text does not start
// with one: such a "{" is an ordinary character, as egrep takes it.
struct IntervalText {
    // Counts the braces too, so the parser can step over the whole interval: 4 for "{3,}".
    std::size_t length = 0;
    int least = 0;
    int most = -1;  // -1 for no greatest count
};

// Reads a decimal count, saturating just above the limit.
std::size_t readCount(std::string_view text, std::size_t i, int& count) {
    const std::size_t start = i;
    count = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
        // Clamping at every digit keeps the value at 32768 or less, so the next multiplication by
        // ten cannot overflow however many digits follow. "99999" ends as 32768, which parsePiece
        // then refuses.
        count = std::min(kMaxCount + 1, count * 10 + (text[i] - '0'));
        ++i;
    }
    // The number of digits read, not the value, so that a caller can tell a missing count from a
    // written 0.
    return i - start;
}

// Traced for "{3,}": least becomes 3, the comma is passed, no digits follow and most becomes -1,
// then "}" at index 3 gives length 4. For "{2x" the closing brace is missing, so length stays 0
// and the caller treats "{" as a plain character.
IntervalText readInterval(std::string_view text) {
    IntervalText result;
    if (text.empty() || text[0] != '{') return result;
    std::size_t i = 1;
    int least = 0;
    i += readCount(text, i, least);
    // Without a comma the count is exact: "{2}" means at least 2 and at most 2.
    int most = least;
    if (i < text.size() && text[i] == ',') {
        ++i;
        int upper = 0;
        const std::size_t digits = readCount(text, i, upper);
        i += digits;
        most = digits ? upper : -1;
    } else if (i == 1) {
        return result;  // "{}" or "{x": no count at all
    }
    if (i >= text.size() || text[i] != '}') return result;
    result.length = i + 1;
    result.least = least;
    result.most = most;
    return result;
}

// Recursive descent over the classic grammar. Nesting only grows with "(",
// and there are at most nine groups, so the recursion stays shallow.
class Parser {
public:
    // Keeps only a view, so the pattern text must outlive the parser.
    explicit Parser(std::string_view pattern) : m_p(pattern) {}

    int parseTop() { return parseReg(false, m_topFlags); }

    std::vector<Node> nodes;
    std::vector<RegexpProgram::ByteSet> classes;
    // Starts at 1 because number 0 stands for the whole match, whose span run fills in itself.
    int groups = 1;
    const char* error = nullptr;

private:
    int fail(const char* message) {
        // Keeps the first message: the callers pass -1 upwards without adding a reason, and a
        // later failure must not hide the original one.
        if (!error) error = message;
        return -1;
    }
    int add(Node n) {
        nodes.push_back(std::move(n));
        return static_cast<int>(nodes.size()) - 1;
    }
    bool atEnd() const { return m_i >= m_p.size(); }

    // Parses alternatives separated by "|", up to the closing ")" when paren is set or else up to
    // the end of the pattern, and answers the index of the node for them or -1. The caller has
    // already consumed the "(".
    int parseReg(bool paren, int& flags) {
        int number = 0;
        if (paren) {
            if (groups >= RegexpProgram::kMaxGroups) return fail("too many ()");
            // The number is taken before the body is parsed, so groups count by their opening
            // parenthesis: in "((a)b)" the outer group is 1 and the inner one 2.
            number = groups++;
        }
        flags = kHasWidth;
        std::vector<int> branches;
        for (;;) {
            int branchFlags = 0;
            const int br = parseBranch(branchFlags);
            if (br < 0) return -1;
            // One alternative that can match nothing is enough to make the whole choice able to
            // match nothing.
            if (!(branchFlags & kHasWidth)) flags &= ~kHasWidth;
            branches.push_back(br);
            if (!atEnd() && m_p[m_i] == '|') {
                ++m_i;
                continue;
            }
            break;
        }
        if (paren) {
            if (atEnd() || m_p[m_i] != ')') return fail("unmatched ()");
            ++m_i;
        } else if (!atEnd()) {
            return fail(m_p[m_i] == ')' ? "unmatched ()" : "junk on end");
        }
        int body = branches.front();
        // A single branch gets no Alt node. compile and classicBytes rely on this when they decide
        // where the cost of a branch is added.
        if (branches.size() > 1) body = add(Node::make(Node::Alt, 0, std::move(branches)));
        if (!paren) return body;
        return add(Node::make(Node::Group, number, {body}));
    }

    int parseBranch(int& flags) {
        flags = 0;
        std::vector<int> pieces;
        while (!atEnd() && m_p[m_i] != '|' && m_p[m_i] != ')') {
            int pieceFlags = 0;
            const int piece = parsePiece(pieceFlags);
            if (piece < 0) return -1;
            // One piece with width gives the whole sequence width, so "(a*b)*" is accepted while
            // "(a*)*" is refused.
            flags |= pieceFlags & kHasWidth;
            pieces.push_back(piece);
        }
        // An empty branch is legal and matches the empty text, as in "a|" or "()".
        if (pieces.empty()) return add(Node::make(Node::Empty));
        if (pieces.size() == 1) return pieces.front();
        return add(Node::make(Node::Cat, 0, std::move(pieces)));
    }

    // An atom and the repeats that follow it. "*", "+" and "?" may not follow
    // one another, but an interval may follow any repeat and be followed by
    // any: "a{2}*" repeats pairs.
    int parsePiece(int& flags) {
        // Each repeat found below wraps the piece built so far, so the repeat written last becomes
        // the outermost node. An interval is looked for only after an atom; a "{" at the start of
        // a branch is therefore taken by parseAtom as a literal.
        int piece = parseAtom(flags);
        if (piece < 0) return -1;
        bool afterClassic = false;
        while (!atEnd()) {
            const char op = m_p[m_i];
            if (isRepeatChar(op)) {
                if (afterClassic) return fail("nested *?+");
                // "?" is exempt because it goes round at most once and so cannot loop.
                if (!(flags & kHasWidth) && op != '?') return fail("*+ operand could be empty");
                ++m_i;
                // "+" keeps the width its operand was just checked to have; "*" and "?" can match
                // nothing, so the result loses it.
                flags = op == '+' ? kHasWidth : 0;
                const Node::Kind kind = op == '*' ? Node::Star : op == '+' ? Node::Plus : Node::Quest;
                piece = add(Node::make(kind, 0, {piece}));
                afterClassic = true;
                continue;
            }
            const IntervalText interval = readInterval(m_p.substr(m_i));
            if (interval.length == 0) break;
            // readInterval stops counting at 32768, so comparing with the limit catches larger
            // counts of any length.
            if (interval.least > kMaxCount || interval.most > kMaxCount) return fail("{} count too big");
            if (interval.most >= 0 && interval.least > interval.most) return fail("invalid {} range");
            // An unbounded repeat of what can match nothing would loop without end.
            if (interval.most < 0 && !(flags & kHasWidth)) return fail("*+ operand could be empty");
            m_i += interval.length;
            Node n = Node::make(Node::Interval, interval.least, {piece});
            n.most = interval.most;
            piece = add(std::move(n));
            // A least count of 0 allows no copy at all, so the result has width only when at least
            // one copy is required and the copy itself has width.
            flags = interval.least > 0 ? (flags & kHasWidth) : 0;
            // Lets a classic repeat follow the interval, as in "a{2}*".
            afterClassic = false;
        }
        return piece;
    }

    int parseAtom(int& flags) {
        flags = 0;
        // Needs at least one character left; parseBranch has checked that before it calls
        // parsePiece.
        const char c = m_p[m_i++];
        switch (c) {
            case '^': return add(Node::make(Node::Bol));
            case '$': return add(Node::make(Node::Eol));
            case '.': flags = kHasWidth | kSimple; return add(Node::make(Node::Any));
            case '[': flags = kHasWidth | kSimple; return parseClass();
            case '(': {
                int inner = 0;
                const int group = parseReg(true, inner);
                flags = inner & kHasWidth;
                return group;
            }
            case '|':
            case ')': return fail("internal urp");
            case '?':
            case '+':
            case '*': return fail("?+* follows nothing");
            case '\\':
                if (atEnd()) return fail("trailing \\");
                flags = kHasWidth | kSimple;
                {
                    // Whatever follows the backslash stands for itself, letters included: "\n"
                    // matches the letter n, not a line break.
                    Node n = Node::make(Node::Char, static_cast<unsigned char>(m_p[m_i++]));
                    n.escaped = true;
                    return add(std::move(n));
                }
            default: flags = kHasWidth | kSimple; return add(Node::make(Node::Char, static_cast<unsigned char>(c)));
        }
    }

    // "]" or "-" right after the opening (or after "^") is literal, as is a
    // "-" just before the closing "]". A range starts at the character
    // before the "-", whatever that was.
    int parseClass() {
        RegexpProgram::ByteSet set;
        int listed = 0;
        bool complement = false;
        if (!atEnd() && m_p[m_i] == '^') {
            complement = true;
            ++m_i;
        }
        if (!atEnd() && (m_p[m_i] == ']' || m_p[m_i] == '-')) {
            // Taking this character before the loop keeps "]" from closing the class, so "[]a]"
            // holds "]" and "a". It also means that a "-" met inside the loop has a class
            // character before it.
            set.set(static_cast<unsigned char>(m_p[m_i++]));
            ++listed;
        }
        while (!atEnd() && m_p[m_i] != ']') {
            if (m_p[m_i] == '-') {
                ++m_i;
                if (atEnd() || m_p[m_i] == ']') {
                    set.set('-');
                    ++listed;
                } else {
                    // m_i now stands on the range's upper end, so the lower end is two places
                    // back. It was put in the set when it was read, hence the + 1: for "a-c" only
                    // b and c are added here, which brings listed to 3.
                    int from = static_cast<unsigned char>(m_p[m_i - 2]) + 1;
                    const int to = static_cast<unsigned char>(m_p[m_i]);
                    // The + 1 lets a range of one character pass: "a-a" gives from = 98 and to =
                    // 97 and adds nothing more. "c-a" gives 100 against 98 and is refused.
                    if (from > to + 1) return fail("invalid [] range");
                    for (; from <= to; ++from) {
                        set.set(static_cast<unsigned char>(from));
                        ++listed;
                    }
                    ++m_i;
                }
            } else {
                set.set(static_cast<unsigned char>(m_p[m_i++]));
                ++listed;
            }
        }
        if (atEnd()) return fail("unmatched []");
        ++m_i;
        // Inverted only after the whole text is read, so listed still counts the characters as
        // written: "[^a]" lists 1. The inverted set also takes in control bytes and bytes from 128
        // up.
        if (complement)
            for (auto& word : set.bits) word = ~word;
        classes.push_back(set);
        Node n = Node::make(Node::Class, static_cast<int>(classes.size()) - 1);
        n.listed = listed;
        return add(std::move(n));
    }

    std::string_view m_p;
    std::size_t m_i = 0;
    int m_topFlags = 0;
};

// ------------------------------------------------------------- analysis

bool isSimple(const Node& n) { return n.kind == Node::Char || n.kind == Node::Any || n.kind == Node::Class; }

// The classic engine's program size for the same pattern: 3-byte nodes,
// literal runs and class lists stored inline. Keeps the size limit where
// pattern authors expect it.
long classicBytes(const std::vector<Node>& nodes, int i) {
    const Node& n = nodes[i];
    switch (n.kind) {
        case Node::Empty: return 3;
        case Node::Char: return 5;
        case Node::Any:
        case Node::Bol:
        case Node::Eol: return 3;
        // Repeated characters count each time they are listed, so "[aa]" costs 6 and "[a-z]" costs
        // 30.
        case Node::Class: return 4 + n.listed;
        case Node::Group: {
            const Node& body = nodes[n.kids[0]];
            long size = 6;  // open and close
            if (body.kind == Node::Alt)
                for (int k : body.kids) size += 3 + classicBytes(nodes, k);
            else size += 3 + classicBytes(nodes, n.kids[0]);
            return size;
        }
        case Node::Alt: {
            long size = 0;
            for (int k : n.kids) size += 3 + classicBytes(nodes, k);
            return size;
        }
        case Node::Cat: {
            long size = 0;
            long run = 0;
            for (int k : n.kids) {
                const Node& kid = nodes[k];
                // Plain characters side by side share one string node of 4 bytes plus their
                // number. An escaped one ends the run and costs 5 alone: "ab\.c" is 6 + 5 + 5 =
                // 16.
                if (kid.kind == Node::Char && !kid.escaped) {
                    ++run;
                    continue;
                }
                if (run) size += 4 + run;
                run = 0;
                size += classicBytes(nodes, k);
            }
            if (run) size += 4 + run;
            return size;
        }
        case Node::Star:
        // A one-byte operand is cheap to repeat, so "a*" costs 5 + 3 = 8, while "(ab)*" costs 15 +
        // 12 = 27.
        case Node::Plus: return classicBytes(nodes, n.kids[0]) + (isSimple(nodes[n.kids[0]]) ? 3 : 12);
        case Node::Quest: return classicBytes(nodes, n.kids[0]) + 9;
        // The classic engine had no intervals; the program-length limit on
        // their copies is checked when they are emitted.
        case Node::Interval: return classicBytes(nodes, n.kids[0]) + 12;
    }
    return 0;
}

// What can be said about every match of a node: the bytes a non-empty match can begin and end
// with, whether the empty text matches, and a lower bound on the length. The sets may hold too
// much but must not miss a byte, because run rejects subjects by them.
struct Info {
    RegexpProgram::ByteSet first, last;
    bool nullable = true;
    long minLength = 0;
};

// Works upwards from the children. For "a?b" first is {a, b}, last is {b}, nullable is false and
// minLength is 1.
Info analyse(const std::vector<Node>& nodes, const std::vector<RegexpProgram::ByteSet>& classes, int i) {
    const Node& n = nodes[i];
    Info info;
    switch (n.kind) {
        case Node::Empty:
        case Node::Bol:
        case Node::Eol: break;
        case Node::Char:
            info.first.set(static_cast<unsigned char>(n.value));
            info.last = info.first;
            info.nullable = false;
            info.minLength = 1;
            break;
        case Node::Any:
            for (auto& word : info.first.bits) word = ~std::uint64_t(0);
            info.last = info.first;
            info.nullable = false;
            info.minLength = 1;
            break;
        case Node::Class:
            // Class nodes carry an index, so the classes passed in must be the list of the parser
            // that built the nodes.
            info.first = classes[n.value];
            info.last = info.first;
            info.nullable = false;
            info.minLength = 1;
            break;
        case Node::Group:
        // More rounds of "+" change neither the bytes at the ends nor the least length, so the
        // operand's facts hold as they are.
        case Node::Plus: info = analyse(nodes, classes, n.kids[0]); break;
        case Node::Star:
        case Node::Quest:
            info = analyse(nodes, classes, n.kids[0]);
            info.nullable = true;
            info.minLength = 0;
            break;
        case Node::Interval:
            info = analyse(nodes, classes, n.kids[0]);
            // The greatest count is not looked at. For "a{0}" first still holds a, which is
            // harmless since a larger set only rejects less.
            if (n.value == 0) info.nullable = true;
            info.minLength = std::min<long>(info.minLength * n.value, INT32_MAX);
            break;
        case Node::Alt: {
            // Starts at false because the branches are joined with "or"; Cat below keeps the
            // default true because its parts are joined with "and".
            info.nullable = false;
            // -1 means that no branch has been seen yet, so the first one always sets the minimum.
            info.minLength = -1;
            for (int k : n.kids) {
                const Info kid = analyse(nodes, classes, k);
                info.first.add(kid.first);
                info.last.add(kid.last);
                info.nullable = info.nullable || kid.nullable;
                if (info.minLength < 0 || kid.minLength < info.minLength) info.minLength = kid.minLength;
            }
            break;
        }
        case Node::Cat: {
            std::vector<Info> kids;
            kids.reserve(n.kids.size());
            for (int k : n.kids) kids.push_back(analyse(nodes, classes, k));
            for (const Info& kid : kids) {
                info.first.add(kid.first);
                // A part that can be empty lets the next part supply the first byte; the first
                // part that cannot be empty ends the search. The loop below does the same from the
                // other end.
                if (!kid.nullable) break;
            }
            for (auto it = kids.rbegin(); it != kids.rend(); ++it) {
                info.last.add(it->last);
                if (!it->nullable) break;
            }
            for (const Info& kid : kids) {
                info.nullable = info.nullable && kid.nullable;
                info.minLength += kid.minLength;
            }
            break;
        }
    }
    return info;
}

// Appends the literal text every match starts with; false once the pattern
// stops being a plain literal.
bool literalPrefix(const std::vector<Node>& nodes, int i, std::string& out) {
    const Node& n = nodes[i];
    switch (n.kind) {
        case Node::Char: out.push_back(static_cast<char>(n.value)); return true;
        // These consume nothing, so the prefix goes on behind them: "^ab" still gives "ab".
        case Node::Bol:
        case Node::Empty: return true;
        case Node::Group: return literalPrefix(nodes, n.kids[0], out);
        case Node::Cat:
            // The first false must end the walk. For "ab*c" it stops after "a"; going on would
            // build "ac" and wrongly reject "abc".
            for (int k : n.kids)
                if (!literalPrefix(nodes, k, out)) return false;
            return true;
        default: return false;
    }
}

// ------------------------------------------------------------ code emission

using Inst = RegexpProgram::Inst;

// Appends the code for a node to the program, children in order. Places in the code are held as
// indexes and not as references, since emitting a child can make the vector move.
class Emitter {
public:
    Emitter(const std::vector<Node>& nodes, RegexpProgram& prog) : m_nodes(nodes), m_prog(prog) {}

    void emit(int i) {
        const Node& n = m_nodes[i];
        auto& code = m_prog.m_code;
        switch (n.kind) {
            case Node::Empty: break;
            case Node::Char: code.push_back(Inst{RegexpProgram::Char, 0, 0, n.value}); break;
            case Node::Any: code.push_back(Inst{RegexpProgram::Any}); break;
            case Node::Class: code.push_back(Inst{RegexpProgram::Class, 0, 0, n.value}); break;
            case Node::Bol: code.push_back(Inst{RegexpProgram::Bol}); break;
            case Node::Eol: code.push_back(Inst{RegexpProgram::Eol}); break;
            case Node::Group:
                // Group g records its start in slot 2g and its end in slot 2g + 1. Slots 0 and 1
                // belong to the whole match and are set by run.
                code.push_back(Inst{RegexpProgram::Save, 0, 0, 2 * n.value});
                emit(n.kids[0]);
                code.push_back(Inst{RegexpProgram::Save, 0, 0, 2 * n.value + 1});
                break;
            // Each branch but the last gets a Split before it and a Jmp behind it. "a|b" becomes:
            // 0 Split to 1 or 3, 1 Char a, 2 Jmp to 4, 3 Char b. run tries a Split's x first, so
            // the leftmost branch is preferred.
            case Node::Alt: {
                std::vector<std::size_t> jumps;
                for (std::size_t k = 0; k < n.kids.size(); ++k) {
                    if (k + 1 == n.kids.size()) {
                        emit(n.kids[k]);
                        break;
                    }
                    const std::size_t split = code.size();
                    code.push_back(Inst{RegexpProgram::Split, 0, 0, static_cast<std::int32_t>(split + 1)});
                    emit(n.kids[k]);
                    jumps.push_back(code.size());
                    code.push_back(Inst{RegexpProgram::Jmp});
                    code[split].y = static_cast<std::int32_t>(code.size());
                }
                // The place behind the last branch is known only now, so the jumps are filled in
                // at the end.
                for (std::size_t j : jumps) code[j].x = static_cast<std::int32_t>(code.size());
                break;
            }
            case Node::Cat: {
                std::size_t k = 0;
                while (k < n.kids.size()) {
                    // Runs of literal characters become one string compare.
                    std::size_t end = k;
                    while (end < n.kids.size() && m_nodes[n.kids[end]].kind == Node::Char) ++end;
                    // A run of one stays a Char instruction. A Str therefore holds at least two
                    // bytes, and markFollowers can read its first byte without checking the
                    // length.
                    if (end - k >= 2) {
                        const auto offset = static_cast<std::int32_t>(m_prog.m_strings.size());
                        for (std::size_t j = k; j < end; ++j)
                            m_prog.m_strings.push_back(static_cast<char>(m_nodes[n.kids[j]].value));
                        code.push_back(Inst{RegexpProgram::Str, 0, 0, offset, static_cast<std::int32_t>(end - k)});
                        k = end;
                    } else {
                        // The index moves on by one either way, so a lone character or any other
                        // kind of node cannot stall the loop.
                        emit(n.kids[k++]);
                    }
                }
                break;
            }
            case Node::Star:
            case Node::Plus:
            case Node::Quest: emitRepeat(n); break;
            case Node::Interval: emitInterval(n); break;
        }
    }

    // True when the copies of intervals made the program longer than the
    // matcher's tables allow.
    bool tooLong() const { return m_tooLong; }
    static constexpr std::size_t kMaxInstructions = std::size_t(1) << 16;

private:
    void emitRepeat(const Node& n) {
        auto& code = m_prog.m_code;
        const Node& atom = m_nodes[n.kids[0]];
        // "?" on a single character is left to the Split form below, since there is nothing to
        // count.
        if (isSimple(atom) && n.kind != Node::Quest) {
            Inst inst{RegexpProgram::Repeat};
            inst.kind = atom.kind == Node::Char  ? RegexpProgram::Char
                        : atom.kind == Node::Any ? RegexpProgram::Any
                                                 : RegexpProgram::Class;
            inst.min = n.kind == Node::Plus ? 1 : 0;
            inst.x = atom.value;
            code.push_back(inst);
            return;
        }
        if (n.kind == Node::Star) {
            const std::size_t loop = code.size();
            // Enters the body first and leaves the exit as the alternative, which makes the repeat
            // greedy. The exit address is patched in once the body has been emitted.
            code.push_back(Inst{RegexpProgram::Split, 0, 0, static_cast<std::int32_t>(loop + 1)});
            emit(n.kids[0]);
            code.push_back(Inst{RegexpProgram::Jmp, 0, 0, static_cast<std::int32_t>(loop)});
            code[loop].y = static_cast<std::int32_t>(code.size());
        } else if (n.kind == Node::Plus) {
            const std::size_t loop = code.size();
            emit(n.kids[0]);
            // The Split goes to index code.size(), so the code after the loop begins one further
            // on. For "(ab)+" the body takes 0 to 2, and the Split at 3 goes to 0 or 4.
            const auto after = static_cast<std::int32_t>(code.size() + 1);
            code.push_back(Inst{RegexpProgram::Split, 0, 0, static_cast<std::int32_t>(loop), after});
        } else {
            const std::size_t split = code.size();
            code.push_back(Inst{RegexpProgram::Split, 0, 0, static_cast<std::int32_t>(split + 1)});
            emit(n.kids[0]);
            code[split].y = static_cast<std::int32_t>(code.size());
        }
    }

    // A repeated character, "." or class is one counting loop; anything else
    // is written out: the least count of copies, then either a loop or one
    // optional copy nested in the other for each further count.
    void emitInterval(const Node& n) {
        auto& code = m_prog.m_code;
        const Node& atom = m_nodes[n.kids[0]];
        if (isSimple(atom)) {
            Inst inst{RegexpProgram::Repeat};
            inst.kind = atom.kind == Node::Char  ? RegexpProgram::Char
                        : atom.kind == Node::Any ? RegexpProgram::Any
                                                 : RegexpProgram::Class;
            inst.min = n.value;
            inst.max = n.most;
            inst.x = atom.value;
            code.push_back(inst);
            return;
        }
        // Every copy of a group saves into the same slots, so the capture that remains is that of
        // the last copy matched.
        for (int k = 0; k < n.value && !overflowed(); ++k) emit(n.kids[0]);
        if (n.most < 0) {
            const std::size_t loop = code.size();
            code.push_back(Inst{RegexpProgram::Split, 0, 0, static_cast<std::int32_t>(loop + 1)});
            emit(n.kids[0]);
            code.push_back(Inst{RegexpProgram::Jmp, 0, 0, static_cast<std::int32_t>(loop)});
            code[loop].y = static_cast<std::int32_t>(code.size());
            return;
        }
        // "(ab){1,3}" gives one copy at 0 to 2, a Split at 3, a copy at 4 to 6, a Split at 7 and a
        // copy at 8 to 10. Both Splits leave to 11, so stopping early skips all the copies still
        // to come.
        std::vector<std::size_t> splits;
        for (int k = n.value; k < n.most && !overflowed(); ++k) {
            splits.push_back(code.size());
            code.push_back(Inst{RegexpProgram::Split, 0, 0, static_cast<std::int32_t>(code.size() + 1)});
            emit(n.kids[0]);
        }
        for (std::size_t split : splits) code[split].y = static_cast<std::int32_t>(code.size());
    }

    // Asked before each further copy. The answer sticks once it is true, so that enclosing
    // intervals stop copying as well and nested counts cannot multiply without bound.
    bool overflowed() {
        if (m_prog.m_code.size() > kMaxInstructions) m_tooLong = true;
        return m_tooLong;
    }

    const std::vector<Node>& m_nodes;
    RegexpProgram& m_prog;
    bool m_tooLong = false;
};

// For each simple repeat, the byte that must come right after it (or the
// end of the subject): giving back then skips positions that cannot work.
void markFollowers(RegexpProgram& prog) {
    auto& code = prog.m_code;
    for (std::size_t i = 0; i < code.size(); ++i) {
        if (code[i].op != RegexpProgram::Repeat) continue;
        // Meaning of y in a Repeat: 0 or more is the byte that must follow, -1 says nothing is
        // known, -2 means the end of the subject, and -3 means that Match comes next.
        code[i].y = -1;
        std::size_t j = i + 1;
        // Saves and jumps consume nothing, so the walk looks through them. A Split ends it with y
        // still at -1, as more than one byte could follow. The hop limit bounds a long chain, at
        // the cost of a hint only.
        for (int hops = 0; hops < 64 && j < code.size(); ++hops) {
            const Inst& next = code[j];
            if (next.op == RegexpProgram::Save) {
                ++j;
            } else if (next.op == RegexpProgram::Jmp) {
                j = static_cast<std::size_t>(next.x);
            } else {
                if (next.op == RegexpProgram::Char) code[i].y = next.x;
                else if (next.op == RegexpProgram::Str) code[i].y = static_cast<unsigned char>(prog.m_strings[next.x]);
                else if (next.op == RegexpProgram::Eol) code[i].y = -2;
                else if (next.op == RegexpProgram::Match) code[i].y = -3;
                break;
            }
        }
    }
}

// ---------------------------------------------------------------- matching

template <bool Fold>
inline unsigned char at(const unsigned char* s, std::int32_t i) {
    // Only the subject's bytes are folded; the program's bytes are compared as they stand. A
    // folding run therefore needs a pattern whose letters are already in lower case.
    if constexpr (Fold) return ascii::kLowerBytes[s[i]];
    else return s[i];
}

// One thing to undo or try again after a failure. Alt and GiveBack are choices that resume the
// run; Restore only puts a capture back on the way to an older choice.
struct Frame {
    enum Kind : std::int32_t { Alt, GiveBack, Restore };
    std::int32_t pc;   // Alt/GiveBack: where to resume; Restore: capture slot
    std::int32_t pos;  // Alt: position; GiveBack: current end; Restore: old value
    std::int32_t aux;  // GiveBack: lowest end allowed
    Kind kind;
};

struct Scratch {
    std::vector<Frame> stack;
    std::vector<std::uint64_t> visited;
};
// Kept per thread, so that several threads can run the same program at once.
thread_local Scratch t_scratch;

// Keeps a thread's scratch space warm for the short subjects of the hot
// path, but hands back what one long or hard match made it grow to.
struct ScratchTrim {
    ~ScratchTrim() {
        constexpr std::size_t kKeepFrames = std::size_t(1) << 14;
        // Swapping with an empty vector gives the memory back, which clear() would not do. The
        // limit of 16384 frames of 16 bytes lets a thread keep up to 256 KiB.
        if (t_scratch.stack.capacity() > kKeepFrames) std::vector<Frame>().swap(t_scratch.stack);
        if (!t_scratch.visited.empty()) std::vector<std::uint64_t>().swap(t_scratch.visited);
    }
};

// Hard limits that turn runaway backtracking into a clean failure.
constexpr std::uint64_t kMinSteps = std::uint64_t(1) << 22;
// An upper bound on the step limit, whatever the program and subject sizes multiply to.
constexpr std::uint64_t kMaxSteps = std::uint64_t(1) << 28;
constexpr std::size_t kMaxFrames = std::size_t(1) << 22;
// One bit for each pair of instruction and position, 16 MiB at the most. Beyond that run works
// without the table and relies on the step limit.
constexpr std::uint64_t kMaxVisitedBits = std::uint64_t(1) << 27;

// In a search, whether a non-empty match could start at pos.
template <bool Fold>
bool mayStartAt(const RegexpProgram& prog, const unsigned char* s, std::int32_t n, std::int32_t pos) {
    // The least length is raised to 1 because a search wants no empty match. This also guarantees
    // that the byte at pos exists before it is read, so the order of the two tests matters.
    if (n - pos < std::max<long>(1, prog.m_minLength) || !prog.m_first.has(at<Fold>(s, pos))) return false;
    if (static_cast<std::size_t>(n - pos) < prog.m_prefix.size()) return false;
    for (std::size_t i = 0; i < prog.m_prefix.size(); ++i)
        if (at<Fold>(s, pos + static_cast<std::int32_t>(i)) != static_cast<unsigned char>(prog.m_prefix[i]))
            return false;
    return true;
}

// Search is false: the program must match the whole subject. Search is true:
// the first non-empty match starting at or after `from` is wanted, trying
// each start in turn ("^" and "$" still mean the subject's ends).
template <bool Fold, bool Search>
// NOLINTNEXTLINE(readability-function-cognitive-complexity): one state machine over the characters
RegexpProgram::Result run(const RegexpProgram& prog, std::string_view subject, std::int32_t from,
                          RegexpProgram::Spans& spans) {
    using R = RegexpProgram::Result;
    // Set first, so that every result other than Match leaves all spans at -1.
    spans.fill(-1);
    const auto* s = reinterpret_cast<const unsigned char*>(subject.data());
    const auto n = static_cast<std::int32_t>(subject.size());
    std::int32_t start = 0;

    // Cheap rejections first: most subjects on the hot path fail here.
    if constexpr (Search) {
        // Skips ahead to the first place worth trying; a from at the end of the subject gives
        // NoMatch at once.
        start = from;
        while (start < n && !mayStartAt<Fold>(prog, s, n, start)) ++start;
        if (start >= n) return R::NoMatch;
    } else {
        if (n < prog.m_minLength) return R::NoMatch;
        // An empty subject has no first or last byte to test, so only nullability decides here.
        if (n == 0) {
            if (!prog.m_nullable) return R::NoMatch;
        } else if (!prog.m_first.has(at<Fold>(s, 0)) || !prog.m_last.has(at<Fold>(s, n - 1))) {
            return R::NoMatch;
        }
        // Reading up to the prefix length stays inside the subject: each prefix byte comes from a
        // literal that also added 1 to m_minLength, and n was checked against that above.
        for (std::size_t i = 0; i < prog.m_prefix.size(); ++i)
            if (at<Fold>(s, static_cast<std::int32_t>(i)) != static_cast<unsigned char>(prog.m_prefix[i]))
                return R::NoMatch;
    }

    const Inst* code = prog.m_code.data();
    const std::size_t codeSize = prog.m_code.size();
    const char* strings = prog.m_strings.data();
    const RegexpProgram::ByteSet* classes = prog.m_classes.data();
    ScratchTrim trim;
    auto& stack = t_scratch.stack;
    // A run that matched can leave frames behind, and this run must not go back into them.
    stack.clear();
    // Captures are kept apart from spans because backtracking undoes them; they are copied out
    // only on a match.
    long caps[2 * RegexpProgram::kMaxGroups];
    std::fill(std::begin(caps), std::end(caps), -1L);

    // One more than the length, because a position can also stand at the very end of the subject.
    const std::uint64_t width = static_cast<std::uint64_t>(n) + 1;
    // For 10 instructions and 99 bytes the product is 16 * 10 * 100 = 16000, which is raised to
    // the minimum of 4194304.
    const std::uint64_t limit = std::min(kMaxSteps, std::max(kMinSteps, 16 * codeSize * width));
    // Past this many steps the pattern is backtracking hard: from then on
    // each (instruction, position) state is explored at most once. That is
    // sound because a state that failed once fails again (captures never
    // steer the match), and no state can recur inside its own exploration
    // since every loop consumes a character.
    std::uint64_t checkpoint = 8 * width + 4096;
    std::uint64_t steps = 0;
    std::uint64_t* visited = nullptr;

    std::int32_t pc = 0;
    std::int32_t pos = start;
    for (;;) {
        if (visited) {
            // Numbers the states row by row, one row of width bits per instruction. With n = 9,
            // instruction 7 at position 4 is bit 74, which is bit 10 of word 1.
            const std::uint64_t bit = static_cast<std::uint64_t>(pc) * width + static_cast<std::uint64_t>(pos);
            std::uint64_t& word = visited[bit >> 6];
            const std::uint64_t mask = std::uint64_t(1) << (bit & 63);
            if (word & mask) goto fail;
            word |= mask;
        }
        // The limit is looked at only at checkpoints, to keep the common path down to one
        // comparison. In a search, steps runs on over all the starts, so the limit covers the
        // whole call.
        if (++steps > checkpoint) {
            if (steps > limit) return R::GaveUp;
            if (!visited && codeSize * width <= kMaxVisitedBits) {
                // Starting with an empty table in mid-run is sound: states that failed before are
                // merely not known yet, and those waiting on the stack are marked when they are
                // taken up.
                t_scratch.visited.assign((codeSize * width + 63) / 64, 0);
                visited = t_scratch.visited.data();
            }
            checkpoint = steps + 65536;
        }
        {
            const Inst& in = code[pc];
            switch (in.op) {
                case RegexpProgram::Char:
                    if (pos < n && at<Fold>(s, pos) == in.x) {
                        ++pos;
                        ++pc;
                        continue;
                    }
                    goto fail;
                case RegexpProgram::Str: {
                    if (in.y > n - pos) goto fail;
                    const char* lit = strings + in.x;
                    for (std::int32_t k = 0; k < in.y; ++k)
                        if (at<Fold>(s, pos + k) != static_cast<unsigned char>(lit[k])) goto fail;
                    pos += in.y;
                    ++pc;
                    continue;
                }
                case RegexpProgram::Any:
                    if (pos < n) {
                        ++pos;
                        ++pc;
                        continue;
                    }
                    goto fail;
                case RegexpProgram::Class:
                    if (pos < n && classes[in.x].has(at<Fold>(s, pos))) {
                        ++pos;
                        ++pc;
                        continue;
                    }
                    goto fail;
                case RegexpProgram::Bol:
                    if (pos != 0) goto fail;
                    ++pc;
                    continue;
                case RegexpProgram::Eol:
                    if (pos != n) goto fail;
                    ++pc;
                    continue;
                case RegexpProgram::Save:
                    // With nothing to go back to, a failure ends the match, so
                    // the old value need not be kept.
                    if (!stack.empty()) {
                        // The frame holds the slot's previous value, so that a capture made on a
                        // failed path does not survive into the path tried next.
                        if (stack.size() >= kMaxFrames) return R::GaveUp;
                        stack.push_back(Frame{in.x, static_cast<std::int32_t>(caps[in.x]), 0, Frame::Restore});
                    }
                    caps[in.x] = pos;
                    ++pc;
                    continue;
                case RegexpProgram::Split:
                    if (stack.size() >= kMaxFrames) return R::GaveUp;
                    // Remembers the second way with the present position, then goes the first way;
                    // the order of x and y is thus the order of preference.
                    stack.push_back(Frame{in.y, pos, 0, Frame::Alt});
                    pc = in.x;
                    continue;
                case RegexpProgram::Jmp: pc = in.x; continue;
                case RegexpProgram::Repeat: {
                    std::int32_t end = pos;
                    // Compares max with what is left instead of adding first, so the bound stays
                    // within the subject. At pos 2 with n = 5, a max of 2 gives 4 and a max of 9
                    // gives 5.
                    const std::int32_t most = in.max < 0 || in.max > n - pos ? n : pos + in.max;
                    switch (in.kind) {
                        case RegexpProgram::Any: end = most; break;
                        case RegexpProgram::Char:
                            while (end < most && at<Fold>(s, end) == in.x) ++end;
                            break;
                        default: {
                            const RegexpProgram::ByteSet& set = classes[in.x];
                            while (end < most && set.has(at<Fold>(s, end))) ++end;
                            break;
                        }
                    }
                    // Counts the characters walked over, so that long repeats use up the step
                    // limit in proportion to their work.
                    steps += static_cast<std::uint64_t>(end - pos);
                    const std::int32_t lowest = pos + in.min;
                    if (end < lowest) goto fail;
                    // The repeat has already taken all it can. If it did not reach the end, a
                    // shorter take would not either, so it fails without trying them. After Match
                    // this holds only for a whole-subject run, as a search may end anywhere.
                    if (in.y == -2 || (in.y == -3 && !Search)) {
                        if (end != n) goto fail;
                    } else if (in.y >= 0) {
                        const std::int32_t from = end;
                        while (end >= lowest && !(end < n && at<Fold>(s, end) == in.y)) --end;
                        steps += static_cast<std::uint64_t>(from - end);
                        if (end < lowest) goto fail;
                    }
                    // One frame stands for all the shorter takes. When end is already the lowest
                    // allowed there is nothing to give back and no frame is needed.
                    if (end > lowest) stack.push_back(Frame{pc + 1, end, lowest, Frame::GiveBack});
                    pos = end;
                    ++pc;
                    continue;
                }
                case RegexpProgram::Match:
                    if constexpr (Search) {
                        // An empty match counts as a failure, so the remaining choices are tried:
                        // "(|a)" on "a" comes here first with nothing consumed, then goes back and
                        // matches the "a".
                        if (pos == start) goto fail;
                        for (int i = 0; i < 2 * RegexpProgram::kMaxGroups; ++i) {
                            // Clearing the lowest bit gives the start slot of the pair: both 2 and
                            // 3 lead to 2. The two ends of a group are thus either both reported
                            // or both -1.
                            const int pair = i & ~1;
                            spans[i] = (caps[pair] >= 0 && caps[pair + 1] >= 0) ? caps[i] : -1;
                        }
                        // Must come after the loop, which has just written -1 here: no group has
                        // number 0, so no Save fills these two slots.
                        spans[0] = start;
                        spans[1] = pos;
                        return R::Match;
                    }
                    // Ending too early is a failure and not a match, which makes the other choices
                    // count: "a|ab" on "ab" stops at 1 with the first branch, goes back to the
                    // Split and matches with the second.
                    if (pos != n) goto fail;
                    for (int i = 0; i < 2 * RegexpProgram::kMaxGroups; ++i) {
                        // A group counts only when both of its ends were reached.
                        const int pair = i & ~1;
                        spans[i] = (caps[pair] >= 0 && caps[pair + 1] >= 0) ? caps[i] : -1;
                    }
                    spans[0] = 0;
                    spans[1] = n;
                    return R::Match;
            }
        }
    fail:
        // Unwinds the stack until a choice gives a new pc and pos; break then leaves this inner
        // loop and the main loop goes on from there.
        for (;;) {
            if (stack.empty()) {
                if constexpr (Search) {
                    // Nothing matches from this start: try the next one. A
                    // state that failed from an earlier start fails from a
                    // later one too, so what was visited stays visited.
                    ++start;
                    while (start < n && !mayStartAt<Fold>(prog, s, n, start)) ++start;
                    if (start < n) {
                        // Needed because a Save made with an empty stack pushes no Restore frame,
                        // so captures of the failed start can still be set.
                        std::fill(std::begin(caps), std::end(caps), -1L);
                        pc = 0;
                        pos = start;
                        break;
                    }
                }
                return R::NoMatch;
            }
            Frame& f = stack.back();
            if (f.kind == Frame::Restore) {
                // Not a choice in itself, so the unwinding continues with the frame below.
                caps[f.pc] = f.pos;
                stack.pop_back();
                continue;
            }
            if (f.kind == Frame::Alt) {
                pc = f.pc;
                pos = f.pos;
                stack.pop_back();
                break;
            }
            // Give back one character (or, when a known byte must follow,
            // back to the next place where it stands).
            const std::int32_t follow = code[f.pc - 1].y;
            std::int32_t end = f.pos - 1;
            if (follow >= 0) {
                const std::int32_t from = end;
                while (end >= f.aux && at<Fold>(s, end) != follow) --end;
                steps += static_cast<std::uint64_t>(from - end);
            }
            // No shorter take is left, so the frame is spent and the next older one is tried.
            if (end < f.aux) {
                stack.pop_back();
                continue;
            }
            pc = f.pc;
            pos = end;
            // At the lowest end the frame has no more to offer and goes away; otherwise it stays
            // with the new end, ready to give back again.
            if (end == f.aux) stack.pop_back();
            else f.pos = end;
            break;
        }
    }
}

}  // namespace

// Answers either a program or an error text. Two separate limits can refuse a pattern as too big:
// the classic measure, checked before any code is made, and the instruction count that the copies
// of intervals reach.
RegexpProgram::Compiled RegexpProgram::compile(std::string_view pattern) {
    Compiled result;
    Parser parser(pattern);
    const int root = parser.parseTop();
    if (root < 0 || parser.error) {
        result.error = parser.error ? parser.error : "internal disaster";
        return result;
    }
    const std::vector<Node>& nodes = parser.nodes;

    // The classic measure of "^" + pattern + "$": the magic byte, the
    // anchors, a branch node per top-level alternative and the end node.
    const long body = classicBytes(nodes, root) + (nodes[root].kind == Node::Alt ? 0 : 3);
    // For "abc" the string node is 4 + 3 = 7 and its branch 3, so body is 10 and size is 1 + 3 +
    // 10 + 3 + 3 = 20. An Alt at the top has already counted 3 for each of its branches.
    const long size = 1 + 3 + body + 3 + 3;
    if (size >= kMaxProgramSize) {
        result.error = "regexp too big";
        return result;
    }

    auto prog = std::make_shared<RegexpProgram>();
    // Copied in the parser's order, because the class numbers in the instructions are indexes into
    // this list.
    prog->m_classes = parser.classes;
    prog->m_groups = parser.groups;
    prog->m_classicSize = size;
    prog->m_source = std::string(pattern);
    Emitter emitter(nodes, *prog);
    emitter.emit(root);
    if (emitter.tooLong()) {
        result.error = "regexp too big";
        return result;
    }
    // Has to be in place before markFollowers runs: a repeat at the end of the pattern finds its
    // follower mark through this instruction.
    prog->m_code.push_back(Inst{Match});
    markFollowers(*prog);

    const Info info = analyse(nodes, parser.classes, root);
    prog->m_first = info.first;
    prog->m_last = info.last;
    prog->m_nullable = info.nullable;
    prog->m_minLength = info.minLength;
    // The answer is not needed: a prefix that stopped early is still text that every match starts
    // with.
    literalPrefix(nodes, root, prog->m_prefix);
    result.program = std::move(prog);
    return result;
}

// The pattern must cover the whole subject: "b" does not match "abc". Positions are 32-bit, so a
// subject too long for them answers GaveUp, which tells the caller that the question was left
// open, unlike NoMatch.
RegexpProgram::Result RegexpProgram::match(std::string_view subject, bool foldCase, Spans& spans) const {
    if (subject.size() >= static_cast<std::size_t>(INT32_MAX)) {
        spans.fill(-1);
        return Result::GaveUp;
    }
    return foldCase ? run<true, false>(*this, subject, 0, spans) : run<false, false>(*this, subject, 0, spans);
}

// Finds the first start at or after from that gives a non-empty match. The spans count from the
// beginning of the subject and not from from, so a caller can pass the end of one match as the
// next from.
RegexpProgram::Result RegexpProgram::search(std::string_view subject, std::size_t from, bool foldCase,
                                            Spans& spans) const {
    if (subject.size() >= static_cast<std::size_t>(INT32_MAX)) {
        spans.fill(-1);
        return Result::GaveUp;
    }
    // Clamped before the cast, since a large from might not fit in 32 bits. A from past the end
    // becomes the end and gives NoMatch.
    const auto start = static_cast<std::int32_t>(std::min(from, subject.size()));
    return foldCase ? run<true, true>(*this, subject, start, spans) : run<false, true>(*this, subject, start, spans);
}

}  // namespace corvell
