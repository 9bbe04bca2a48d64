#include "weblib/ElementTree.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>
#include <ostream>
#include <vector>

#include "support/Ascii.h"
#include "support/AtomicFile.h"
#include "support/Utf8.h"
#include "weblib/ElementTreeNames.h"

namespace corvell {

namespace {

using ascii::isAlnum;
using ascii::isAlpha;
using ascii::isDigit;
using ascii::isSpace;
using ascii::lowerCopy;

// A tag or end-tag name runs to white space, a quote, ">" or "/".
bool endsName(char c) { return isSpace(c) || c == '"' || c == '\'' || c == '>' || c == '/'; }

// Length of the valid UTF-8 sequence at s[i] and its code point, or 0.
std::size_t utf8Sequence(std::string_view s, std::size_t i, std::uint32_t& cp) {
    const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    unsigned char c = b(i);
    std::size_t len;
    if (c < 0x80) {
        cp = c;
        return 1;
    }
    if (c >= 0xC2 && c <= 0xDF) {
        len = 2;
        cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
        len = 3;
        cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        len = 4;
        cp = c & 0x07;
    } else {
        return 0;
    }
    if (i + len > s.size()) return 0;
    for (std::size_t k = 1; k < len; ++k) {
        if ((b(i + k) & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (b(i + k) & 0x3F);
    }
    if ((len == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)))
        return 0;
    return len;
}

// A charset name as a browser reads it from an attribute value: quotes and
// white space before it skipped, ended by the first character no charset
// name holds, in lower case.
std::optional<std::string> charsetName(std::string_view v) {
    std::size_t p = 0;
    while (p < v.size() && (isSpace(v[p]) || v[p] == '"' || v[p] == '\'')) ++p;
    const std::size_t start = p;
    while (p < v.size() && (isAlnum(v[p]) || v[p] == '-' || v[p] == '_' || v[p] == '.' || v[p] == ':')) ++p;
    if (p == start) return std::nullopt;
    return lowerCopy(v.substr(start, p - start));
}

// The charset named after "charset=" in a meta tag's content attribute
// ("text/html; charset=utf-8").
std::optional<std::string> charsetIn(std::string_view content) {
    static constexpr std::string_view kWord = "charset";
    for (std::size_t i = 0; i + kWord.size() <= content.size(); ++i) {
        if (ascii::toLower(content[i]) != 'c' || !namesEqual(content.substr(i, kWord.size()), kWord)) continue;
        std::size_t p = i + kWord.size();
        while (p < content.size() && isSpace(content[p])) ++p;
        if (p >= content.size() || content[p] != '=') continue;
        return charsetName(content.substr(p + 1));
    }
    return std::nullopt;
}

PageEncoding encodingNamed(std::string_view cs) {
    if (cs == "utf-8" || cs == "utf8") return PageEncoding::Utf8;
    if (cs == "us-ascii" || cs == "ascii") return PageEncoding::Ascii;
    if (cs == "iso-8859-1" || cs == "iso8859-1" || cs == "latin1" || cs == "latin-1" || cs == "l1" ||
        cs == "windows-1252" || cs == "cp1252" || cs == "x-cp1252")
        return PageEncoding::Latin1;
    return PageEncoding::Other;
}

// The first meta element of the tree that declares a charset (<meta
// charset=...>, or a content attribute holding "charset=", as in <meta
// http-equiv=content-type ...>), as a browser reads it. Only elements the
// page really has count: "<meta charset=...>" written in a text, a comment,
// or inside another tag's attribute value declares nothing, so an edit of
// such a text never changes how the rest of the page reads.
class DeclaredCharset : public XMLVisitor {
public:
    Action enterElement(XMLElement& e) override {
        if (!namesEqual(e.name(), "meta")) return Action::Continue;
        for (const XMLAttribute& a : e.attributes()) {
            if (!a.value()) continue;
            if (namesEqual(a.name(), "charset")) charset = charsetName(*a.value());
            else if (namesEqual(a.name(), "content")) charset = charsetIn(*a.value());
            if (charset) return Action::Stop;
        }
        return Action::Continue;
    }
    std::optional<std::string> charset;
};

// Latin-1 decodes references beyond ASCII to single bytes, ASCII and UTF-8
// to UTF-8, other encodings not at all; encodings of one kind parse a page
// alike (they differ only in how edited text is written).
int decodingKind(PageEncoding e) {
    switch (e) {
        case PageEncoding::Latin1: return 1;
        case PageEncoding::Other: return 2;
        default: return 0;
    }
}

// What the bytes suggest when the page declares nothing.
PageEncoding encodingOfBytes(std::string_view bytes) {
    bool high = false;
    std::size_t i = 0;
    while (i < bytes.size()) {
        if (static_cast<unsigned char>(bytes[i]) < 0x80) {
            ++i;
            continue;
        }
        high = true;
        std::uint32_t cp;
        std::size_t len = utf8Sequence(bytes, i, cp);
        if (len == 0) return PageEncoding::Latin1;
        i += len;
    }
    return high ? PageEncoding::Utf8 : PageEncoding::Ascii;
}

}  // namespace

PageEncoding detectPageEncoding(std::string_view bytes) {
    ElementTree tree;
    tree.parse(std::string(bytes));
    return tree.encoding();
}

// ---------------------------------------------------------------------------
// Parsing

class ElementTreeParser {
public:
    ElementTreeParser(std::string_view src, PageEncoding enc, XMLElement& root)
        : m_s(src), m_n(src.size()), m_enc(enc), m_root(root) {}

