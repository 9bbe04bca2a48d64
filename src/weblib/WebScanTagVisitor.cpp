#include "weblib/WebScanTagVisitor.h"

#include <array>
#include <initializer_list>
#include <new>

#include "support/Ascii.h"
#include "support/Trace.h"
#include "weblib/LinkForms.h"
#include "weblib/WebScanner.h"

namespace corvell {
namespace {

constexpr std::string_view kModule = "weblib";
constexpr std::string_view kFile = "webscanp";

// How many answered links wait to be added at most.
constexpr std::size_t kHeldLinks = 16;

enum class Effect { Links, Base, Meta, Nothing };

struct Handler {
    std::int32_t kind;
    Effect effect;
    std::array<std::string_view, 5> attributes;  // empty names end the list
    bool srcset = false;                         // also reads a srcset attribute
    // SVG's older name for href ("xlink:href"), read only when the element
    // has no href, as a browser does.
    bool xlinkHref = false;
};

// Kinds of the links of later HTML, each the closest classic kind.
constexpr std::int32_t kAnchorKind = 0;      // form action, formaction, meta refresh
constexpr std::int32_t kBackgroundKind = 1;  // url() in style sheets and style attributes
constexpr std::int32_t kStyleSheetKind = 2;  // @import
constexpr std::int32_t kImageKind = 6;       // srcset, source, video poster, SVG image and use

// Indexed by the tokenizer's tag table.
constexpr std::array<Handler, kMarkupTagCount> kHandlers = {{
    {0, Effect::Links, {"href", "bulletin-image"}, false, true},                  // a (also in inline SVG)
    {4, Effect::Links, {"href"}},                                                 // area
    {23, Effect::Base, {"href"}},                                                 // base
    {7, Effect::Links, {"src"}},                                                  // bgsound
    {1, Effect::Links, {"background"}},                                           // body
    {9, Effect::Links, {"src", "pluginspage"}},                                   // embed
    {3, Effect::Links, {"src"}},                                                  // frame
    {8, Effect::Links, {"src"}},                                                  // hr
    {10, Effect::Links, {"src"}},                                                 // iframe
    {5, Effect::Links, {"src"}},                                                  // ilayer
    {6, Effect::Links, {"src", "x-altsrc", "lowsrc", "dynsrc", "usemap"}, true},  // img
    {11, Effect::Links, {"src", "formaction"}},                                   // input
    {12, Effect::Links, {"src"}},                                                 // layer
    {13, Effect::Links, {"src"}},                                                 // li
    {2, Effect::Links, {"href"}},                                                 // link
    {22, Effect::Meta, {"name", "content"}},                                      // meta
    {22, Effect::Links, {"codebase", "usemap", "data"}},                          // object
    {14, Effect::Links, {"src"}},                                                 // script
    {15, Effect::Links, {"src"}},                                                 // snd
    {16, Effect::Links, {"background"}},                                          // table
    {17, Effect::Links, {"background"}},                                          // td
    {18, Effect::Links, {"background"}},                                          // th
    {19, Effect::Links, {"background"}},                                          // tr
    {20, Effect::Nothing, {}},                                                    // title
    {21, Effect::Links, {"src"}},                                                 // ul
    {7, Effect::Links, {"src"}},                                                  // audio
    {kAnchorKind, Effect::Links, {"action"}},                                     // form
    {kImageKind, Effect::Links, {"src"}, true},                                   // source
    {20, Effect::Nothing, {}},                                                    // style (its text: styleText)
    {9, Effect::Links, {"src"}},                                                  // track
    {9, Effect::Links, {"src", "poster"}},                                        // video
    {kAnchorKind, Effect::Links, {"formaction"}},                                 // button
    {kImageKind, Effect::Links, {"href"}, false, true},                           // image (SVG)
    {kImageKind, Effect::Links, {"href"}, false, true},                           // use (SVG)
}};

// An attribute whose links are of another kind than its element's: a
// poster is a picture and a form action is where a form goes, whatever
// element carries them.
std::int32_t kindOfAttribute(std::string_view attribute, std::int32_t elementKind) {
    if (attribute == "poster") return kImageKind;
    if (attribute == "formaction") return kAnchorKind;
    return elementKind;
}

bool endsName(char c) { return ascii::isSpace(c) || c == '=' || c == '>' || c == '/' || c == '"' || c == '\''; }

const TagAttribute* lookup(const std::vector<TagAttribute>& list, std::string_view name) {
    for (const TagAttribute& a : list)
        if (ascii::equalNoCase(a.name, name)) return &a;
    return nullptr;
}

// Whether the address at offset belongs to an @import rule: @import "x" or
// @import url(x), with any white space between.
bool followsImport(std::string_view css, size_t offset) {
    size_t i = offset;
    if (i > 0 && (css[i - 1] == '"' || css[i - 1] == '\'')) --i;
    while (i > 0 && ascii::isSpace(css[i - 1])) --i;
    if (i >= 4 && ascii::equalNoCase(css.substr(i - 4, 4), "url(")) {
        i -= 4;
        while (i > 0 && ascii::isSpace(css[i - 1])) --i;
    }
    return i >= 7 && ascii::equalNoCase(css.substr(i - 7, 7), "@import");
}

// A data: URI carries its content in the page itself: it names no other
// document, so it is neither mapped nor checked (and a picture inlined in
// megabytes is not copied into the map).
bool isInlineData(std::string_view value) {
    if (value.empty() || (value[0] != 'd' && value[0] != 'D' && !ascii::isSpace(value[0]))) return false;
    size_t i = 0;
    while (i < value.size() && ascii::isSpace(value[i])) ++i;
    return value.size() - i >= 5 && ascii::equalNoCase(value.substr(i, 5), "data:");
}

void trace(std::string_view format, std::initializer_list<TraceArg> args) {
    if (traceEnabled(kModule, kFile, 'l')) traceMessage(kModule, kFile, 'l', format, args);
}

}  // namespace

void splitTagAttributes(std::string_view text, std::vector<TagAttribute>& out) {
    out.clear();
    size_t i = 0;
    const size_t n = text.size();
    for (;;) {
        while (i < n && ascii::isSpace(text[i])) ++i;
        if (i >= n) return;
        const size_t nameStart = i;
        while (i < n && !endsName(text[i])) ++i;
        if (i == nameStart) {
            ++i;  // a stray "/", "=", ">" or quote between attributes
            continue;
        }
        const std::string_view name = text.substr(nameStart, i - nameStart);
        while (i < n && ascii::isSpace(text[i])) ++i;
        if (i >= n || text[i] != '=') continue;  // no value: skip the attribute
        ++i;
        while (i < n && ascii::isSpace(text[i])) ++i;
        if (i >= n) return;
        std::string_view value;
        if (text[i] == '"' || text[i] == '\'') {
            const char quote = text[i++];
            const size_t end = text.find(quote, i);
            value = text.substr(i, end == std::string_view::npos ? std::string_view::npos : end - i);
            i = end == std::string_view::npos ? n : end + 1;
        } else {
            const size_t start = i;
            while (i < n && !ascii::isSpace(text[i])) ++i;
            value = text.substr(start, i - start);
        }
        out.push_back({name, value});
    }
}

std::int32_t linkKindForTag(int tagIndex) {
    return tagIndex >= 0 && tagIndex < kMarkupTagCount ? kHandlers[static_cast<size_t>(tagIndex)].kind : -1;
}

WebScanTagVisitor::WebScanTagVisitor(WebDocumentPtr document, WebScanner& scanner)
    : m_document(std::move(document)), m_scanner(scanner) {
    m_attributes.reserve(16);
    m_held.reserve(kHeldLinks);
}

WebScanTagVisitor::~WebScanTagVisitor() {
    // Reached without finish() only when reading the page stopped with an
    // error; its links so far are still added, unless memory ran out.
    try {
        finish();
    } catch (const std::bad_alloc&) {}
}

void WebScanTagVisitor::finish() {
    addWaitingLinks();
    addHeldLinks();
}

void WebScanTagVisitor::addWaitingLinks(std::size_t keep) {
    while (m_waitingCount > keep) {
        Waiting& first = m_waiting[m_waitingFirst];
        m_waitingFirst = (m_waitingFirst + 1) % kWaitingLinks;
        --m_waitingCount;
        addLinkNow(first.text, first.kind, first.folder, first.hash);
    }
}

void WebScanTagVisitor::addHeldLinks() {
    if (m_held.empty()) return;
    // First the targets' incoming lists are asked for (the targets
    // themselves arrived meanwhile), then the links are added.
    for (const ResolvedLinks::Entry* held : m_held) {
        m_document->addOutgoingLink(held->link);
        if (held->target) m_scanner.addIncomingLink(*held->target, m_document);
    }
    m_held.clear();
}

// NOLINTNEXTLINE(readability-function-cognitive-complexity): one state machine over the characters
void WebScanTagVisitor::parseTag(std::string_view name, std::string_view attributes, int tagIndex) {
    const bool traced = traceEnabled(kModule, kFile, 'e');
    if (traced) traceEntry(kModule, kFile, "WebScanTagVisitor::parseTag", name);
    if (tagIndex >= 0 && tagIndex < kMarkupTagCount) {
        splitTagAttributes(attributes, m_attributes);
        const Handler& h = kHandlers[static_cast<size_t>(tagIndex)];
        switch (h.effect) {
            case Effect::Links:
                for (std::string_view attr : h.attributes) {
                    if (attr.empty()) break;
                    if (const TagAttribute* a = lookup(m_attributes, attr)) {
                        addLink(a->value, kindOfAttribute(attr, h.kind));
                    } else if (h.xlinkHref && attr == "href") {
                        if (const TagAttribute* x = lookup(m_attributes, "xlink:href")) addLink(x->value, h.kind);
                    }
                }
                if (h.srcset) {
                    if (const TagAttribute* a = lookup(m_attributes, "srcset")) addSrcsetLinks(a->value);
                }
                break;
            case Effect::Base:
                if (const TagAttribute* a = lookup(m_attributes, "href")) {
                    addWaitingLinks();  // the links before it resolve against the old context
                    // A relative base (a root-relative "/" among them) is
                    // taken from the page, as a browser takes it.
                    URL base(a->value);
                    if (!base.isValid() || base.getProtocol().empty())
                        base = m_scanner.rootedURL(m_document->getURL(), a->value);
                    m_document->setBaseURL(base);
                    m_contextKnown = false;
                }
                break;
            case Effect::Meta: {
                const TagAttribute* metaName = lookup(m_attributes, "name");
                const TagAttribute* content = lookup(m_attributes, "content");
                if (metaName && content) m_document->addMetaPair(metaName->value, content->value);
                const TagAttribute* equiv = lookup(m_attributes, "http-equiv");
                if (equiv && content && ascii::equalNoCase(equiv->value, "refresh")) addRefreshLink(content->value);
                break;
            }
            case Effect::Nothing: break;
        }
    } else {
        splitTagAttributes(attributes, m_attributes);
    }
    if (const TagAttribute* style = lookup(m_attributes, "style")) {
        if (mayHoldCharacterReferences(style->value)) addCssLinks(decodeCharacterReferences(style->value));
        else addCssLinks(style->value);
    }
    if (traced) traceExit(kModule, kFile);
}

void WebScanTagVisitor::styleText(std::string_view css) { addCssLinks(css); }

void WebScanTagVisitor::addCssLinks(std::string_view css) {
    for (const TextSpan& span : findCssLinks(css)) {
        addResolvedLink(css.substr(span.offset, span.length),
                        followsImport(css, span.offset) ? kStyleSheetKind : kBackgroundKind);
    }
}

void WebScanTagVisitor::addSrcsetLinks(std::string_view value) {
    std::string decoded;
    if (mayHoldCharacterReferences(value)) {
        decoded = decodeCharacterReferences(value);
        value = decoded;
    }
    for (const TextSpan& span : findSrcsetLinks(value))
        addResolvedLink(value.substr(span.offset, span.length), kImageKind);
}

void WebScanTagVisitor::addRefreshLink(std::string_view content) {
    std::string decoded;
    if (mayHoldCharacterReferences(content)) {
        decoded = decodeCharacterReferences(content);
        content = decoded;
    }
    if (const auto span = findRefreshLink(content))
        addResolvedLink(content.substr(span->offset, span->length), kAnchorKind);
}

void WebScanTagVisitor::addLink(std::string_view value, std::int32_t kind) {
    if (isInlineData(value)) return;  // before decoding a value of megabytes
    if (mayHoldCharacterReferences(value)) {
        addResolvedLink(decodeCharacterReferences(value), kind);
        return;
    }
    addResolvedLink(value, kind);
}

std::uint32_t WebScanTagVisitor::folderFor(std::string_view text) {
    constexpr std::uint32_t kUnknown = UINT32_MAX;
    if (!m_contextKnown) {
        m_contextKeyed = ResolvedLinks::folderKey(m_document->getContextURL(), m_folderKey, m_pathStart, m_pathEnd);
        m_folderUp.clear();
        m_contextKnown = true;
    }
    if (!m_contextKeyed) return ResolvedLinks::kNoFolder;
    std::size_t up = 0;
    while (text.substr(3 * up, 3) == "../") ++up;
    if (up >= m_folderUp.size()) m_folderUp.resize(up + 1, kUnknown);
    if (m_folderUp[up] == kUnknown) {
        // Each "../" takes one segment off the folder; none above the root.
        std::size_t end = m_pathEnd;
        for (std::size_t i = 0; i < up && end != std::string::npos; ++i) {
            const std::size_t slash = end - 1 <= m_pathStart ? std::string::npos : m_folderKey.rfind('/', end - 2);
            end = slash == std::string::npos || slash < m_pathStart ? std::string::npos : slash + 1;
        }
        if (end == std::string::npos) {
            m_folderUp[up] = ResolvedLinks::kNoFolder;
        } else {
            thread_local std::string key;
            key.assign(m_folderKey, 0, end);
            key.append(m_folderKey, m_pathEnd);
            m_folderUp[up] = m_scanner.resolvedLinks().folderId(key);
        }
    }
    return m_folderUp[up];
}

void WebScanTagVisitor::addResolvedLink(std::string_view value, std::int32_t kind) {
    if (isInlineData(value)) return;
    if (traceOutputsOn()) {
        // With a trace to write, every text is resolved afresh, in order.
        addWaitingLinks();
        addHeldLinks();
        addLinkNow(value, kind, ResolvedLinks::kNoFolder, 0);
        return;
    }
    // A text this folder's pages already wrote is answered from what it
    // resolved to then. Its table slot is asked for now and its entry a few
    // links later; the link itself is added when it leaves the ring. (The
    // held links, all met before the ring's, go first when the table is
    // about to forget the entries they point at.)
    if (!m_held.empty() && !m_scanner.resolvedLinksKept()) addHeldLinks();
    const std::uint32_t folder = ResolvedLinks::keepable(value) ? folderFor(value) : ResolvedLinks::kNoFolder;
    const std::uint32_t hash = folder == ResolvedLinks::kNoFolder ? 0 : ResolvedLinks::hashOf(value, kind);
    const ResolvedLinks& resolved = m_scanner.resolvedLinks();
    resolved.prefetchSlot(folder, hash);
    if (m_waitingCount == kWaitingLinks) addWaitingLinks(kWaitingLinks - 1);
    Waiting& last = m_waiting[(m_waitingFirst + m_waitingCount) % kWaitingLinks];
    last.text.assign(value);
    last.kind = kind;
    last.folder = folder;
    last.hash = hash;
    ++m_waitingCount;
    if (m_waitingCount > kWaitingLinks / 2) {
        const Waiting& middle = m_waiting[(m_waitingFirst + m_waitingCount - kWaitingLinks / 2 - 1) % kWaitingLinks];
        resolved.prefetchEntry(middle.folder, middle.hash);
    }
}

void WebScanTagVisitor::addLinkNow(std::string_view value, std::int32_t kind, std::uint32_t folder,
                                   std::uint32_t hash) {
    if (!m_held.empty() && !m_scanner.resolvedLinksKept()) addHeldLinks();
    if (folder != ResolvedLinks::kNoFolder) {
        if (const ResolvedLinks::Entry* seen = m_scanner.resolvedLinks().find(folder, value, kind, hash)) {
            // The entry stays where it is until a text is added, which
            // waits for the held links.
            __builtin_prefetch(seen->link.get(), 1);
            m_held.push_back(seen);
            if (m_held.size() == kHeldLinks) addHeldLinks();
            return;
        }
    }
    addHeldLinks();
    WebDocumentPtr known;
    const URL url = m_scanner.resolveLink(m_document->getContextURL(), value, &known);
    const WebLinkPtr link = m_scanner.internLink(url, kind);
    m_document->addOutgoingLink(link);
    if (!url.isValid()) {
        trace("Found $ link '$' NOT VALID ($)", {kind, value, url.getError()});
        if (folder != ResolvedLinks::kNoFolder) m_scanner.resolvedLinks().add(folder, value, kind, link, nullptr);
        return;
    }
    trace("Found $ link '$' -> URL '$'", {kind, value, url.toString()});
    if (known) {
        trace("URL already appears in collection so add a To Link.", {});
        m_scanner.addIncomingLink(*known, m_document);
    } else {
        known = WebDocument::create(url, m_document->getDepth() + 1);
        m_scanner.addIncomingLink(*known, m_document);
        m_scanner.addDocument(known);
    }
    if (folder != ResolvedLinks::kNoFolder) m_scanner.resolvedLinks().add(folder, value, kind, link, known.get());
}

}  // namespace corvell
