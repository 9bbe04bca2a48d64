/*
 * Counts, lists, replaces or previews the matches of one find request in a parsed page. A PageFind
 * compiles the request's patterns twice, for Latin-1 pages and for the rest, and prepares a cheap
 * byte test so that a page without a match can be skipped before parsing. Each tree operation
 * makes a PageFindVisitor in its own mode, walks the tree with it and reads back the count, the
 * records or the refusal. The visitor sends text nodes or elements to the routine for the
 * request's kind; these routines share the count, the records and the refusal, and a refusal ends
 * the walk.
 */
#include "find/PageFind.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "support/Ascii.h"
#include "weblib/ElementTree.h"
#include "weblib/ElementTreeNames.h"
#include "weblib/XMLNode.h"

namespace corvell {

namespace {

// Bytes, not characters, shown on each side of a match: one at offset 100 with length 5 shows
// bytes 60 to 145 of a text that long.
constexpr std::size_t kContext = 40;

// Fills the matchers in the order in which the struct declares them. Those that do not belong to
// the request's kind get an empty pattern, and the visitor reads empty() as "not asked for".
PageFind::Matchers makeMatchers(const FindRequest& r, TextMatcher::Encoding enc) {
    const FindOptions o = r.options;
    const bool tag = r.kind == FindKind::Tag;
    return PageFind::Matchers{
        TextMatcher(r.kind == FindKind::Text ? std::string_view(r.find.text) : std::string_view(), o, enc),
        TextMatcher(tag ? std::string_view(r.find.attribute) : std::string_view(), o, enc),
        TextMatcher(tag ? std::string_view(r.find.value) : std::string_view(), o, enc),
        TextMatcher(r.kind == FindKind::Meta ? std::string_view(r.find.metaName) : std::string_view(), o, enc),
        TextMatcher(r.kind == FindKind::Meta ? std::string_view(r.find.metaContent) : std::string_view(), o, enc),
    };
}

// The first pattern of the request that does not compile, if any.
std::string compileError(const PageFind::Matchers& m) {
    // Empty matchers are passed over, so a part the request leaves out can never make it fail. The
    // order of the list decides which error is told when several patterns are bad.
    for (const TextMatcher* t : {&m.text, &m.attribute, &m.value, &m.metaName, &m.metaContent}) {
        if (!t->empty() && !t->usable() && !t->error().empty()) return t->error();
    }
    return {};
}

bool isAsciiText(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

bool containsFolded(std::string_view hay, std::string_view lowerNeedle) {
    // An empty needle counts as found, without asking the matcher.
    if (lowerNeedle.empty()) return true;
    const TextMatcher m(lowerNeedle, FindOptions{});
    return m.matches(hay);
}

// Page bytes as UTF-8 for display.
std::string displayText(std::string_view s, PageEncoding enc) {
    std::string out;
    out.reserve(s.size());
    for (char c : s) {
        const auto u = static_cast<unsigned char>(c);
        // Each of these becomes one space, so a record stays on one line; a CR LF pair gives two
        // spaces.
        if (c == '\r' || c == '\n' || c == '\t') {
            out.push_back(' ');
        } else if (u >= 0x80 && enc == PageEncoding::Latin1) {
            // A Latin-1 byte is its own code point, so two UTF-8 bytes always hold it: 0xE9 gives
            // 0xC0 | 3 = 0xC3, then 0x80 | 0x29 = 0xA9.
            out.push_back(static_cast<char>(0xC0 | (u >> 6)));
            out.push_back(static_cast<char>(0x80 | (u & 0x3F)));
        } else {
            out.push_back(c);
        }
    }
    return out;
}

// Moves a cut in UTF-8 text off a continuation byte.
std::size_t characterStart(std::string_view s, std::size_t at, bool utf8) {
    // In Latin-1 each byte is a character, and one such as 0xA9 would be mistaken for a
    // continuation byte. In UTF-8 the cut only moves back: with C3 A9 at offsets 10 and 11, a cut
    // at 11 becomes 10. A cut at either end of the text stays.
    if (!utf8) return at;
    while (at > 0 && at < s.size() && (static_cast<unsigned char>(s[at]) & 0xC0) == 0x80) --at;
    return at;
}

// Rebuilt from the parsed names and values for display, so the source's spacing and quote marks do
// not show. An attribute without a value is a bare name, which differs from one with an empty
// value.
std::string startTagText(const XMLElement& e) {
    std::string out = "<";
    out += e.name();
    for (const XMLAttribute& a : e.attributes()) {
        out += ' ';
        out += a.name();
        if (a.value()) {
            out += "=\"";
            out += *a.value();
            out += '"';
        }
    }
    out += '>';
    return out;
}

// Why a page cannot take text where references are not read: the first
// character its encoding has no byte for, and the place.
std::string refusalText(std::string_view utf8, PageEncoding enc, std::string_view place) {
    // Converted again only to learn which character failed; the converted text itself is dropped.
    std::string character;
    (void)plainTextInPageEncoding(utf8, enc, &character);
    std::string encoding = "this page's declared encoding,";
    if (enc == PageEncoding::Latin1) encoding = "Latin-1, this page's encoding,";
    if (enc == PageEncoding::Ascii) encoding = "ASCII, this page's encoding (it declares none),";
    return "\"" + character + "\" cannot be written " + std::string(place) + " in " + encoding +
           " and character references are not read there";
}

// Offsets are bytes of s, and the match must lie inside it. In "index.htm" a match at 5 of length
// 4 replaced with ".html" gives "index.html". The result is a new string, so s may view the very
// value about to be overwritten.
std::string spliced(std::string_view s, TextMatch m, std::string_view with) {
    std::string out(s.substr(0, m.start));
    out.append(with);
    out.append(s.substr(m.start + m.length));
    return out;
}

}  // namespace

// Walks one tree, counting, replacing or recording every occurrence.
class PageFindVisitor : public XMLVisitor {
public:
    // List records each occurrence without changing anything.
    enum class Mode { Count, List, Replace, Preview };

