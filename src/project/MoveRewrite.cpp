#include "project/MoveRewrite.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <system_error>

#include "project/MovePlan.h"
#include "project/ProjectPaths.h"
#include "support/Ascii.h"
#include "weblib/ElementTree.h"
#include "weblib/FileConnection.h"
#include "weblib/LinkForms.h"
#include "weblib/LinkText.h"
#include "weblib/ParsedLink.h"

namespace corvell {

namespace fs = std::filesystem;

namespace {

bool isUrlSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }
bool isAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isAsciiAlnum(char c) { return isAsciiLetter(c) || (c >= '0' && c <= '9'); }

// How a link names its target.
enum class Form { Relative, RootRelative, FileURL };

struct LinkParts {
    Form form = Form::Relative;
    std::string_view prefix;  // "file://", "file:" ... before the path of a file URL
    std::string_view path;    // as written, escapes and all
};

// Splits a link (character references already decoded) at its query or
// fragment. None for links no move can concern: other schemes, "//host"
// links, and links that are only a query or a fragment (the page itself).
std::optional<LinkParts> splitLink(std::string_view head) {
    if (head.starts_with("//")) return std::nullopt;
    const std::size_t colon = head.find(':');
    if (colon != std::string_view::npos && colon > 0 && isAsciiLetter(head[0])) {
        bool scheme = true;
        for (std::size_t i = 1; i < colon && scheme; ++i)
            scheme = isAsciiAlnum(head[i]) || head[i] == '+' || head[i] == '-' || head[i] == '.';
        if (scheme) {
            if (!namesEqual(head.substr(0, colon), "file")) return std::nullopt;
            std::size_t pathStart = colon + 1;
            if (head.substr(pathStart).starts_with("//")) {
                const std::size_t hostEnd = head.find('/', pathStart + 2);
                if (hostEnd == std::string_view::npos) return std::nullopt;
                const std::string_view host = head.substr(pathStart + 2, hostEnd - pathStart - 2);
                if (!host.empty() && !namesEqual(host, "localhost")) return std::nullopt;
                pathStart = hostEnd;
            }
            if (pathStart >= head.size() || head[pathStart] != '/') return std::nullopt;
            return LinkParts{Form::FileURL, head.substr(0, pathStart), head.substr(pathStart)};
        }
    }
    if (head.empty()) return std::nullopt;
    return LinkParts{head.front() == '/' ? Form::RootRelative : Form::Relative, {}, head};
}

// A link's part before its query or fragment with each "\\" read as "/",
// as the map reads a local link ("Old Stuff\\p.html" is "Old Stuff/p.html").
std::string withForwardSlashes(std::string_view head) {
    std::string out(head);
    for (char& c : out)
        if (c == '\\') c = '/';
    return out;
}

// The end of the part before the query or fragment.
std::size_t headEnd(std::string_view link) {
    const std::size_t end = link.find_first_of("?#");
    return end == std::string_view::npos ? link.size() : end;
}

// The same in an attribute value as written: a "#" right after "&" starts
// a numeric character reference, not a fragment.
std::size_t rawHeadEnd(std::string_view raw) {
    for (std::size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] == '?') return i;
        if (raw[i] == '#' && !(i > 0 && raw[i - 1] == '&')) return i;
    }
    return raw.size();
}

// A path with "." and ".." folded, without a final "/" (except the root).
// ".." at the root stays at the root, as a browser has it.
std::string resolvePath(const std::string& folder, std::string_view path) {
    std::string combined = path.starts_with('/') ? std::string(path) : folder + "/" + std::string(path);
    std::vector<std::string_view> kept;
    std::string_view rest = combined;
    while (!rest.empty()) {
        const std::size_t slash = rest.find('/');
        const std::string_view segment = rest.substr(0, slash);
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
        if (segment.empty() || segment == ".") continue;
        if (segment == "..") {
            if (!kept.empty()) kept.pop_back();
            continue;
        }
        kept.push_back(segment);
    }
    std::string out;
    for (std::string_view segment : kept) {
        out += '/';
        out += segment;
    }
    return out.empty() ? "/" : out;
}

