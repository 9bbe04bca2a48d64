#pragma once
// The element tree of one HTML page: a forgiving parser that never rejects a
// page, a depth-first walk that can resume where a previous walk stopped, and
// a writer.
//
// Fidelity: a page that is loaded and written back without an edit comes out
// byte for byte as it went in (references as spelled, line ends, raw bytes of
// any encoding, quoting, odd white space, stray end tags, NUL bytes). After an
// edit only the edited text, name or attribute value is written anew; all
// other bytes are copied from the source.
//
// Nothing here recurses over the depth of the page: parsing, walking, writing
// and destruction all use explicit stacks.
//
// Not thread-safe; one tree is used by one thread at a time.
#include <cstddef>
#include <filesystem>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "weblib/XMLNode.h"

namespace corvell {

// How characters beyond ASCII are held in this page's bytes, which decides how
// references are decoded and how edited text is written.
enum class PageEncoding {
    Ascii,   // no bytes beyond 127 and no declaration: edited text stays ASCII (numeric references)
    Utf8,    // declared or detected UTF-8: references decode to UTF-8, edited text is written as UTF-8
    Latin1,  // ISO 8859-1 / windows-1252 (declared, or bytes that are not UTF-8): one byte per character
    Other,   // another declared encoding: references beyond ASCII are kept as written
};

class ElementTree {
public:
    ElementTree();
    ~ElementTree();
    ElementTree(ElementTree&&) noexcept;
    ElementTree& operator=(ElementTree&&) noexcept;

    // Reads the whole file and parses it, replacing the previous tree. False
    // (tree unchanged) only when the file cannot be opened or read.
    [[nodiscard]] bool load(const std::filesystem::path& path);
    // Parses bytes (any bytes at all), replacing the previous tree.
    void parse(std::string bytes);

    // The document element "DUMMY", whose children are the page's top-level
    // nodes; it is never written itself.
    XMLElement& root() { return *m_root; }
    const XMLElement& root() const { return *m_root; }

    PageEncoding encoding() const { return m_encoding; }
    // The page's line end ("\r\n", "\n" or "\r", from its first line; "\n"
    // when it has none).
    std::string_view lineEnd() const { return m_lineEnd; }
    // text with every line end made the page's own. Edited text is written
    // with its line ends exactly as held, so text brought into the page
    // (a replacement, a new node) should pass through here first.
    std::string withPageLineEnds(std::string_view text) const;
    std::string_view source() const { return *m_source; }

    // Replaces [pos, pos + length) of node.text() by replacement (UTF-8),
    // changing only the source bytes that spelled the replaced characters:
    // references and bytes elsewhere in the node are written back exactly as
    // they stood. The replacement is written the way edited text is ("<" as
    // "&lt;" and so on), in the page's encoding; a character the page's
    // encoding cannot hold becomes a numeric reference. Inside SCRIPT or
    // STYLE, where references are not read, the replacement is written as
    // the page's own bytes; when it holds a character the page's encoding
    // has no byte for, nothing changes and the answer is false.
    bool replaceInText(XMLTextNode& node, std::size_t pos, std::size_t length, std::string_view replacement) const;

    // Appends the page's bytes to out.
    void writeTo(std::string& out) const;
    std::string toString() const;
    // False when the stream fails.
    bool write(std::ostream& out) const;
    // Writes the page to a temporary file beside path and renames it over
    // path. False with the system's reason in *error on failure.
    [[nodiscard]] bool save(const std::filesystem::path& path, std::string* error = nullptr) const;

    // Depth-first walk in document order starting at start's child at
    // childIndex (the root when start is null); when start's children are
    // exhausted the walk leaves start and goes on with the nodes that follow
    // it, up to the end of the document. Returns visitor.end().
    bool walk(XMLVisitor& visitor, XMLNode* start = nullptr, std::size_t childIndex = 0);
    static bool walkFrom(XMLVisitor& visitor, XMLNode& start, std::size_t childIndex);

private:
    std::unique_ptr<std::string> m_source;
    std::unique_ptr<XMLElement> m_root;
    PageEncoding m_encoding = PageEncoding::Ascii;
    std::string_view m_lineEnd = "\n";  // always one of the three literals
};

// UTF-8 text as bytes of a page of that encoding (the form of text(), and of
// attribute values as written): unchanged for UTF-8 pages; for Latin-1 one
// byte per character up to 255; other characters, and any beyond ASCII for
// ASCII pages and other encodings, as numeric references.
std::string textInPageEncoding(std::string_view utf8, PageEncoding encoding);

// UTF-8 text as the plain bytes of a page of that encoding, for places where
// character references are not read (SCRIPT and STYLE text, element and
// attribute names): unchanged for UTF-8 pages, one byte per character up to
// 255 for Latin-1, ASCII only for ASCII pages (which stay ASCII, as they
// declare no encoding) and for other encodings. Empty
// when a character cannot be written so; *unwritable then holds it (UTF-8).
std::optional<std::string> plainTextInPageEncoding(std::string_view utf8, PageEncoding encoding,
                                                   std::string* unwritable = nullptr);

// The encoding rule used by parse, exposed for tests and callers that need
// to bring a query into the page's encoding.
PageEncoding detectPageEncoding(std::string_view bytes);

}  // namespace corvell