    // Holds references to the find's request and matchers and to the tree, so all of them must
    // outlive the visitor. The encoding is read here once; the tree has to be parsed before the
    // visitor is made.
    PageFindVisitor(const PageFind& find, ElementTree& tree, Mode mode)
        : m_request(find.m_request),
          m_m(find.matchersFor(tree.encoding())),
          m_tree(tree),
          m_mode(mode),
          m_encoding(tree.encoding()) {}

    int count() const { return m_count; }
    // Not const, so that the caller can move the records out after the walk.
    std::vector<Occurrence>& occurrences() { return m_occurrences; }
    // Why the page cannot take the replacement; empty when it can.
    const std::string& refusal() const { return m_refusal; }

    Action text(XMLTextNode& node) override {
        if (m_request.kind != FindKind::Text || m_m.text.empty()) return Action::Continue;
        std::size_t from = 0;
        while (auto m = m_m.text.find(node.text(), from)) {
            // Counted before the edit is tried, so after a refusal the count includes the match
            // that was refused. Callers must look at the refusal before they use the count.
            ++m_count;
            if (!editing()) {
                if (m_mode == Mode::List)
                    m_occurrences.push_back(textContext(node, *m, node.text().substr(m->start, m->length)));
                from = m->start + m->length;
                continue;
            }
            // The tree is given the UTF-8 replacement with the page's line ends; the converted
            // copy below serves only the preview's record.
            const std::string replacement = m_tree.withPageLineEnds(m_request.replace.text);
            const std::string inPage = textInPageEncoding(replacement, m_encoding);
            std::optional<Occurrence> shown;
            // Taken before the edit, while the match offsets still fit the node's text, but stored
            // only once the edit has succeeded.
            if (m_mode == Mode::Preview) shown = textContext(node, *m, inPage);
            const std::size_t before = node.text().size();
            if (!m_tree.replaceInText(node, m->start, m->length, replacement)) {
                m_refusal = refusalText(replacement, m_encoding, rawPlace(node));
                return Action::Stop;
            }
            // Resume after the inserted text, wherever the node's text now
            // puts it (a character the page cannot hold grew into a reference).
            const std::size_t after = node.text().size();
            // The inserted length is worked out from the growth of the text. A match at 10 of
            // length 3 in 50 bytes that become 52 gives 10 + (3 + 52) - 50 = 15, just past 5
            // inserted bytes. Adding before subtracting keeps the unsigned sum from wrapping when
            // the text shrinks.
            from = m->start + (m->length + after) - before;
            if (shown) m_occurrences.push_back(std::move(*shown));
        }
        return Action::Continue;
    }