// A link written to reach a folder: "sub/", ".", "..", "./".
bool endsAsFolder(std::string_view path) {
    return path.ends_with('/') || path == "." || path == ".." || path.ends_with("/.") || path.ends_with("/..");
}

std::string parentOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos || slash == 0) return "/";
    return path.substr(0, slash);
}

std::vector<std::string_view> segmentsOf(std::string_view path) {
    std::vector<std::string_view> out;
    std::size_t start = 0;
    for (;;) {
        const std::size_t slash = path.find('/', start);
        out.push_back(path.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start));
        if (slash == std::string_view::npos) return out;
        start = slash + 1;
    }
}

std::optional<std::string> percentDecoded(std::string_view text) {
    std::string out(text);
    if (!unescapeLinkPart(out)) return std::nullopt;
    return out;
}

struct Context {
    const MovePlan& plan;
    std::string folderBefore;  // relative links resolve here before the move
    std::string folderAfter;   // and here after it
    bool pageMoved = false;
    bool relativeAllowed = true;
    // Folder links name the folder, not the file serving it (<base href>).
    bool folderItself = false;
    std::vector<std::string>* movedTargets = nullptr;
};

// The place a root-relative path names: below the web root when there is
// one, else on the file system's root.
std::string fromWebRoot(const Context& ctx, std::string_view path) {
    const std::string& root = ctx.plan.webRoot();
    if (root.empty()) return resolvePath("/", path);
    return resolvePath(
        root,
        path.substr(path.find_first_not_of('/') == std::string_view::npos ? path.size() : path.find_first_not_of('/')));
}

// Where a link should lead after the move.
struct Destination {
    std::string path;
    bool folder = false;
    bool moved = false;
    std::string movedFile;  // the old place of the moved file it reached
};

// Whether a link that resolves to resolved (written as a folder link or
// not) reached a moved file or folder, and where it should lead now.
Destination destinationOf(const std::string& resolved, bool folderLink, const Context& ctx) {
    const MovePlan& plan = ctx.plan;
    if (!folderLink) {
        if (auto moved = plan.newPlaceOfFile(resolved)) return {*moved, false, true, resolved};
    }
    if (!plan.wasFolder(resolved)) return {resolved, false, false, {}};
    if (!ctx.folderItself) {
        const std::string index = plan.indexBefore(resolved);
        if (!index.empty()) {
            if (auto moved = plan.newPlaceOfFile(index)) {
                // The folder form holds where the file serves its new folder.
                const std::string folder = parentOf(*moved);
                if (folderIndexFile(folder) == *moved) return {folder, true, true, index};
                return {*moved, false, true, index};
            }
        }
    }
    if (auto moved = plan.newPlaceOfFolder(resolved)) return {*moved, true, true, {}};
    return {resolved, true, false, {}};
}

// Whether path, as written, reaches the destination from the folder it now
// resolves against.
bool stillReaches(const std::string& resolvedNow, const Destination& d) {
    if (resolvedNow == d.path) return true;
    if (d.folder) return false;
    std::error_code ec;
    return fs::is_directory(resolvedNow, ec) && folderIndexFile(resolvedNow) == d.path;
}