    void run();

private:
    struct Open {
        XMLElement* element;
        std::size_t start;
    };

    void startTag();
    void endTag();
    void declaration();
    void text();
    void rawText(XMLElement& el);
    // Position after the ">" that ends a tag begun before p, skipping quoted
    // strings; the end of the input when there is none.
    std::size_t tagEnd(std::size_t p) const;
    void add(std::unique_ptr<XMLNode> node);
    void close(std::size_t end);
    void decode(XMLTextNode& node) const;

    std::string_view m_s;
    std::size_t m_n;
    std::size_t m_pos = 0;
    PageEncoding m_enc;
    XMLElement& m_root;
    std::vector<Open> m_open;
    // Open elements per bucket of their lower-case name's hash: a stray end
    // tag whose bucket is empty names no open element, without a scan.
    static constexpr std::size_t kNameBuckets = 4096;
    static std::size_t nameBucket(std::string_view name);
    std::vector<int> m_openNames = std::vector<int>(kNameBuckets, 0);
    int m_ordinal = 0;
};

std::size_t ElementTreeParser::nameBucket(std::string_view name) {
    std::uint32_t h = 2166136261U;
    for (char c : name) h = (h ^ static_cast<unsigned char>(ascii::toLower(c))) * 16777619U;
    return h % kNameBuckets;
}

void ElementTreeParser::run() {
    m_root.m_extent = m_s;
    while (m_pos < m_n) {
        if (m_s[m_pos] == '<' && m_pos + 1 < m_n) {
            char d = m_s[m_pos + 1];
            if (isAlpha(d)) {
                startTag();
                continue;
            }
            if (d == '/') {
                endTag();
                continue;
            }
            if (d == '!' || d == '?') {
                declaration();
                continue;
            }
        }
        text();
    }
    while (!m_open.empty()) close(m_n);
}

void ElementTreeParser::add(std::unique_ptr<XMLNode> node) {
    XMLElement& parent = m_open.empty() ? m_root : *m_open.back().element;
    node->m_parent = &parent;
    node->m_index = parent.m_children.size();
    parent.m_children.push_back(std::move(node));
}

void ElementTreeParser::close(std::size_t end) {
    Open& o = m_open.back();
    o.element->m_extent = m_s.substr(o.start, end - o.start);
    --m_openNames[nameBucket(o.element->m_srcName)];
    m_open.pop_back();
}

std::size_t ElementTreeParser::tagEnd(std::size_t p) const {
    while (p < m_n) {
        char c = m_s[p];
        if (c == '>') return p + 1;
        if (c == '"' || c == '\'') {
            std::size_t q = m_s.find(c, p + 1);
            if (q == std::string_view::npos) return m_n;
            p = q + 1;
            continue;
        }
        ++p;
    }
    return m_n;
}

// NOLINTNEXTLINE(readability-function-cognitive-complexity): one state machine over the characters
void ElementTreeParser::startTag() {
    const std::size_t start = m_pos;
    std::size_t p = start + 1;
    while (p < m_n && !endsName(m_s[p])) ++p;
    auto el = std::make_unique<XMLElement>(XMLElement::FromSource{}, m_s.substr(start + 1, p - start - 1));

    bool closed = false;
    std::size_t lead = p;
    while (p < m_n) {
        char c = m_s[p];
        if (c == '>') {
            ++p;
            closed = true;
            break;
        }
        if (c == '/' && p + 1 < m_n && m_s[p + 1] == '>') {
            p += 2;
            closed = true;
            el->m_selfClosed = true;
            break;
        }
        if (isSpace(c) || c == '/' || c == '=') {
            ++p;
            continue;
        }
        if (c == '"' || c == '\'') {
            // A quoted string where a name belongs: skipped, kept as bytes.
            std::size_t q = m_s.find(c, p + 1);
            p = (q == std::string_view::npos) ? m_n : q + 1;
            continue;
        }
        XMLAttribute a;
        a.m_fromSource = true;
        const std::size_t nameStart = p;
        while (p < m_n && !endsName(m_s[p]) && m_s[p] != '=') ++p;
        a.m_srcLead = m_s.substr(lead, nameStart - lead);
        a.m_srcName = m_s.substr(nameStart, p - nameStart);
        const std::size_t afterName = p;
        std::size_t v = p;
        while (v < m_n && isSpace(m_s[v])) ++v;
        if (v < m_n && m_s[v] == '=') {
            ++v;
            while (v < m_n && isSpace(m_s[v])) ++v;
            a.m_hasValue = true;
            if (v < m_n && (m_s[v] == '"' || m_s[v] == '\'')) {
                a.m_quote = m_s[v];
                const std::size_t valueStart = v + 1;
                a.m_srcBetween = m_s.substr(afterName, valueStart - afterName);
                std::size_t q = m_s.find(a.m_quote, valueStart);
                if (q == std::string_view::npos) {
                    a.m_srcValue = m_s.substr(valueStart);
                    p = m_n;
                } else {
                    a.m_srcValue = m_s.substr(valueStart, q - valueStart);
                    a.m_srcClose = m_s.substr(q, 1);
                    p = q + 1;
                }
            } else {
                // An unquoted value ends only at white space or the tag's
                // ">", so relative addresses with "/" or "=" stay whole.
                const std::size_t valueStart = v;
                while (v < m_n && !isSpace(m_s[v]) && m_s[v] != '>') ++v;
                a.m_srcBetween = m_s.substr(afterName, valueStart - afterName);
                a.m_srcValue = m_s.substr(valueStart, v - valueStart);
                p = v;
            }
        } else {
            p = afterName;
        }
        lead = p;
        el->m_attributes.push_back(std::move(a));
    }
    el->m_srcTagTail = m_s.substr(lead, p - lead);
    el->m_srcStartTag = m_s.substr(start, p - start);
    m_pos = p;

    if (!elementnames::isStructural(el->m_srcName)) el->m_ordinal = ++m_ordinal;

    XMLElement& ref = *el;
    if (!closed || el->m_selfClosed || elementnames::isEmptyElement(el->m_srcName)) {
        el->m_extent = el->m_srcStartTag;
        add(std::move(el));
        return;
    }
    add(std::move(el));
    ++m_openNames[nameBucket(ref.m_srcName)];
    m_open.push_back(Open{&ref, start});
    if (ref.m_rawContent) rawText(ref);
}

void ElementTreeParser::rawText(XMLElement& el) {
    // The content runs to this element's own end tag: "</" inside a script's
    // strings does not end it.
    const std::string_view name = el.m_srcName;
    std::size_t p = m_pos;
    std::size_t end = m_n;
    while (p < m_n) {
        std::size_t f = m_s.find("</", p);
        if (f == std::string_view::npos) break;
        std::size_t after = f + 2 + name.size();
        if (after <= m_n && namesEqual(m_s.substr(f + 2, name.size()), name) &&
            (after == m_n || endsName(m_s[after]))) {
            end = f;
            break;
        }
        p = f + 2;
    }
    if (end > m_pos) {
        auto t = std::make_unique<XMLTextNode>(XMLTextNode::FromSource{}, m_s.substr(m_pos, end - m_pos));
        t->m_extent = t->m_src;
        add(std::move(t));
    }
    m_pos = end;
}

void ElementTreeParser::endTag() {
    const std::size_t start = m_pos;
    std::size_t p = start + 2;
    while (p < m_n && !endsName(m_s[p])) ++p;
    const std::string_view name = m_s.substr(start + 2, p - start - 2);
    if (!m_open.empty()) {
        XMLElement& cur = *m_open.back().element;
        if (name.empty() || namesEqual(name, cur.m_srcName)) {
            std::size_t e = tagEnd(p);
            cur.m_hasEndTag = true;
            cur.m_srcEndTag = m_s.substr(start, e - start);
            cur.m_endTagNameLength = name.size();
            m_pos = e;
            close(e);
            return;
        }
        // Scanned from the root down: an ancestor's end tag closes the open
        // elements one at a time, each finding it at once.
        const bool ancestor =
            m_openNames[nameBucket(name)] > 0 && std::any_of(m_open.begin(), m_open.end() - 1, [&](const Open& o) {
                return o.element->m_srcName.size() == name.size() && namesEqual(o.element->m_srcName, name);
            });
        if (ancestor) {
            // An ancestor's end tag: this element ends here, unclosed.
            close(start);
            return;
        }
    }
    std::size_t e = tagEnd(p);
    std::size_t innerEnd = (e > start + 1 && m_s[e - 1] == '>') ? e - 1 : e;
    auto m = std::make_unique<XMLMarkupNode>(XMLMarkupNode::FromSource{}, m_s.substr(start + 1, innerEnd - start - 1));
    m->m_extent = m_s.substr(start, e - start);
    add(std::move(m));
    m_pos = e;
}

void ElementTreeParser::declaration() {
    const std::size_t start = m_pos;
    std::size_t p = start + 1;
    std::size_t e = m_n;
    if (m_s.compare(start, 4, "<!--") == 0) {
        // A comment ends at its first "-->", whatever dashes it holds.
        std::size_t f = m_s.find("-->", start + 2);
        if (f != std::string_view::npos) e = f + 3;
    } else {
        bool inDashes = false;
        while (p < m_n) {
            if (m_s[p] == '-' && p + 1 < m_n && m_s[p + 1] == '-') {
                inDashes = !inDashes;
                p += 2;
                continue;
            }
            if (m_s[p] == '>' && !inDashes) {
                e = p + 1;
                break;
            }
            ++p;
        }
    }
    std::size_t innerEnd = (e > start + 1 && m_s[e - 1] == '>') ? e - 1 : e;
    auto m = std::make_unique<XMLMarkupNode>(XMLMarkupNode::FromSource{}, m_s.substr(start + 1, innerEnd - start - 1));
    m->m_extent = m_s.substr(start, e - start);
    add(std::move(m));
    m_pos = e;
}

void ElementTreeParser::text() {
    const std::size_t start = m_pos;
    std::size_t p = start + 1;
    std::size_t end = m_n;
    while (p < m_n) {
        const void* hit = std::memchr(m_s.data() + p, '<', m_n - p);
        if (!hit) break;
        std::size_t f = static_cast<std::size_t>(static_cast<const char*>(hit) - m_s.data());
        if (f + 1 < m_n) {
            char d = m_s[f + 1];
            if (isAlpha(d) || d == '/' || d == '!' || d == '?') {
                end = f;
                break;
            }
        }
        p = f + 1;
    }
    auto t = std::make_unique<XMLTextNode>(XMLTextNode::FromSource{}, m_s.substr(start, end - start));
    t->m_extent = t->m_src;
    if (std::memchr(t->m_src.data(), '&', t->m_src.size())) decode(*t);
    add(std::move(t));
    m_pos = end;
}

namespace {

using KeptReferences = std::vector<std::pair<std::size_t, std::size_t>>;

// Decodes the character references of a text node's source into out; the
// references it cannot decode are copied as written and listed in kept.
// NOLINTNEXTLINE(readability-function-cognitive-complexity): one state machine over the characters
void decodeReferences(std::string_view s, PageEncoding enc, std::string& out, KeptReferences& kept,
                      std::vector<std::uint32_t>* origin) {
    out.reserve(s.size());
    // origin, when wanted, gets the source offset of what made each byte.
    const auto mark = [&](std::size_t from) {
        if (origin) origin->resize(out.size(), static_cast<std::uint32_t>(from));
    };
    std::size_t i = 0;
    while (i < s.size()) {
        if (s[i] != '&') {
            out.push_back(s[i]);
            mark(i++);
            continue;
        }
        std::size_t j = i + 1;
        std::optional<std::uint32_t> code;
        bool named = false;
        if (j < s.size() && s[j] == '#') {
            std::size_t d = j + 1;
            std::uint32_t v = 0;
            bool big = false;
            while (d < s.size() && isDigit(s[d])) {
                if (v > 0x10FFFF) big = true;
                else v = v * 10 + static_cast<std::uint32_t>(s[d] - '0');
                ++d;
            }
            if (d == j + 1) {
                // "&#x26;" is kept as written; "&#" alone is plain text.
                std::size_t h = j + 1;
                if (h < s.size() && (s[h] == 'x' || s[h] == 'X')) {
                    std::size_t e = h + 1;
                    while (e < s.size() &&
                           (isDigit(s[e]) || (ascii::toLower(s[e]) >= 'a' && ascii::toLower(s[e]) <= 'f')))
                        ++e;
                    if (e > h + 1) {
                        if (e < s.size() && s[e] == ';') ++e;
                        kept.emplace_back(out.size(), e - i);
                        out.append(s.substr(i, e - i));
                        mark(i);
                        i = e;
                        continue;
                    }
                }
                out.push_back(s[i]);
                mark(i++);
                continue;
            }
            j = d;
            code = big ? 0x110000u : v;
        } else if (j < s.size() && isAlnum(s[j])) {
            std::size_t d = j;
            while (d < s.size() && isAlnum(s[d])) ++d;
            if (auto c = elementnames::referenceCode(s.substr(j, d - j))) code = static_cast<std::uint32_t>(*c);
            named = true;
            j = d;
        } else {
            out.push_back(s[i]);
            mark(i++);
            continue;
        }
        if (j < s.size() && s[j] == ';') ++j;

        bool written = false;
        if (code && *code != 0) {
            std::uint32_t c = *code;
            if (c < 0x80) {
                out.push_back(static_cast<char>(c));
                mark(i);
                written = true;
            } else if (enc == PageEncoding::Latin1) {
                if (c <= 0xFF) {
                    out.push_back(static_cast<char>(c));
                    mark(i);
                    written = true;
                }
            } else if (enc == PageEncoding::Utf8 || enc == PageEncoding::Ascii) {
                // 128 to 159 as numbers mean windows-1252 characters to a
                // browser, not the control codes: keep them as written.
                bool ok = isScalarValue(c) && (named || c >= 0xA0);
                if (ok) {
                    appendUtf8(out, c);
                    mark(i);
                    written = true;
                }
            }
        }
        if (!written) {
            kept.emplace_back(out.size(), j - i);
            out.append(s.substr(i, j - i));
            mark(i);
        }
        i = j;
    }
}

}  // namespace

void ElementTreeParser::decode(XMLTextNode& node) const {
    decodeReferences(node.m_src, m_enc, node.m_text, node.m_keptReferences, nullptr);
    node.m_decoded = true;
}

// ---------------------------------------------------------------------------
// Writing

class ElementTreeWriter {
public:
    ElementTreeWriter(std::string& out, PageEncoding enc) : m_out(out), m_enc(enc) {}

