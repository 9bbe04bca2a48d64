/*
 * Scans a page as a stream of bytes and hands the tags that may hold links, and the text of style
 * blocks, to a visitor. readMarkup looks for "<" and picks the reader for what follows; readTag
 * calls the visitor and then consumes the content of script, title and style elements, so that
 * nothing in it is taken for a tag. All readers share one block buffer and one position, which
 * fill renews, so each goes on exactly where the last one stopped. The scan ends at the end of
 * input, at the byte limit or when the stop flag is set.
 */
#include "weblib/MarkupTokenizer.h"

#include <algorithm>
#include <cstring>

#include "support/Ascii.h"
#include "support/Trace.h"

namespace corvell {
namespace {

// The position in this table is the index the visitor receives, and the three constants below are
// positions in it, so a new name belongs at the end. It also needs its first letter in
// makeTagStart, or its tags are skipped unless they mention "style".
constexpr std::array<std::string_view, kMarkupTagCount> kTags = {
    "a",     "area",  "base", "bgsound", "body",   "embed",  "frame", "hr",     "iframe", "ilayer", "img", "input",
    "layer", "li",    "link", "meta",    "object", "script", "snd",   "table",  "td",     "th",     "tr",  "title",
    "ul",    "audio", "form", "source",  "style",  "track",  "video", "button", "image",  "use"};

constexpr int kScriptIndex = 17;
constexpr int kTitleIndex = 23;
constexpr int kStyleIndex = 28;

// First letters of the tag table's names.
constexpr std::array<bool, 256> makeTagStart() {
    std::array<bool, 256> t{};
    for (char c : std::string_view("ABEFHILMOSTUV")) {
        t[static_cast<unsigned char>(c)] = true;
        t[static_cast<unsigned char>(ascii::toLower(c))] = true;
    }
    return t;
}

// A rough test for the five letters in any case, anywhere in the text. A hit inside a value only
// means that the tag is read in full. The size check keeps text[at + 4] in range.
bool mentionsStyle(std::string_view text) {
    for (size_t at = text.find_first_of("sS"); at != std::string_view::npos && text.size() - at >= 5;
         at = text.find_first_of("sS", at + 1)) {
        if (ascii::toLower(text[at + 1]) == 't' && ascii::toLower(text[at + 2]) == 'y' &&
            ascii::toLower(text[at + 3]) == 'l' && ascii::toLower(text[at + 4]) == 'e')
            return true;
    }
    return false;
}
constexpr std::array<bool, 256> kTagStart = makeTagStart();

}  // namespace

int markupTagIndex(std::string_view name) {
    // Seven is the length of the longest name in the table, "bgsound"; the check also keeps the
    // copy within buf.
    if (name.empty() || name.size() > 7) return -1;
    char buf[8];
    for (size_t i = 0; i < name.size(); ++i) buf[i] = ascii::toLower(name[i]);
    std::string_view low(buf, name.size());
    for (int i = 0; i < kMarkupTagCount; ++i)
        if (kTags[static_cast<size_t>(i)] == low) return i;
    return -1;
}

std::string_view markupTagName(int index) {
    return index >= 0 && index < kMarkupTagCount ? kTags[static_cast<size_t>(index)] : std::string_view();
}

MarkupTokenizer::MarkupTokenizer(std::istream& input, std::int64_t byteLimit, std::string documentURL,
                                 std::shared_ptr<MarkupTagVisitor> visitor)
    : m_input(input),
      m_limit(std::max<std::int64_t>(byteLimit, 0)),
      m_url(std::move(documentURL)),
      m_visitor(std::move(visitor)) {}

bool MarkupTokenizer::fill() {
    if (m_atEnd) return false;
    // New data starts at index 1 and index 0 keeps the last byte of the block before, so one step
    // back is possible even right after a refill.
    if (m_end > 1) m_block[0] = m_block[m_end - 1];
    // The limit counts bytes over all blocks. Once it or the input is used up, m_atEnd makes every
    // later call fail at once.
    const std::int64_t left = m_limit - m_read;
    if (left <= 0 || !m_input) {
        m_atEnd = true;
        return false;
    }
    const auto want = static_cast<std::streamsize>(std::min<std::int64_t>(kBlockSize, left));
    m_input.read(m_block.data() + 1, want);
    const std::streamsize got = m_input.gcount();
    if (got <= 0) {
        m_atEnd = true;
        return false;
    }
    m_read += got;
    m_pos = 1;
    m_end = 1 + static_cast<size_t>(got);
    return true;
}

int MarkupTokenizer::get() {
    if (m_pos >= m_end && !fill()) return -1;
    // Bytes come out as 0 to 255, which keeps them apart from the -1 for the end and lets them
    // index kTagStart.
    return static_cast<unsigned char>(m_block[m_pos++]);
}

bool MarkupTokenizer::lookahead(std::string_view text) {
    for (char want : text) {
        int c = get();
        if (c < 0) return false;
        if (ascii::toLower(static_cast<char>(c)) != ascii::toLower(want)) {
            // Only the character that differs is given back; those matched before it stay read.
            stepBack();
            return false;
        }
    }
    return true;
}

void MarkupTokenizer::skipPast(char first, std::string_view rest) {
    for (;;) {
        int c = get();
        if (c < 0) return;
        if (c == static_cast<unsigned char>(first) && lookahead(rest)) return;
    }
}

void MarkupTokenizer::readTag(int first) {
    // A tag is read whole however long it is (an inline data: picture runs
    // to megabytes), so the links after it are still found; the buffer
    // grows geometrically and is kept for the page's later tags.
    m_tag.clear();
    // The first letter was already taken from the block by readMarkup, so it is put back in front.
    m_tag.push_back(static_cast<char>(first));
    for (;;) {
        // Copy the run up to the next ">" in one go.
        if (m_pos >= m_end && !fill()) break;
        const char* begin = m_block.data() + m_pos;
        const char* stop = static_cast<const char*>(std::memchr(begin, '>', m_end - m_pos));
        const size_t run = stop ? static_cast<size_t>(stop - begin) : m_end - m_pos;
        m_tag.append(begin, run);
        m_pos += run;
        if (stop) {
            ++m_pos;  // the ">"
            break;
        }
    }
    std::string_view text(m_tag);
    size_t space = 0;
    while (space < text.size() && !ascii::isSpace(text[space])) ++space;
    // Name and attributes are views into m_tag, which the next tag overwrites. For "a href=x" the
    // name is "a", the attributes are "href=x" and the index is 0.
    const std::string_view name = text.substr(0, space);
    const std::string_view attributes = space < text.size() ? text.substr(space + 1) : std::string_view();
    const int index = markupTagIndex(name);
    if (index < 0) {
        if (m_visitor && mentionsStyle(attributes)) m_visitor->parseTag(name, attributes, -1);
        return;
    }
    if (m_visitor) m_visitor->parseTag(name, attributes, index);
    if (index == kScriptIndex) {
        skipPast('<', "/script>");
    } else if (index == kTitleIndex) {
        readTitle();
    } else if (index == kStyleIndex) {
        readStyle();
    }
}

void MarkupTokenizer::readTitle() {
    std::string title;
    for (;;) {
        int c = get();
        if (c < 0) return;
        if (c == '<') {
            if (lookahead("/title>")) {
                // The title is set only once its end tag is found; if the input ends first,
                // m_title keeps its value.
                m_title = std::move(title);
                return;
            }
        }
        title.push_back(static_cast<char>(c));
    }
}

void MarkupTokenizer::readStyle() {
    std::string css;
    for (;;) {
        int c = get();
        if (c < 0) break;
        // The ">" of the end tag is left for readMarkup, which passes over it as text. If the
        // input ends first, the visitor still gets the style text read so far.
        if (c == '<' && lookahead("/style")) break;
        css.push_back(static_cast<char>(c));
    }
    if (m_visitor) m_visitor->styleText(css);
}

void MarkupTokenizer::readMarkup() {
    const bool traced = traceEnabled("weblib", "mtoken", 'e');
    if (traced) traceEntry("weblib", "mtoken", "MarkupTokenizer::readMarkup", m_url);
    for (;;) {
        // The flag is looked at between tags, so a tag or script already begun is read to its end
        // first.
        if (m_stop && m_stop->load(std::memory_order_relaxed)) break;
        // Text outside tags is looked at once and never copied.
        if (m_pos >= m_end && !fill()) break;
        const char* begin = m_block.data() + m_pos;
        const char* lt = static_cast<const char*>(std::memchr(begin, '<', m_end - m_pos));
        if (!lt) {
            m_pos = m_end;
            continue;
        }
        m_pos += static_cast<size_t>(lt - begin) + 1;
        int c = get();
        if (c < 0) break;
        if (kTagStart[static_cast<size_t>(c)]) {
            readTag(c);
        } else if (ascii::isAlpha(c)) {
            // No table tag starts so; only a style attribute makes it worth
            // reading. A tag that ends in this block is looked at in place.
            const char* tagBegin = m_block.data() + m_pos;
            const char* gt = static_cast<const char*>(std::memchr(tagBegin, '>', m_end - m_pos));
            // Without a ">" in this block the tag cannot be judged yet, so readTag collects it
            // across blocks and makes the test itself.
            if (gt && !mentionsStyle(std::string_view(tagBegin, static_cast<size_t>(gt - tagBegin)))) {
                m_pos += static_cast<size_t>(gt - tagBegin) + 1;
            } else {
                readTag(c);
            }
        } else if (c == '!') {
            // Other declarations, such as a doctype, are passed over as ordinary text, and so are
            // end tags, whose "/" matches no branch.
            if (lookahead("--")) skipPast('-', "->");
        }
    }
    if (traced) traceExit("weblib", "mtoken");
}

}  // namespace corvell