// The path to write for a destination, escaped as a link path; a link
// written with a final "/" keeps it.
std::string pathText(Form form, const Destination& d, bool slashForm, const Context& ctx) {
    std::string absolute = pathToLinkURL(d.path).substr(std::string_view("file://").size());
    if (slashForm && absolute != "/") absolute += '/';
    if (form == Form::RootRelative && !ctx.plan.webRoot().empty()) {
        // A root-relative link stays root-relative while its target is
        // below the root.
        const std::string& root = ctx.plan.webRoot();
        std::string rootText = pathToLinkURL(root).substr(std::string_view("file://").size());
        if (rootText == "/") return absolute;
        if (absolute == rootText) return "/";
        if (absolute.starts_with(rootText) && absolute[rootText.size()] == '/') return absolute.substr(rootText.size());
        form = Form::Relative;
    }
    if (form != Form::Relative) return absolute;
    const std::string base = pathToLinkURL(ctx.folderAfter == "/" ? "/x" : ctx.folderAfter + "/x");
    std::string target = "file://" + absolute;
    if (d.folder && !slashForm && absolute != "/") target += '/';
    std::optional<std::string> relative = makeRelativeLink(base, target);
    if (!relative) return "file://" + absolute;
    if (d.folder || slashForm) {
        if (!slashForm && relative->ends_with('/')) relative->pop_back();
        if (relative->empty()) return slashForm ? "./" : ".";
    }
    return *relative;
}

// Generated text put into the page's form: an "&" is written "&amp;" in an
// attribute when the page writes it so, or when it would read as a
// reference; extra characters are escaped where the context needs it.
std::string inPageForm(std::string_view generated, bool attribute, bool pageUsesAmp, std::string_view extra) {
    std::string out;
    for (char c : generated) {
        if (extra.find(c) != std::string_view::npos) {
            static constexpr char kHex[] = "0123456789ABCDEF";
            out += '%';
            out += kHex[static_cast<unsigned char>(c) >> 4];
            out += kHex[static_cast<unsigned char>(c) & 15];
        } else {
            out += c;
        }
    }
    if (!attribute || out.find('&') == std::string::npos) return out;
    if (!pageUsesAmp && decodeCharacterReferences(out) == out) return out;
    std::string amp;
    for (char c : out) {
        if (c == '&') amp += "&amp;";
        else amp += c;
    }
    return amp;
}

// The new path keeps the old one's trailing segments where they name the
// same thing, as the page wrote them (escapes, references, raw UTF-8).
std::string keepTrailingSegments(std::string_view oldRaw, std::string_view generated, bool attribute, bool pageUsesAmp,
                                 std::string_view extra) {
    const std::vector<std::string_view> olds = segmentsOf(oldRaw);
    const std::vector<std::string_view> news = segmentsOf(generated);
    std::size_t kept = 0;
    while (kept < olds.size() && kept < news.size()) {
        const std::string_view o = olds[olds.size() - 1 - kept];
        const std::string_view n = news[news.size() - 1 - kept];
        const auto od = percentDecoded(attribute ? decodeCharacterReferences(o) : std::string(o));
        const auto nd = percentDecoded(n);
        if (!od || !nd || *od != *nd || o == "." || o == "..") break;
        ++kept;
    }
    std::string out;
    for (std::size_t i = 0; i < news.size(); ++i) {
        if (i) out += '/';
        if (i >= news.size() - kept) out += olds[olds.size() - (news.size() - i)];
        else out += inPageForm(news[i], attribute, pageUsesAmp, extra);
    }
    return out;
}