    Action enterElement(XMLElement& element) override {
        if (m_request.kind == FindKind::Tag) {
            // The element name is compared as a whole; the request's options reach only the
            // attribute and value matchers.
            if (namesEqual(element.name(), m_request.find.element)) tagElement(element);
        } else if (m_request.kind == FindKind::Meta) {
            if (element.is("META")) metaElement(element);
        }
        // The element routines return nothing and leave a failure in m_refusal, which becomes a
        // stop here. Edits already made stay in the tree.
        return m_refusal.empty() ? Action::Continue : Action::Stop;
    }

private:
    // Names the place for the refusal message, such as "inside <script>"; a node without a
    // raw-content parent gets the general wording.
    static std::string rawPlace(const XMLTextNode& node) {
        const XMLElement* parent = node.parent();
        if (parent == nullptr || !parent->isRawContent()) return "in raw text";
        return "inside <" + ascii::lowerCopy(parent->name()) + ">";
    }

    // A name as the page's bytes (names read no references); false, with
    // the refusal noted, when the page's encoding cannot spell it.
    bool plainName(std::string_view utf8, std::string& out) {
        std::optional<std::string> bytes = plainTextInPageEncoding(utf8, m_encoding);
        if (!bytes) {
            m_refusal = refusalText(utf8, m_encoding, "in an element or attribute name");
            return false;
        }
        // Written only on success, so after a false the caller's string is as it was.
        out = std::move(*bytes);
        return true;
    }

    // Values have no refusal path, unlike names: character references are read in attribute
    // values, so a character without a byte can still be written there.
    std::string attributeText(std::string_view utf8) const { return textInPageEncoding(utf8, m_encoding); }

    std::size_t lineOf(const char* at) const {
        const std::string_view src = m_tree.source();
        // A position outside the page's source has no line, and 0 says so, since real lines start
        // at 1.
        if (at < src.data() || at > src.data() + src.size()) return 0;
        const auto offset = static_cast<std::size_t>(at - src.data());
        std::size_t line = 1;
        for (std::size_t i = 0; i < offset; ++i) {
            if (src[i] == '\n' || (src[i] == '\r' && (i + 1 >= src.size() || src[i + 1] != '\n'))) ++line;
        }
        return line;
    }

    // Expects the replacement already in the page's encoding, because displayText converts lead,
    // replacement and tail together. List mode passes the matched text itself, which makes before
    // and after equal.
    Occurrence textContext(const XMLTextNode& node, TextMatch m, std::string_view with) const {
        const std::string_view s = node.text();
        const bool utf8 = m_encoding != PageEncoding::Latin1;
        // The comparison guards the unsigned subtraction: a match at 12 starts its context at 0,
        // one at 100 at 60.
        const std::size_t from = characterStart(s, m.start > kContext ? m.start - kContext : 0, utf8);
        const std::size_t end = m.start + m.length;
        const std::size_t to = characterStart(s, std::min(s.size(), end + kContext), utf8);
        const std::string_view lead = s.substr(from, m.start - from);
        const std::string_view tail = s.substr(end, to - end);
        Occurrence o;
        // Found from the start of the node's source, not from the match, whose offset counts in
        // the node's text and not in the page's bytes.
        o.line = lineOf(node.sourceExtent().data());
        o.before =
            displayText(std::string(lead) + std::string(s.substr(m.start, m.length)) + std::string(tail), m_encoding);
        o.after = displayText(std::string(lead) + std::string(with) + std::string(tail), m_encoding);
        return o;
    }

    // Count does neither of the two, List only records, Replace only edits, and Preview does both.
    bool editing() const { return m_mode == Mode::Replace || m_mode == Mode::Preview; }
    bool recording() const { return m_mode == Mode::Preview || m_mode == Mode::List; }

    // Records the element before an edit; finished by recordAfter.
    void recordBefore(const XMLElement& e) {
        // Must run before the edit, since the text is built from the element as it stands. The
        // record stays open until recordAfter fills the last entry, so no other record may be
        // added in between.
        if (!recording()) return;
        Occurrence o;
        o.line = lineOf(e.sourceExtent().data());
        o.before = displayText(startTagText(e), m_encoding);
        m_occurrences.push_back(std::move(o));
    }
    void recordAfter(const XMLElement& e) {
        if (recording() && !m_occurrences.empty())
            m_occurrences.back().after = displayText(startTagText(e), m_encoding);
    }

    // Replaces the match m in the value of attribute i.
    static void replaceInValue(XMLElement& e, std::size_t i, TextMatch m, const std::string& with) {
        // The new value is complete before the element is written, so the view of the old value is
        // not read after the change.
        e.setAttributeValue(i, spliced(e.attributes()[i].value().value_or(""), m, with));
    }

