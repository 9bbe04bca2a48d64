#pragma once
// One request's matchers applied to one page's element tree: counting the
// occurrences (Find), replacing them (Replace All), or replacing them while
// recording each one in context (the preview).
//
// Text queries search the decoded text of every text node, SCRIPT and STYLE
// included; tag queries the elements of the query's name and their
// attributes in source order; meta queries the META elements' NAME and
// CONTENT attributes. Attribute values are compared as written. After a
// match the search goes on after it in the same string, so a replacement
// that makes the text match again is not replaced again.
//
// Immutable once made: one PageFind serves every worker thread, each with its
// own trees.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "find/FindRequest.h"
#include "find/TextMatcher.h"

namespace corvell {

class ElementTree;
enum class PageEncoding;

// One occurrence as the preview shows it: the text around it (UTF-8) as it
// reads now and as it will read after the replacement.
struct Occurrence {
    std::size_t line = 0;  // 1-based line of the page
    std::string before;
    std::string after;
};

class PageFind {
public:
    explicit PageFind(const FindRequest& request);

    // False when a pattern of the query does not compile; error() tells why.
    bool usable() const { return m_usable; }
    const std::string& error() const { return m_error; }
    const FindRequest& request() const { return m_request; }

    // A quick test on the page's bytes: false only when the page cannot hold
    // a match, so it need not be parsed.
    bool mayMatch(std::string_view bytes) const;

    int count(ElementTree& tree) const;
    // Replaces every occurrence in the tree; answers how many. When the page
    // cannot take the replacement where it lands (a character its encoding
    // has no byte for, inside a script, a style or a name, where references
    // are not read), the walk stops, *refusal tells why and the tree must
    // not be written: the page is to be left as it was.
    int replace(ElementTree& tree, std::string* refusal = nullptr) const;
    // Each occurrence in context, the tree left as it was (after = before).
    std::vector<Occurrence> occurrences(ElementTree& tree) const;
    // As replace, recording each occurrence in context.
    std::vector<Occurrence> preview(ElementTree& tree, std::string* refusal = nullptr) const;

    struct Matchers {
        TextMatcher text, attribute, value, metaName, metaContent;
    };

private:
    friend class PageFindVisitor;
    const Matchers& matchersFor(PageEncoding encoding) const;

    FindRequest m_request;
    Matchers m_utf8;
    Matchers m_latin1;
    bool m_usable = true;
    std::string m_error;
    // For the quick test: the literal text query (lower case unless the
    // case matters), and the ASCII bytes a reference could put into a match.
    std::string m_quickLiteral;
    bool m_quickLiteralUsable = false;
    bool m_queryBytes[128] = {};
    std::string m_quickTag;  // "<" + element, lower case
};

}  // namespace corvell
