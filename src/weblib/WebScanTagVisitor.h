#pragma once
// Turns the tags the markup tokenizer reports into links. Each tag's
// attribute text is split into name/value pairs; the handler of the tag
// picks the attributes that hold addresses, resolves each against the
// document's base, records the link on the document and tells the scanner
// (the scanner decides what a link reaches: see WebScanner::resolveLink):
// a link to a known address becomes an incoming link of that document, a
// link to a new address becomes a new document one level deeper. "base" sets
// the document's base URL; "meta" records a name/content pair.
//
// One visitor serves one document parse on the scanner's thread.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "weblib/MarkupTokenizer.h"
#include "weblib/ResolvedLinks.h"
#include "weblib/WebDocument.h"

namespace corvell {

class WebScanner;

struct TagAttribute {
    std::string_view name;
    std::string_view value;
};

// Splits a tag's attribute text into pairs, as HTML reads it: a name runs to
// white space, "=", ">", "/" or a quote; an attribute without a value is
// skipped and the scan goes on; a value in double or single quotes runs to
// the same quote (or the end), any other value to the next white space; a
// name with "=" at the very end of the text is dropped. Every pair is kept,
// however many the tag holds. The pairs view the given text.
void splitTagAttributes(std::string_view text, std::vector<TagAttribute>& out);

// Link kind of the links found in a tag of the given tag-table index.
std::int32_t linkKindForTag(int tagIndex);

class WebScanTagVisitor : public MarkupTagVisitor {
public:
    WebScanTagVisitor(WebDocumentPtr document, WebScanner& scanner);
    ~WebScanTagVisitor() override;
    WebScanTagVisitor(const WebScanTagVisitor&) = delete;
    WebScanTagVisitor& operator=(const WebScanTagVisitor&) = delete;

    // Adds the links still held back; the page's link lists are complete
    // after this (the destructor does it too).
    void finish();

    void parseTag(std::string_view name, std::string_view attributes, int tagIndex) override;
    void styleText(std::string_view css) override;

    // The links of a style sheet's text (url() and @import), resolved
    // against the document; also used for whole style sheet files.
    void addCssLinks(std::string_view css);
    // One link of another kind of document (an Office document's
    // hyperlink), its text as the document holds it, resolved against the
    // document like a page's links.
    void addDocumentLink(std::string_view value, std::int32_t kind) { addResolvedLink(value, kind); }

private:
    // An attribute value as written: character references are decoded first.
    void addLink(std::string_view value, std::int32_t kind);
    // A value already decoded.
    void addResolvedLink(std::string_view value, std::int32_t kind);
    // The link of one value, in page order: answered from the resolved
    // texts of folder when they hold it, resolved otherwise.
    void addLinkNow(std::string_view value, std::int32_t kind, std::uint32_t folder, std::uint32_t hash);
    void addSrcsetLinks(std::string_view value);
    void addRefreshLink(std::string_view content);

    // The resolved-link folder of text: the context's folder, or the one
    // as many levels up as text starts with "../".
    std::uint32_t folderFor(std::string_view text);

    WebDocumentPtr m_document;
    WebScanner& m_scanner;
    // The context's folder key and its ids n levels up, worked out once
    // per context (a base element changes it).
    bool m_contextKnown = false;
    bool m_contextKeyed = false;
    std::string m_folderKey;
    std::size_t m_pathStart = 0;
    std::size_t m_pathEnd = 0;
    std::vector<std::uint32_t> m_folderUp;
    std::vector<TagAttribute> m_attributes;  // reused for every tag
    // Links answered from the resolved texts, held back a moment so that
    // their records and targets, asked for from memory when met, have
    // arrived when they are added. Added in the page's order before any
    // other link is made, and at the end of the page.
    void addHeldLinks();
    std::vector<const ResolvedLinks::Entry*> m_held;
    // Before that, each link met waits in this ring while its table slot
    // and entry are asked for; the links leave it in page order.
    struct Waiting {
        std::string text;
        std::int32_t kind = 0;
        std::uint32_t folder = 0;
        std::uint32_t hash = 0;
    };
    static constexpr std::size_t kWaitingLinks = 16;
    void addWaitingLinks(std::size_t keep = 0);
    Waiting m_waiting[kWaitingLinks];
    std::size_t m_waitingFirst = 0;
    std::size_t m_waitingCount = 0;
};

}  // namespace corvell