// The new text of one link, or none when it stays as written. raw is the
// value as it stands in the page (with references when attribute is set).
std::optional<std::string> newLinkText(std::string_view raw, bool attribute, const Context& ctx,
                                       std::string_view extra = {}) {
    std::size_t lead = 0, trail = raw.size();
    while (lead < trail && isUrlSpace(raw[lead])) ++lead;
    while (trail > lead && isUrlSpace(raw[trail - 1])) --trail;
    const std::string_view rawBody = raw.substr(lead, trail - lead);
    if (rawBody.empty()) return std::nullopt;
    const std::string decoded =
        attribute && mayHoldCharacterReferences(rawBody) ? decodeCharacterReferences(rawBody) : std::string(rawBody);
    const std::size_t end = headEnd(decoded);
    const std::string head = withForwardSlashes(std::string_view(decoded).substr(0, end));
    const std::optional<LinkParts> parts = splitLink(head);
    if (!parts) return std::nullopt;
    if (parts->form != Form::FileURL && !ctx.relativeAllowed) return std::nullopt;
    const std::optional<std::string> path = percentDecoded(parts->path);
    if (!path) return std::nullopt;

    const bool folderLink = endsAsFolder(*path);
    const std::string resolved =
        parts->form == Form::RootRelative ? fromWebRoot(ctx, *path) : resolvePath(ctx.folderBefore, *path);
    const Destination d = destinationOf(resolved, folderLink, ctx);
    if (!d.moved && !ctx.pageMoved) return std::nullopt;
    if (parts->form != Form::Relative) {
        if (!d.moved) return std::nullopt;
    } else if (stillReaches(resolvePath(ctx.folderAfter, *path), d)) {
        return std::nullopt;
    }

    // "sub/" keeps its slash; "sub", "." and ".." stay without; a folder
    // link that now names the file it reached has none.
    const bool slashForm = path->ends_with('/') && (d.folder || !d.moved);
    Form form = parts->form;
    std::string generated = pathText(form, d, slashForm, ctx);
    std::string_view prefix = parts->prefix;
    if (form == Form::Relative && generated.starts_with("file://")) {
        // No relative form (nothing in common below "/"): an absolute link.
        generated.erase(0, std::string_view("file://").size());
        prefix = "file://";
    }

    // The value as written, split the same way; when references make the
    // two splits disagree, the value is written anew from its decoded form.
    const std::size_t rawEnd = attribute ? rawHeadEnd(rawBody) : end;
    const std::string_view rawHead = rawBody.substr(0, rawEnd);
    const std::string_view rawRest = rawBody.substr(rawEnd);
    const bool pageUsesAmp = attribute && rawBody.find("&amp;") != std::string_view::npos;
    const bool consistent =
        !attribute || (decodeCharacterReferences(rawHead) == std::string_view(decoded).substr(0, end) &&
                       decodeCharacterReferences(rawRest) == std::string_view(decoded).substr(end) &&
                       rawHead.size() >= parts->prefix.size() &&
                       decodeCharacterReferences(rawHead.substr(0, parts->prefix.size())) == parts->prefix);
    std::string out(raw.substr(0, lead));
    if (consistent) {
        const std::string_view rawPath = rawHead.substr(parts->prefix.size());
        out += prefix == parts->prefix ? rawHead.substr(0, parts->prefix.size()) : prefix;
        out += keepTrailingSegments(rawPath, generated, attribute, pageUsesAmp, extra);
        out += rawRest;
    } else {
        std::string whole(prefix);
        whole += generated;
        whole += std::string_view(decoded).substr(end);
        out += inPageForm(whole, attribute, true, extra);
    }
    out += raw.substr(trail);
    if (out == raw) return std::nullopt;
    if (ctx.movedTargets && !d.movedFile.empty()) ctx.movedTargets->push_back(d.movedFile);
    return out;
}

using SpanFinder = std::function<std::vector<TextSpan>(std::string_view)>;

// Rewrites every link that find finds in a text holding several (a srcset,
// a refresh, a style). An attribute whose references matter is worked on
// decoded and written back with "&" as "&amp;".
std::optional<std::string> rewriteSpans(std::string_view raw, bool attribute, const SpanFinder& find,
                                        const Context& ctx, std::string_view extra) {
    const bool decode = attribute && mayHoldCharacterReferences(raw) && decodeCharacterReferences(raw) != raw;
    const std::string text = decode ? decodeCharacterReferences(raw) : std::string(raw);
    const std::vector<TextSpan> spans = find(text);
    std::string out = text;
    bool changed = false;
    for (auto it = spans.rbegin(); it != spans.rend(); ++it) {
        const std::string_view link = std::string_view(text).substr(it->offset, it->length);
        if (auto replacement = newLinkText(link, attribute && !decode, ctx, extra)) {
            out.replace(it->offset, it->length, *replacement);
            changed = true;
        }
    }
    if (!changed) return std::nullopt;
    if (!decode) return out;
    // Quotes the page wrote as references stay references, so the
    // attribute keeps its own quoting.
    std::string encoded;
    for (char c : inPageForm(out, true, true, {})) {
        if (c == '"' && raw.find('"') == std::string_view::npos) encoded += "&quot;";
        else if (c == '\'' && raw.find('\'') == std::string_view::npos) encoded += "&#39;";
        else encoded += c;
    }
    return encoded;
}