    void writeDocument(const XMLElement& root);
    // Appends text as an edited text node of this page is written.
    void escaped(std::string_view s);

private:
    void startTag(const XMLElement& el);
    void endTag(const XMLElement& el);
    void attributeValue(std::string_view value, char sourceQuote);
    void text(const XMLTextNode& t);

    std::string& m_out;
    PageEncoding m_enc;
};

void ElementTreeWriter::writeDocument(const XMLElement& root) {
    if (!root.m_changedBelow) {
        m_out.append(root.m_extent);
        return;
    }
    const XMLElement* el = &root;
    std::size_t i = 0;
    for (;;) {
        if (i < el->m_children.size()) {
            const XMLNode* n = el->m_children[i].get();
            if (!n->m_changedBelow) {
                m_out.append(n->m_extent);
                ++i;
                continue;
            }
            if (const XMLElement* child = n->asElement()) {
                startTag(*child);
                el = child;
                i = 0;
                continue;
            }
            if (const XMLTextNode* t = n->asText()) {
                text(*t);
            } else if (const XMLMarkupNode* m = n->asMarkup()) {
                if (m->m_replaced) {
                    m_out.push_back('<');
                    m_out.append(m->m_text);
                    m_out.push_back('>');
                } else {
                    m_out.append(m->m_extent);
                }
            }
            ++i;
            continue;
        }
        if (el == &root) break;
        endTag(*el);
        i = el->m_index + 1;
        el = el->m_parent;
    }
}

void ElementTreeWriter::startTag(const XMLElement& el) {
    if (!el.m_tagEdited && !el.m_srcStartTag.empty()) {
        m_out.append(el.m_srcStartTag);
        return;
    }
    m_out.push_back('<');
    m_out.append(el.name());
    for (const XMLAttribute& a : el.m_attributes) {
        if (!a.m_fromSource) {
            m_out.push_back(' ');
            m_out.append(a.m_name);
            if (a.m_hasValue) {
                m_out.push_back('=');
                attributeValue(a.m_value, '"');
            }
            continue;
        }
        m_out.append(a.m_srcLead);
        m_out.append(a.name());
        if (!a.m_valueEdited) {
            m_out.append(a.m_srcBetween);
            m_out.append(a.m_srcValue);
            m_out.append(a.m_srcClose);
            continue;
        }
        if (!a.m_hasValue) continue;
        if (a.m_srcBetween.empty()) {
            m_out.push_back('=');
        } else {
            // Keep " = " as written, without the old opening quote.
            std::string_view between = a.m_srcBetween;
            if (a.m_quote) between.remove_suffix(1);
            m_out.append(between);
        }
        attributeValue(a.m_value, a.m_quote);
    }
    if (!el.m_srcStartTag.empty()) {
        m_out.append(el.m_srcTagTail);
    } else {
        m_out.push_back('>');
    }
}

void ElementTreeWriter::attributeValue(std::string_view value, char sourceQuote) {
    const bool dq = value.find('"') != std::string_view::npos;
    const bool sq = value.find('\'') != std::string_view::npos;
    char quote = sourceQuote;
    if (value.empty() || (sq && !dq)) {
        quote = '"';
    } else if (dq && !sq) {
        quote = '\'';
    } else if (dq && sq) {
        // Values are held as written, so a value with both quotes is written
        // unquoted when it can be read back that way; otherwise the double
        // quote becomes a reference, which a browser reads as the same value.
        quote = 0;
        if (value.front() == '"' || value.front() == '\'') quote = '"';
        for (char c : value) {
            if (isSpace(c) || c == '>') quote = '"';
        }
    } else if (!quote) {
        for (char c : value) {
            if (isSpace(c) || c == '>' || c == '<' || c == '=' || c == '`') {
                quote = '"';
                break;
            }
        }
    }
    if (!quote) {
        m_out.append(value);
        return;
    }
    m_out.push_back(quote);
    for (char c : value) {
        if (c == quote) m_out.append(quote == '"' ? "&quot;" : "&#39;");
        else m_out.push_back(c);
    }
    m_out.push_back(quote);
}

void ElementTreeWriter::endTag(const XMLElement& el) {
    if (!el.m_hasEndTag) return;
    if (!el.m_srcEndTag.empty()) {
        if (!el.m_nameEdited) {
            m_out.append(el.m_srcEndTag);
        } else {
            m_out.append("</");
            m_out.append(el.name());
            m_out.append(el.m_srcEndTag.substr(2 + el.m_endTagNameLength));
        }
        return;
    }
    m_out.append("</");
    m_out.append(el.name());
    m_out.push_back('>');
}

void ElementTreeWriter::text(const XMLTextNode& t) {
    if (!t.m_edited) {
        m_out.append(t.m_extent);
        return;
    }
    if (t.m_spliced) {
        m_out.append(t.m_raw);
        return;
    }
    const std::string_view s = t.text();
    if (t.isVerbatim()) {
        m_out.append(s);
        return;
    }
    std::size_t from = 0;
    for (auto [at, len] : t.m_keptReferences) {
        if (at < from || at + len > s.size()) continue;
        escaped(s.substr(from, at - from));
        m_out.append(s.substr(at, len));
        from = at + len;
    }
    escaped(s.substr(from));
}

void ElementTreeWriter::escaped(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        const char c = s[i];
        const auto u = static_cast<unsigned char>(c);
        switch (c) {
            case '&':
                m_out.append("&amp;");
                ++i;
                continue;
            case '<':
                m_out.append("&lt;");
                ++i;
                continue;
            case '>':
                m_out.append("&gt;");
                ++i;
                continue;
            case '"':
                m_out.append("&quot;");
                ++i;
                continue;
            default: break;
        }
        if ((u >= 1 && u <= 8) || u == 11 || u == 12 || (u >= 14 && u <= 31) || u == 127) {
            m_out.append("&#");
            m_out.append(std::to_string(u));
            m_out.push_back(';');
            ++i;
            continue;
        }
        if (u >= 0x80 && m_enc == PageEncoding::Ascii) {
            // Keep an ASCII page ASCII: a character beyond it becomes a
            // numeric reference.
            std::uint32_t cp;
            std::size_t len = utf8Sequence(s, i, cp);
            if (len == 0 || cp < 0xA0) {
                // A stray byte, or a code that a reference would not give
                // back (128 to 159 mean other characters to a browser): the
                // bytes stay as the page held them.
                const std::size_t n = len == 0 ? 1 : len;
                m_out.append(s.substr(i, n));
                i += n;
                continue;
            }
            m_out.append("&#");
            m_out.append(std::to_string(cp));
            m_out.push_back(';');
            i += len;
            continue;
        }
        m_out.push_back(c);
        ++i;
    }
}

// ---------------------------------------------------------------------------
// The tree

ElementTree::ElementTree() : m_source(std::make_unique<std::string>()) {
    m_root = std::make_unique<XMLElement>(XMLElement::FromSource{}, "DUMMY");
}

ElementTree::~ElementTree() = default;
ElementTree::ElementTree(ElementTree&&) noexcept = default;
ElementTree& ElementTree::operator=(ElementTree&&) noexcept = default;

bool ElementTree::load(const std::filesystem::path& path) {
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) return false;
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    // Read to the end rather than trusting a size found by seeking, which
    // devices and pipes do not give.
    std::string bytes;
    std::string block(1 << 16, '\0');
    while (in) {
        in.read(block.data(), static_cast<std::streamsize>(block.size()));
        bytes.append(block.data(), static_cast<std::size_t>(in.gcount()));
    }
    if (in.bad()) return false;
    parse(std::move(bytes));
    return true;
}