    void tagElement(XMLElement& e) {
        const FindStrings& r = m_request.replace;
        const bool edit = editing();
        // With neither matcher in use the element itself is the occurrence and counts once,
        // whatever attributes it has.
        if (m_m.attribute.empty() && m_m.value.empty()) {
            ++m_count;
            recordBefore(e);
            if (!edit) {
                recordAfter(e);
                return;
            }
            std::string element;
            std::string attribute;
            // Both names are converted before either is applied, so a refusal leaves the element
            // untouched. An empty name means "leave it", and without an attribute name the
            // replacement value is not used.
            if (!plainName(r.element, element) || !plainName(r.attribute, attribute)) return;
            if (!element.empty()) e.setName(element);
            if (!attribute.empty()) e.setAttribute(attribute, attributeText(r.value));
            recordAfter(e);
            return;
        }
        // The number is fixed before the loop, so attributes that an edit adds at the end are not
        // searched in turn. The second bound keeps i valid should an edit shorten the list.
        const std::size_t present = e.attributes().size();
        for (std::size_t i = 0; i < present && i < e.attributes().size() && m_refusal.empty(); ++i) {
            if (!m_m.attribute.empty() && m_m.value.empty()) {
                attributeNameMatches(e, i);
            } else {
                attributeValueMatches(e, i);
            }
        }
    }

    // Attribute query alone: each match in the attribute's name.
    void attributeNameMatches(XMLElement& e, std::size_t i) {
        std::size_t from = 0;
        // The name is fetched anew each round, because the last round may have changed it.
        while (auto m = m_m.attribute.find(e.attributes()[i].name(), from)) {
            ++m_count;
            recordBefore(e);
            if (!editing()) {
                recordAfter(e);
                from = m->start + m->length;
                continue;
            }
            std::string with;
            if (!plainName(m_request.replace.attribute, with)) return;
            e.setAttributeName(i, spliced(e.attributes()[i].name(), *m, with));
            recordAfter(e);
            // Resumes after the inserted bytes: "data-src" with "src" replaced by "href" becomes
            // "data-href", and the search goes on at 5 + 4 = 9. An empty replacement is applied as
            // well and cuts the match out of the name.
            from = m->start + with.size();
        }
    }

    // Value query, with or without the attribute query: each match in the
    // value of an attribute whose name matches.
    void attributeValueMatches(XMLElement& e, std::size_t i) {
        if (!m_m.attribute.empty() && !m_m.attribute.matches(e.attributes()[i].name())) return;
        const FindStrings& r = m_request.replace;
        std::size_t from = 0;
        for (;;) {
            // Fetched again each round, as an edit replaces the value. An attribute without a
            // value has nothing to search.
            const std::optional<std::string_view> value = e.attributes()[i].value();
            if (!value) return;
            const std::optional<TextMatch> m = m_m.value.find(*value, from);
            if (!m) return;
            ++m_count;
            recordBefore(e);
            if (!editing()) {
                recordAfter(e);
                from = m->start + m->length;
                continue;
            }
            const std::string v = attributeText(r.value);
            std::string element;
            std::string attribute;
            if (!plainName(r.element, element) || !plainName(r.attribute, attribute)) return;
            // Without an attribute query only the matched part of the value changes; the
            // replacement's element and attribute names are not applied.
            if (m_m.attribute.empty()) {
                replaceInValue(e, i, *m, v);
                from = m->start + v.size();
            } else {
                if (!element.empty()) e.setName(element);
                // With an attribute query the replacement may name another attribute. Finding
                // align="center" and replacing with class and "mid" sets class="mid" and keeps
                // align; only when both names are equal is the match itself rewritten.
                if (namesEqual(attribute, e.attributes()[i].name())) {
                    replaceInValue(e, i, *m, v);
                    from = m->start + v.size();
                } else {
                    if (!attribute.empty()) e.setAttribute(attribute, v);
                    // The searched value was not rewritten, so the search goes on after the match
                    // in its old text.
                    from = m->start + m->length;
                }
            }
            recordAfter(e);
        }
    }