std::vector<TextSpan> srcsetSpans(std::string_view text) { return findSrcsetLinks(text); }
std::vector<TextSpan> refreshSpans(std::string_view text) {
    std::vector<TextSpan> spans;
    if (auto span = findRefreshLink(text)) spans.push_back(*span);
    return spans;
}
std::vector<TextSpan> cssSpans(std::string_view text) { return findCssLinks(text); }

// Characters that would end a link early in these contexts.
constexpr std::string_view kCssExtra = "()'\"";
constexpr std::string_view kSrcsetExtra = ",";

struct PageEditor {
    Context& ctx;
    bool changed = false;

    void setValue(XMLElement& element, std::size_t index, std::string value) {
        element.setAttributeValue(index, std::move(value));
        changed = true;
    }

    void element(XMLElement& e) {
        if (e.is("BASE")) return;
        for (std::string_view name : rewritableLinkAttributes(e.name())) {
            const auto index = e.attributeIndex(name);
            if (!index) continue;
            const auto value = e.attributes()[*index].value();
            if (!value) continue;
            if (auto text = newLinkText(*value, true, ctx)) setValue(e, *index, std::move(*text));
        }
        if (e.is("IMG") || e.is("SOURCE")) spans(e, "SRCSET", srcsetSpans, kSrcsetExtra);
        if (e.is("META")) {
            const XMLAttribute* equiv = e.attribute("HTTP-EQUIV");
            if (equiv && equiv->value() && namesEqual(decodeCharacterReferences(*equiv->value()), "refresh"))
                spans(e, "CONTENT", refreshSpans, {});
        }
        spans(e, "STYLE", cssSpans, kCssExtra);
        if (e.is("STYLE")) {
            for (std::size_t i = 0; i < e.childCount(); ++i) {
                XMLTextNode* text = e.child(i)->asText();
                if (!text || !text->isVerbatim()) continue;
                if (auto css = rewriteSpans(text->text(), false, cssSpans, ctx, kCssExtra)) {
                    text->setText(std::move(*css));
                    changed = true;
                }
            }
        }
    }

    void spans(XMLElement& e, std::string_view attribute, const SpanFinder& find, std::string_view extra) {
        const auto index = e.attributeIndex(attribute);
        if (!index) return;
        const auto value = e.attributes()[*index].value();
        if (!value) return;
        if (auto text = rewriteSpans(*value, true, find, ctx, extra)) setValue(e, *index, std::move(*text));
    }
};

std::vector<XMLElement*> elementsOf(ElementTree& tree) {
    struct Collect : XMLVisitor {
        std::vector<XMLElement*> all;
        Action enterElement(XMLElement& e) override {
            all.push_back(&e);
            return Action::Continue;
        }
    } collect;
    tree.walk(collect);
    return collect.all;
}

// The folder a <base href> makes relative links resolve against.
std::string baseFolder(const std::string& pageFolder, std::string_view href) {
    const std::size_t end = headEnd(href);
    const auto path = percentDecoded(href.substr(0, end));
    if (!path || path->empty()) return pageFolder;
    const std::string resolved = resolvePath(pageFolder, *path);
    return endsAsFolder(*path) ? resolved : parentOf(resolved);
}

std::string trimmed(std::string_view text) {
    while (!text.empty() && isUrlSpace(text.front())) text.remove_prefix(1);
    while (!text.empty() && isUrlSpace(text.back())) text.remove_suffix(1);
    return std::string(text);
}