void ElementTree::parse(std::string bytes) {
    auto source = std::make_unique<std::string>(std::move(bytes));
    auto root = std::make_unique<XMLElement>(XMLElement::FromSource{}, "DUMMY");
    const std::string_view s = *source;
    m_encoding = encodingOfBytes(s);
    m_lineEnd = "\n";
    if (std::size_t f = s.find_first_of("\r\n"); f != std::string_view::npos) {
        if (s[f] == '\n') m_lineEnd = "\n";
        else if (f + 1 < s.size() && s[f + 1] == '\n') m_lineEnd = "\r\n";
        else m_lineEnd = "\r";
    }
    ElementTreeParser(s, m_encoding, *root).run();
    // A declared charset is found among the parsed elements; when it decodes
    // references otherwise than the bytes suggested, the page is parsed
    // again with it.
    DeclaredCharset declared;
    walkFrom(declared, *root, 0);
    if (declared.charset) {
        const PageEncoding named = encodingNamed(*declared.charset);
        if (decodingKind(named) != decodingKind(m_encoding)) {
            root = std::make_unique<XMLElement>(XMLElement::FromSource{}, "DUMMY");
            ElementTreeParser(s, named, *root).run();
        }
        m_encoding = named;
    }
    m_root = std::move(root);
    m_source = std::move(source);
}