    void metaElement(XMLElement& e) {
        const FindStrings& r = m_request.replace;
        const bool edit = editing();
        const bool byName = !m_m.metaName.empty();
        const bool byContent = !m_m.metaContent.empty();
        if (!byName && !byContent) {
            ++m_count;
            recordBefore(e);
            if (!edit) {
                recordAfter(e);
                return;
            }
            // Only attributes that are present are overwritten, and as a whole; a META without
            // NAME or CONTENT does not gain one.
            if (auto n = e.attributeIndex("NAME"); n && !r.metaName.empty())
                e.setAttributeValue(*n, attributeText(r.metaName));
            if (auto c = e.attributeIndex("CONTENT"); c && !r.metaContent.empty())
                e.setAttributeValue(*c, attributeText(r.metaContent));
            recordAfter(e);
            return;
        }
        const std::size_t present = e.attributes().size();
        if (byName && byContent) {
            // Written as i + 1 < present because present - 1 would wrap round for an element
            // without attributes.
            for (std::size_t i = 0; i + 1 < present; ++i) metaPair(e, i);
            return;
        }
        // One query alone: own is the attribute searched, other the one that is overwritten beside
        // it.
        const char* own = byName ? "NAME" : "CONTENT";
        const char* other = byName ? "CONTENT" : "NAME";
        const TextMatcher& matcher = byName ? m_m.metaName : m_m.metaContent;
        const std::string& with = byName ? r.metaName : r.metaContent;
        const std::string& otherWith = byName ? r.metaContent : r.metaName;
        for (std::size_t i = 0; i < present; ++i) {
            // Tests each attribute instead of asking for an index, so a repeated NAME or CONTENT
            // is searched too.
            if (!namesEqual(e.attributes()[i].name(), own)) continue;
            std::size_t from = 0;
            for (;;) {
                const std::optional<std::string_view> value = e.attributes()[i].value();
                if (!value) break;
                const std::optional<TextMatch> m = matcher.find(*value, from);
                if (!m) break;
                ++m_count;
                // Holds when nothing is written into this value; a replacement below moves it to
                // the end of the inserted text.
                from = m->start + m->length;
                recordBefore(e);
                if (!edit) {
                    recordAfter(e);
                    continue;
                }
                if (!with.empty()) {
                    const std::string v = attributeText(with);
                    replaceInValue(e, i, *m, v);
                    from = m->start + v.size();
                }
                // The other attribute is replaced whole, not at a match, and only if the element
                // has it.
                if (auto o = e.attributeIndex(other); o && !otherWith.empty())
                    e.setAttributeValue(*o, attributeText(otherWith));
                recordAfter(e);
            }
        }
    }

    // NAME at i, CONTENT right after it, both matching: one occurrence.
    void metaPair(XMLElement& e, std::size_t i) {
        const auto& attrs = e.attributes();
        if (!namesEqual(attrs[i].name(), "NAME") || !namesEqual(attrs[i + 1].name(), "CONTENT")) return;
        // Both matches are found before either value is written. Each offset belongs to its own
        // attribute, so rewriting the NAME does not shift the match in CONTENT. Only the first
        // match in each value is used.
        const std::optional<TextMatch> n = m_m.metaName.find(attrs[i].value().value_or(""));
        if (!n) return;
        const std::optional<TextMatch> c = m_m.metaContent.find(attrs[i + 1].value().value_or(""));
        if (!c) return;
        ++m_count;
        recordBefore(e);
        if (!editing()) {
            recordAfter(e);
            return;
        }
        const FindStrings& r = m_request.replace;
        if (!r.metaName.empty()) replaceInValue(e, i, *n, attributeText(r.metaName));
        if (!r.metaContent.empty()) replaceInValue(e, i + 1, *c, attributeText(r.metaContent));
        recordAfter(e);
    }