// Sets up the context's folders from the page's first <base href>; rewrites
// a relative base that must follow the move.
void applyBase(std::vector<XMLElement*>& elements, Context& ctx, PageEditor& editor) {
    for (XMLElement* e : elements) {
        if (!e->is("BASE")) continue;
        const auto index = e->attributeIndex("HREF");
        if (!index || !e->attributes()[*index].value()) continue;
        const std::string_view raw = *e->attributes()[*index].value();
        const std::string href = trimmed(decodeCharacterReferences(raw));
        // A base that is only a query or a fragment leaves the page's folder.
        if (headEnd(href) == 0) return;
        const auto parts = splitLink(std::string_view(href).substr(0, headEnd(href)));
        if (parts && parts->form == Form::RootRelative && !ctx.plan.webRoot().empty()) {
            // A base on the site's root stays where it is when the page moves.
            const auto path = percentDecoded(parts->path);
            if (!path) return;
            const std::string resolved = fromWebRoot(ctx, *path);
            ctx.folderBefore = ctx.folderAfter = endsAsFolder(*path) ? resolved : parentOf(resolved);
            return;
        }
        if (!parts || parts->form != Form::Relative) {
            // An absolute base: relative links do not depend on the page's place.
            ctx.relativeAllowed = false;
            return;
        }
        Context baseCtx = ctx;
        baseCtx.folderItself = true;
        baseCtx.movedTargets = nullptr;
        std::string after = href;
        if (auto text = newLinkText(raw, true, baseCtx)) {
            editor.setValue(*e, *index, *text);
            after = trimmed(decodeCharacterReferences(*text));
        }
        ctx.folderBefore = baseFolder(ctx.folderBefore, href);
        ctx.folderAfter = baseFolder(ctx.folderAfter, after);
        return;
    }
}

}  // namespace

std::vector<std::string_view> rewritableLinkAttributes(std::string_view element) {
    struct Extra {
        std::string_view element;
        std::string_view attribute;
    };
    // Beyond the link-attribute table: what the scanner also maps as links.
    static constexpr Extra kExtras[] = {
        {"A", "BULLETIN-IMAGE"}, {"ILAYER", "SRC"},     {"LAYER", "SRC"},        {"SCRIPT", "SRC"},
        {"TABLE", "BACKGROUND"}, {"TD", "BACKGROUND"},  {"TH", "BACKGROUND"},    {"TR", "BACKGROUND"},
        {"SOURCE", "SRC"},       {"VIDEO", "SRC"},      {"VIDEO", "POSTER"},     {"AUDIO", "SRC"},
        {"TRACK", "SRC"},        {"OBJECT", "DATA"},    {"INPUT", "FORMACTION"}, {"BUTTON", "FORMACTION"},
        {"USE", "HREF"},         {"USE", "XLINK:HREF"}, {"IMAGE", "HREF"},       {"IMAGE", "XLINK:HREF"},
        {"A", "XLINK:HREF"},
    };
    const auto table = linkAttributesFor(element);
    std::vector<std::string_view> names(table.begin(), table.end());
    for (const Extra& e : kExtras)
        if (namesEqual(e.element, element)) names.push_back(e.attribute);
    return names;
}

bool isStyleSheetFile(std::string_view path) { return ascii::endsWithNoCase(path, ".css"); }

MoveRewriteResult rewriteLinksForMove(std::string_view content, bool styleSheet, const std::string& now,
                                      const std::string& before, const MovePlan& plan) {
    MoveRewriteResult result;
    Context ctx{plan, parentOf(before), parentOf(now)};
    ctx.pageMoved = now != before;
    ctx.movedTargets = &result.movedTargets;

    if (styleSheet) {
        if (auto css = rewriteSpans(content, false, cssSpans, ctx, kCssExtra)) {
            result.changed = true;
            result.bytes = std::move(*css);
        }
        return result;
    }

    ElementTree tree;
    tree.parse(std::string(content));
    std::vector<XMLElement*> elements = elementsOf(tree);
    PageEditor editor{ctx};
    applyBase(elements, ctx, editor);
    for (XMLElement* e : elements) editor.element(*e);
    if (editor.changed) {
        result.changed = true;
        result.bytes = tree.toString();
    }
    return result;
}

}  // namespace corvell