void ElementTree::writeTo(std::string& out) const { ElementTreeWriter(out, m_encoding).writeDocument(*m_root); }

std::string ElementTree::toString() const {
    std::string out;
    out.reserve(m_source->size() + 64);
    writeTo(out);
    return out;
}

namespace {

// Writes UTF-8 text into a page of the encoding: what the page can hold goes
// through plain, the rest is appended to out as numeric references.
void writeInPageEncoding(std::string& out, std::string_view utf8, PageEncoding encoding,
                         const std::function<void(std::string_view)>& plain) {
    if (encoding == PageEncoding::Utf8 || encoding == PageEncoding::Ascii) {
        plain(utf8);
        return;
    }
    std::size_t i = 0;
    while (i < utf8.size()) {
        std::uint32_t cp = 0;
        std::size_t len = utf8Sequence(utf8, i, cp);
        if (len == 0) {
            // Not UTF-8: taken as a byte of the page's own.
            plain(utf8.substr(i, 1));
            ++i;
            continue;
        }
        if (cp < 0x80 || (cp <= 0xFF && encoding == PageEncoding::Latin1)) {
            const char byte = static_cast<char>(cp);
            plain(std::string_view(&byte, 1));
        } else {
            out += "&#" + std::to_string(cp) + ";";
        }
        i += len;
    }
}

}  // namespace