    const FindRequest& m_request;
    const PageFind::Matchers& m_m;
    ElementTree& m_tree;
    Mode m_mode;
    PageEncoding m_encoding;
    int m_count = 0;
    std::vector<Occurrence> m_occurrences;
    std::string m_refusal;
};

PageFind::PageFind(const FindRequest& request)
    : m_request(request),
      m_utf8(makeMatchers(request, TextMatcher::Encoding::Utf8)),
      m_latin1(makeMatchers(request, TextMatcher::Encoding::Latin1)) {
    // One set is enough for the check, as both are built from the same patterns.
    m_error = compileError(m_utf8);
    // A request of another kind is unusable too, with an empty error text.
    m_usable = m_error.empty() &&
               (request.kind == FindKind::Text || request.kind == FindKind::Tag || request.kind == FindKind::Meta);
    // The quick literal needs plain ASCII, whose bytes are the same in Latin-1 and UTF-8. Without
    // it mayMatch lets a text query through to the parser.
    if (request.kind == FindKind::Text && !request.options.usePattern && !request.find.text.empty() &&
        isAsciiText(request.find.text)) {
        m_quickLiteral = request.options.matchCase ? request.find.text : ascii::lowerCopy(request.find.text);
        m_quickLiteralUsable = true;
        for (char c : request.find.text) {
            // Both cases of a letter are marked, 'q' and 'Q' for either, even when case matters;
            // that can only let more pages through. The ASCII test above keeps the index below
            // 128.
            m_queryBytes[static_cast<unsigned char>(ascii::toLower(c))] = true;
            m_queryBytes[static_cast<unsigned char>(c >= 'a' && c <= 'z' ? c - 32 : c)] = true;
        }
    }
    if (request.kind == FindKind::Tag) {
        // Only the beginning of a tag, so "<a" also lets a page with just "<abbr" through; the
        // walk then compares the whole name.
        m_quickTag = '<';
        m_quickTag += ascii::lowerCopy(request.find.element);
    }
    if (request.kind == FindKind::Meta) m_quickTag = "<meta";
}

const PageFind::Matchers& PageFind::matchersFor(PageEncoding encoding) const {
    // Every encoding but Latin-1 shares the UTF-8 set, ASCII pages included.
    return encoding == PageEncoding::Latin1 ? m_latin1 : m_utf8;
}

bool PageFind::mayMatch(std::string_view bytes) const {
    if (!m_usable) return false;
    if (!m_quickTag.empty()) return containsFolded(bytes, m_quickTag);
    if (!m_quickLiteralUsable) return true;
    // Takes only the case rule from the request; the lower-case literal is used when case does not
    // matter.
    const TextMatcher literal(m_quickLiteral, FindOptions{false, false, m_request.options.matchCase});
    if (literal.matches(bytes)) return true;
    // Not in the bytes as they stand: a match would need a character that a
    // reference spells. Look for a reference to one of the query's bytes.
    std::size_t i = 0;
    while (i < bytes.size()) {
        const void* hit = std::memchr(bytes.data() + i, '&', bytes.size() - i);
        if (!hit) return false;
        i = static_cast<std::size_t>(static_cast<const char*>(hit) - bytes.data()) + 1;
        std::optional<int> code;
        if (i < bytes.size() && bytes[i] == '#') {
            std::size_t d = i + 1;
            // Reading stops once the value reaches 1000, which prevents overflow and cannot turn a
            // large number into a small one: "&#65;" gives 65, while "&#99999;" stops at 9999 and
            // fails the range test below.
            long v = 0;
            while (d < bytes.size() && ascii::isDigit(bytes[d]) && v < 1000) v = v * 10 + (bytes[d++] - '0');
            if (d > i + 1) code = static_cast<int>(v);
        } else {
            std::size_t d = i;
            while (d < bytes.size() && ascii::isAlnum(bytes[d])) ++d;
            if (d > i) code = elementnames::referenceCode(bytes.substr(i, d - i));
        }
        // The range is tested before the value serves as an index. One fitting reference anywhere
        // is enough, as its neighbours are not compared: the answer means "may", and the parsed
        // page decides.
        if (code && *code > 0 && *code < 128 && m_queryBytes[*code]) return true;
    }
    return false;
}

int PageFind::count(ElementTree& tree) const {
    if (!m_usable) return 0;
    PageFindVisitor v(*this, tree, PageFindVisitor::Mode::Count);
    tree.walk(v);
    return v.count();
}

int PageFind::replace(ElementTree& tree, std::string* refusal) const {
    if (!m_usable) return 0;
    PageFindVisitor v(*this, tree, PageFindVisitor::Mode::Replace);
    tree.walk(v);
    // Set after each walk, to an empty text when nothing was refused. An unusable find returns
    // earlier and leaves it alone.
    if (refusal) *refusal = v.refusal();
    return v.count();
}

std::vector<Occurrence> PageFind::occurrences(ElementTree& tree) const {
    if (!m_usable) return {};
    PageFindVisitor v(*this, tree, PageFindVisitor::Mode::List);
    tree.walk(v);
    return std::move(v.occurrences());
}

std::vector<Occurrence> PageFind::preview(ElementTree& tree, std::string* refusal) const {
    if (!m_usable) return {};
    // Edits the tree just as replace does, so the caller should not expect the old page in it
    // afterwards. Records made before a refusal are still returned.
    PageFindVisitor v(*this, tree, PageFindVisitor::Mode::Preview);
    tree.walk(v);
    if (refusal) *refusal = v.refusal();
    return std::move(v.occurrences());
}

}  // namespace corvell
