#pragma once
// A single-pass reader of HTML that reports the start tags of a fixed table
// of link-bearing or structural elements, any other start tag that carries a
// style attribute, and the text of style blocks. It skips text, end tags,
// comments and script bodies, captures the document title, reads its input
// in 2048-byte blocks and never steps back by more than one character. It is
// not a general HTML parser: the link extractor is its only client.
#include <array>
#include <atomic>
#include <cstdint>
#include <istream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace corvell {

// Receives the tags the tokenizer reports. Every operation has an empty
// default body; the tokenizer calls only parseTag.
class MarkupTagVisitor {
public:
    virtual ~MarkupTagVisitor() = default;
    // name as written, the tag text after the first white-space character
    // (empty when there is none), and the tag's index in the tag table.
    // Tags outside the table are reported with index -1, and only when their
    // attribute text mentions "style".
    virtual void parseTag(std::string_view name, std::string_view attributes, int tagIndex) {}
    // The content of a style element, up to its end tag.
    virtual void styleText(std::string_view css) {}
};

// The tag table: index of a tag name (any letter case), or -1. The first 25
// are the classic link-bearing elements ("a" to "ul"); the elements of
// later HTML and of inline SVG that hold addresses follow them.
int markupTagIndex(std::string_view name);
inline constexpr int kMarkupTagCount = 34;
// The tag names in table order ("a", "area", ..., "ul", "audio", ..., "use").
std::string_view markupTagName(int index);

class MarkupTokenizer {
public:
    static constexpr size_t kBlockSize = 2048;

    // Reads at most byteLimit bytes of input. documentURL names the document
    // in traces. A tag or attribute value of any length is read whole: the
    // memory used is bounded by the longest tag of the page.
    MarkupTokenizer(std::istream& input, std::int64_t byteLimit, std::string documentURL,
                    std::shared_ptr<MarkupTagVisitor> visitor);

    // Stops the parse between tags when the flag becomes true.
    void setStopFlag(const std::atomic<bool>* stop) { m_stop = stop; }

    void readMarkup();

    // The text of the last complete title element, if any.
    const std::optional<std::string>& title() const { return m_title; }

private:
    int get();
    void stepBack() { --m_pos; }
    bool fill();
    // Whether the input continues with text (any letter case); consumes
    // what matched and steps back over the first mismatch.
    bool lookahead(std::string_view text);
    // Skips input up to and including the next "<" followed by closing.
    void skipPast(char first, std::string_view rest);
    void readTag(int first);
    void readTitle();
    void readStyle();

    std::istream& m_input;
    std::int64_t m_limit;
    std::int64_t m_read = 0;
    std::string m_url;
    std::shared_ptr<MarkupTagVisitor> m_visitor;
    const std::atomic<bool>* m_stop = nullptr;

    // m_block[0] keeps the last character of the previous block, so one
    // step back is always possible.
    std::array<char, kBlockSize + 1> m_block{};
    size_t m_pos = 1;
    size_t m_end = 1;
    bool m_atEnd = false;

    std::string m_tag;
    std::optional<std::string> m_title;
};

}  // namespace corvell