std::string textInPageEncoding(std::string_view utf8, PageEncoding encoding) {
    std::string out;
    // An ASCII page stays ASCII, as its text does when it is written.
    const PageEncoding as = encoding == PageEncoding::Ascii ? PageEncoding::Other : encoding;
    writeInPageEncoding(out, utf8, as, [&](std::string_view s) { out.append(s); });
    return out;
}

std::optional<std::string> plainTextInPageEncoding(std::string_view utf8, PageEncoding encoding,
                                                   std::string* unwritable) {
    if (encoding == PageEncoding::Utf8) return std::string(utf8);
    std::string out;
    out.reserve(utf8.size());
    std::size_t i = 0;
    while (i < utf8.size()) {
        std::uint32_t cp = 0;
        const std::size_t len = utf8Sequence(utf8, i, cp);
        if (len == 0) {
            // Not UTF-8: taken as a byte of the page's own.
            out += utf8[i++];
            continue;
        }
        if (cp >= 0x80 && (cp > 0xFF || encoding != PageEncoding::Latin1)) {
            if (unwritable) *unwritable = std::string(utf8.substr(i, len));
            return std::nullopt;
        }
        out += static_cast<char>(cp);
        i += len;
    }
    return out;
}

bool ElementTree::replaceInText(XMLTextNode& node, std::size_t pos, std::size_t length,
                                std::string_view replacement) const {
    if (node.isVerbatim()) {
        // A script or style reads no references: its text is the page's
        // bytes, so the replacement must be too.
        const std::optional<std::string> bytes = plainTextInPageEncoding(replacement, m_encoding);
        if (!bytes) return false;
        node.replaceText(pos, length, *bytes);
        return true;
    }
    if (node.m_edited && !node.m_spliced) {
        // Already rewritten as a whole: there are no source bytes to keep.
        node.replaceText(pos, length, replacement);
        return true;
    }
    // The bytes the node is written as now, and where each byte of its text
    // came from in them.
    const std::string raw = node.m_spliced ? node.m_raw : std::string(node.m_src);
    std::string text;
    KeptReferences kept;
    std::vector<std::uint32_t> origin;
    decodeReferences(raw, m_encoding, text, kept, &origin);
    pos = std::min(pos, text.size());
    length = std::min(length, text.size() - pos);
    // Widen the range to whole source characters or references, carrying
    // the parts of them outside the range into the new text.
    std::size_t first = pos;
    while (first > 0 && first < text.size() && origin[first - 1] == origin[first]) --first;
    std::size_t last = pos + length;
    while (last > first && last < text.size() && origin[last] == origin[last - 1]) ++last;
    const std::size_t a = first < text.size() ? origin[first] : raw.size();
    const std::size_t b = last < text.size() ? origin[last] : raw.size();
    std::string spliced = raw.substr(0, a);
    ElementTreeWriter writer(spliced, m_encoding);
    writer.escaped(std::string_view(text).substr(first, pos - first));
    writeInPageEncoding(spliced, replacement, m_encoding, [&](std::string_view s) { writer.escaped(s); });
    writer.escaped(std::string_view(text).substr(pos + length, last - pos - length));
    spliced.append(raw, b, std::string::npos);
    node.m_text.clear();
    node.m_keptReferences.clear();
    decodeReferences(spliced, m_encoding, node.m_text, node.m_keptReferences, nullptr);
    node.m_raw = std::move(spliced);
    node.m_spliced = true;
    node.m_decoded = true;
    node.markEdited();
    return true;
}

std::string ElementTree::withPageLineEnds(std::string_view text) const {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' || text[i] == '\n') {
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            out += m_lineEnd;
        } else {
            out += text[i];
        }
    }
    return out;
}

bool ElementTree::write(std::ostream& out) const {
    const std::string bytes = toString();
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

bool ElementTree::save(const std::filesystem::path& path, std::string* error) const {
    return writeFileAtomically(path, toString(), error);
}

bool ElementTree::walk(XMLVisitor& visitor, XMLNode* start, std::size_t childIndex) {
    return walkFrom(visitor, start ? *start : *m_root, childIndex);
}

bool ElementTree::walkFrom(XMLVisitor& visitor, XMLNode& start, std::size_t childIndex) {
    using Action = XMLVisitor::Action;
    if (!visitor.begin(start, childIndex)) return visitor.end();

    // The node whose children are being visited, and the next child's index.
    XMLNode* cur = &start;
    std::size_t i = childIndex;
    for (;;) {
        XMLElement* el = cur->asElement();
        if (el && i < el->childCount()) {
            XMLNode* n = el->child(i);
            if (XMLElement* child = n->asElement()) {
                Action a = visitor.enterElement(*child);
                if (a == Action::Stop) break;
                if (a == Action::Continue && child->childCount() > 0) {
                    cur = child;
                    i = 0;
                    continue;
                }
                if (visitor.leaveElement(*child) == Action::Stop) break;
            } else if (XMLTextNode* t = n->asText()) {
                if (visitor.text(*t) == Action::Stop) break;
            } else if (XMLMarkupNode* m = n->asMarkup()) {
                if (visitor.markup(*m) == Action::Stop) break;
            }
            ++i;
            continue;
        }
        // Children exhausted: climb, leaving each element on the way, up to
        // the document root, which is never left.
        XMLElement* parent = cur->parent();
        if (!parent) break;
        if (el && visitor.leaveElement(*el) == Action::Stop) break;
        i = cur->indexInParent() + 1;
        cur = parent;
    }
    return visitor.end();
}

}  // namespace corvell
