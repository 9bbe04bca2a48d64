/*
 * Reads, changes and adds hyperlinks in zip-based Office documents without an Office program. Each
 * operation of the backend builds its own OpenPackage: load unpacks the file in memory, parses the
 * parts it needs into element trees and gathers the links as LinkSite records in document order.
 * Edits then change those trees and mark their parts as dirty, and save turns the dirty parts back
 * into text, rebuilds the zip and replaces the file in one step. Nothing is kept between
 * operations, so links are matched between a read and a later write by their position alone. The
 * records hold bare pointers into the trees and are usable only while their OpenPackage lives.
 */
#include "office/PackageBackend.h"

#include <zip.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string_view>

#include "office/HyperlinkField.h"
#include "support/AtomicFile.h"
#include "support/Utf8.h"
#include "weblib/ElementTree.h"

namespace corvell {
namespace {

// The three OpenDocument endings share one value because their links are all read from
// content.xml; addToOdf looks at the path again where they differ.
enum class Format { None, Docx, Pptx, Xlsx, Odf };

Format formatOf(std::string_view path) {
    if (path.ends_with(".docx")) return Format::Docx;
    if (path.ends_with(".pptx")) return Format::Pptx;
    if (path.ends_with(".xlsx")) return Format::Xlsx;
    if (path.ends_with(".odt") || path.ends_with(".odp") || path.ends_with(".ods")) return Format::Odf;
    return Format::None;
}

// Always returns false, so that a caller can set the message and give up in one return statement.
// A null error just drops the message.
bool fail(std::string* error, std::string text) {
    if (error) *error = std::move(text);
    return false;
}

// ---- the zip package, edited in memory ----

// A malloc'd copy for libzip, which frees it.
void* copyForZip(const std::string& bytes) {
    // One byte more than needed: malloc(0) may return null, which the callers would take for a
    // failed allocation.
    auto* data = static_cast<char*>(std::malloc(bytes.size() + 1));
    if (data) bytes.copy(data, bytes.size());
    return data;
}

// Owns a libzip archive that lives in a memory buffer. The order of use is load once, then read
// and put as often as needed, then build once; after a successful build the archive is closed and
// read and put have nothing to work on.
class ZipPackage {
public:
    ZipPackage() = default;
    ~ZipPackage() {
        // Discarding drops unsaved changes and the archive's own reference to the source; the next
        // line releases the reference that load kept. When opening failed there is no archive, and
        // that one release frees the source.
        if (m_zip) zip_discard(m_zip);
        if (m_source) zip_source_free(m_source);
    }
    // Both handles are raw, so a copy would release them a second time.
    ZipPackage(const ZipPackage&) = delete;
    ZipPackage& operator=(const ZipPackage&) = delete;

    bool load(const std::string& path, std::string* error) {
        if (!readWholeFile(path, m_bytes)) return fail(error, "The file could not be read: " + path);
        if (m_bytes.empty()) return fail(error, "Not a zip package (the file is empty): " + path);
        zip_error_t ze;
        zip_error_init(&ze);
        // The source owns a copy: writing may hand parts of it to the new
        // archive and free it later.
        void* data = copyForZip(m_bytes);
        // The 1 hands data over to the source, which frees it. When no source comes about the
        // buffer is still ours, hence the free on the next line.
        m_source = data ? zip_source_buffer_create(data, m_bytes.size(), 1, &ze) : nullptr;
        if (!m_source) std::free(data);
        // On failure the source stays ours and the destructor releases it; on success the archive
        // owns it, which is why a further hold is taken below.
        if (m_source) m_zip = zip_open_from_source(m_source, 0, &ze);
        if (!m_zip) {
            const std::string why = zip_error_strerror(&ze);
            zip_error_fini(&ze);
            return fail(error, "Not a readable zip package (" + why + "): " + path);
        }
        zip_error_fini(&ze);
        // The archive takes the source over when it closes; keep our hold.
        zip_source_keep(m_source);
        return true;
    }

    // Gives a part whole or not at all: one that is missing, too large, unreadable or shorter than
    // its stated size is reported as nullopt.
    std::optional<std::string> read(const std::string& name) const {
        zip_stat_t st;
        zip_stat_init(&st);
        // The stated size is needed both for the limit below and for the buffer. For a package of
        // 100,000 bytes the limit is 64 * 100,000 + 1,048,576 = 7,448,576 bytes, and a part stated
        // to be larger counts as missing.
        if (zip_stat(m_zip, name.c_str(), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE)) return std::nullopt;
        // A part larger than the whole package is not believed.
        if (st.size > 64 * m_bytes.size() + (1u << 20)) return std::nullopt;
        zip_file_t* f = zip_fopen(m_zip, name.c_str(), 0);
        if (!f) return std::nullopt;
        std::string out(static_cast<std::size_t>(st.size), '\0');
        const zip_int64_t n = zip_fread(f, out.data(), out.size());
        zip_fclose(f);
        if (n < 0 || static_cast<zip_uint64_t>(n) != st.size) return std::nullopt;
        return out;
    }

    // Replaces a part (or adds it); the others stay as they are.
    bool put(const std::string& name, const std::string& bytes) {
        // The data changes hands step by step: until a source exists it is freed here, until the
        // archive accepts the source the source is freed here, and after that the archive owns
        // both.
        void* data = copyForZip(bytes);
        zip_source_t* s = data ? zip_source_buffer(m_zip, data, bytes.size(), 1) : nullptr;
        if (!s) {
            std::free(data);
            return false;
        }
        // An existing part has to be replaced by its index, because zip_file_add without the
        // overwrite flag refuses a name that is already there.
        const zip_int64_t index = zip_name_locate(m_zip, name.c_str(), 0);
        zip_int64_t at = index;
        if (index >= 0) {
            if (zip_file_replace(m_zip, static_cast<zip_uint64_t>(index), s, 0) != 0) {
                zip_source_free(s);
                return false;
            }
        } else {
            at = zip_file_add(m_zip, name.c_str(), s, ZIP_FL_ENC_UTF_8);
            if (at < 0) {
                zip_source_free(s);
                return false;
            }
        }
        zip_set_file_compression(m_zip, static_cast<zip_uint64_t>(at), ZIP_CM_DEFLATE, 0);
        return true;
    }

    // The package with its changes, as bytes.
    bool build(std::string& out, std::string* error) {
        // Closing writes the new archive into the buffer source, not to disk. When it fails the
        // archive stays open, so m_zip keeps it for its error text and for the destructor.
        if (zip_close(m_zip) != 0) {
            const std::string why = zip_strerror(m_zip);
            return fail(error, "The package could not be written: " + why);
        }
        // zip_close has freed the archive, so the destructor must not discard it again.
        m_zip = nullptr;
        zip_stat_t st;
        zip_stat_init(&st);
        // The source is still there after the close only because load took a hold of its own.
        if (zip_source_stat(m_source, &st) != 0 || zip_source_open(m_source) != 0)
            return fail(error, "The package could not be written");
        out.assign(static_cast<std::size_t>(st.size), '\0');
        const zip_int64_t n = zip_source_read(m_source, out.data(), out.size());
        zip_source_close(m_source);
        if (n < 0 || static_cast<zip_uint64_t>(n) != st.size) return fail(error, "The package could not be written");
        return true;
    }

private:
    // After load only the size matters, as the measure for the limit in read; libzip works on its
    // own copy.
    std::string m_bytes;
    zip_source_t* m_source = nullptr;
    zip_t* m_zip = nullptr;
};

// ---- XML as the element tree holds it ----

std::string_view localName(std::string_view name) {
    // Namespaces are not resolved. Comparing what follows the colon makes "w:body" and "x:body"
    // both match "body", so documents with unusual prefixes are still understood.
    const std::size_t colon = name.find(':');
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

std::string_view prefixOf(std::string_view name) {
    const std::size_t colon = name.find(':');
    return colon == std::string_view::npos ? std::string_view() : name.substr(0, colon);
}

// An attribute value as the XML says it (references decoded). With origin,
// also where each byte of the result came from in v (the start of its
// reference), and v's size after the last.
std::string xmlDecode(std::string_view v, std::vector<std::size_t>* origin = nullptr) {
    std::string out;
    out.reserve(v.size());
    // Fills the entries of all bytes added since the last call with the same origin, so that a
    // reference which decodes to several UTF-8 bytes points each of them at its ampersand.
    const auto note = [&](std::size_t from) {
        if (origin) origin->resize(out.size(), from);
    };
    if (origin) origin->clear();
    // The note in the loop's increment also runs after each continue. For "a&amp;b" the result is
    // "a&b" with the origins 0, 1, 6 and, from the end of the function, 7.
    for (std::size_t i = 0; i < v.size(); note(i), ++i) {
        if (v[i] != '&') {
            out += v[i];
            continue;
        }
        const std::size_t end = v.find(';', i);
        // Up to 11 characters may stand between the ampersand and the semicolon. Beyond that, or
        // without a semicolon, the ampersand is kept as plain text and reading goes on right after
        // it.
        if (end == std::string_view::npos || end - i > 12) {
            out += v[i];
            continue;
        }
        const std::string_view ref = v.substr(i + 1, end - i - 1);
        if (ref == "amp") out += '&';
        else if (ref == "lt") out += '<';
        else if (ref == "gt") out += '>';
        else if (ref == "quot") out += '"';
        else if (ref == "apos") out += '\'';
        else if (ref.size() > 1 && ref[0] == '#') {
            const bool hex = ref[1] == 'x' || ref[1] == 'X';
            const std::string digits(ref.substr(hex ? 2 : 1));
            char* stop = nullptr;
            const unsigned long c = std::strtoul(digits.c_str(), &stop, hex ? 16 : 10);
            // A reference without digits, or with something other than digits in it, is kept as
            // written.
            if (digits.empty() || *stop != '\0') {
                out += v[i];
                continue;
            }
            // strtoul's range is wider than a code point's: clamp before
            // narrowing, so a huge number cannot wrap to a real character.
            appendUtf8(out, c > 0x10FFFF ? kReplacementCharacter : static_cast<char32_t>(c));
        } else {
            // An unknown reference is kept as written too: "&foo;" stays "&foo;".
            out += v[i];
            continue;
        }
        // Noted before i jumps to the semicolon, while i still is the start of the reference; the
        // loop's own note then finds nothing left to fill.
        note(i);
        i = end;
    }
    // The extra entry gives a range that ends at the end of the text an origin as well;
    // editInstruction looks up origin[edit.end] without a special case.
    if (origin) origin->push_back(v.size());
    return out;
}

// Text as an attribute value or element text: no quote of either kind is
// left, so any quoting reads it back the same.
std::string xmlEncode(std::string_view v) {
    std::string out;
    out.reserve(v.size() + 8);
    for (char c : v) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&apos;"; break;
            default: out += c;
        }
    }
    return out;
}

// The attribute whose name (with its prefix, when one is given) matches.
const XMLAttribute* attr(const XMLElement& e, std::string_view local, std::string_view prefix = {}) {
    // Without a prefix the first attribute with this local name wins, whatever its own prefix;
    // with one, the prefix must match exactly as it is spelled.
    for (const XMLAttribute& a : e.attributes()) {
        const std::string_view n = a.name();
        if (localName(n) != local) continue;
        if (!prefix.empty() && prefixOf(n) != prefix) continue;
        return &a;
    }
    return nullptr;
}

// A missing attribute, one without a value and an empty one all give an empty string. Where the
// difference matters, attr is asked directly, as loadOdf does.
std::string attrText(const XMLElement& e, std::string_view local, std::string_view prefix = {}) {
    const XMLAttribute* a = attr(e, local, prefix);
    return a && a->value() ? xmlDecode(*a->value()) : std::string();
}

// The relationship id of an Office Open XML element: the one prefixed
// attribute named "id" (r:id).
const XMLAttribute* relationshipId(const XMLElement& e) {
    // A slide's list entry carries both a plain id, which is a number, and a prefixed one, which
    // names the relationship, so unprefixed attributes must be passed over. The prefix itself is
    // not compared, since a document may choose another than "r".
    for (const XMLAttribute& a : e.attributes())
        if (localName(a.name()) == "id" && !prefixOf(a.name()).empty()) return &a;
    return nullptr;
}

// Takes plain text and encodes it here; text that is encoded already would be encoded twice.
void setAttr(XMLElement& e, std::string_view name, const std::string& text) { e.setAttribute(name, xmlEncode(text)); }

// Every element below root in document order.
template <typename Visit>
void forEachElement(XMLElement& root, Visit&& visit) {
    // An explicit stack of elements with the index of their next child, so that deep nesting does
    // not use up the call stack. An element is visited before its children, and root itself is not
    // visited.
    std::vector<std::pair<XMLElement*, std::size_t>> stack{{&root, 0}};
    while (!stack.empty()) {
        // These refer into the vector, and emplace_back below may move its storage. That is why
        // next is advanced before the push and neither is used after it.
        auto& [element, next] = stack.back();
        if (next >= element->childCount()) {
            stack.pop_back();
            continue;
        }
        XMLNode* child = element->child(next++);
        if (XMLElement* e = child->asElement()) {
            visit(*e);
            stack.emplace_back(e, 0);
        }
    }
}

// Compares the whole name with its prefix, unlike firstElement, and gives null when nothing
// matches. The walk cannot be stopped, so the test of found is what keeps the first match.
XMLElement* firstNamed(XMLElement& root, std::string_view name) {
    XMLElement* found = nullptr;
    forEachElement(root, [&](XMLElement& e) {
        if (!found && e.name() == name) found = &e;
    });
    return found;
}

XMLElement* firstElement(XMLElement& root, std::string_view local) {
    XMLElement* found = nullptr;
    forEachElement(root, [&](XMLElement& e) {
        if (!found && localName(e.name()) == local) found = &e;
    });
    return found;
}

// ---- package part names ----

std::string folderOf(std::string_view part) {
    // Keeps the slash, so that a name can be appended directly: "word/document.xml" gives "word/",
    // and a name without a folder gives an empty string.
    const std::size_t slash = part.rfind('/');
    return slash == std::string_view::npos ? std::string() : std::string(part.substr(0, slash + 1));
}

// For example "word/document.xml" gives "word/_rels/document.xml.rels". An empty part name gives
// "_rels/.rels", the relationships of the package itself, which mainPart relies on.
std::string relsPartFor(std::string_view part) {
    const std::size_t slash = part.rfind('/');
    const std::string_view name = slash == std::string_view::npos ? part : part.substr(slash + 1);
    return folderOf(part) + "_rels/" + std::string(name) + ".rels";
}

// A relationship's internal target as a part name.
std::string resolvePart(std::string_view fromFolder, std::string_view target) {
    // A target with a leading slash counts from the package root, any other from fromFolder:
    // "ppt/" with "slides/slide1.xml" gives "ppt/slides/slide1.xml", and "xl/worksheets/" with
    // "../a.xml" gives "xl/a.xml". A ".." above the root is dropped.
    std::string path = !target.empty() && target.front() == '/' ? std::string(target.substr(1))
                                                                : std::string(fromFolder) + std::string(target);
    std::vector<std::string> segments;
    std::size_t from = 0;
    // When no slash is left, min gives path.size(), and from then becomes one more than that,
    // which ends the loop.
    while (from <= path.size()) {
        const std::size_t slash = std::min(path.find('/', from), path.size());
        const std::string seg = path.substr(from, slash - from);
        if (seg == "..") {
            if (!segments.empty()) segments.pop_back();
        } else if (!seg.empty() && seg != ".") {
            segments.push_back(seg);
        }
        from = slash + 1;
    }
    std::string out;
    for (const std::string& s : segments) out += (out.empty() ? "" : "/") + s;
    return out;
}

// ---- one open package with its links ----

struct Relationships {
    std::string part;  // the .rels part
    // Belongs to the package's m_parts, as do the elements in byId.
    ElementTree* tree = nullptr;
    // Keyed by the decoded Id. When two relationships carry the same Id the later one is kept.
    std::map<std::string, XMLElement*> byId;
};

// A Word HYPERLINK field. Its instruction is the w:instr attribute of a
// w:fldSimple, or the texts of the w:instrText runs between the field's
// begin and separate marks, in order; the target is written there, not in
// a relationship.
struct FieldSite {
    XMLElement* simple = nullptr;               // the w:fldSimple
    // Pointers into the part's tree, in document order; empty for a w:fldSimple.
    std::vector<XMLTextNode*> texts;            // the instruction runs' texts
    std::optional<std::string> targetFragment;  // a "#..." in the target itself
};

// One link and where its address is stored: in the instruction when field is set, in a
// relationship when rels is set, and otherwise in the element's own xlink:href. setAddress chooses
// its way by this.
struct LinkSite {
    std::string part;  // the part whose element holds the link
    XMLElement* element = nullptr;
    Relationships* rels = nullptr;  // Office Open XML
    // Empty when the element names no relationship, as with a Word link that has only an anchor.
    std::string relId;
    bool fragmentInTarget = false;  // the target itself carries "#sub-address"
    std::optional<FieldSite> field;
    OfficeHyperlink link;
};

// Gives the index rather than the attribute, because setAttributeValue wants one.
std::optional<std::size_t> instrAttribute(const XMLElement& e) {
    for (std::size_t i = 0; i < e.attributes().size(); ++i)
        if (localName(e.attributes()[i].name()) == "instr") return i;
    return std::nullopt;
}

// The field's instruction as the document means it.
std::string fieldInstruction(const FieldSite& field) {
    // The tree holds attribute values undecoded, so this branch decodes; the runs below are joined
    // just as text() gives them.
    if (field.simple) {
        const std::optional<std::size_t> at = instrAttribute(*field.simple);
        const std::optional<std::string_view> raw = at ? field.simple->attributes()[*at].value() : std::nullopt;
        return raw ? xmlDecode(*raw) : std::string();
    }
    std::string out;
    for (const XMLTextNode* t : field.texts) out += t->text();
    return out;
}

// Applies an edit of the instruction text where the instruction is stored.
// Over several runs the new text goes into the first run the edited range
// touches, and the range's rest is taken out of the runs after it, so the
// runs together read as the edited instruction.
bool editInstruction(ElementTree& tree, FieldSite& field, const InstructionEdit& edit) {
    if (field.simple) {
        const std::optional<std::size_t> at = instrAttribute(*field.simple);
        const std::optional<std::string_view> raw = at ? field.simple->attributes()[*at].value() : std::nullopt;
        if (!raw) return false;
        // The edit counts bytes of the decoded instruction, but the attribute is stored encoded,
        // so origin translates. In HYPERLINK &quot;a&quot; the target is byte 11 to 12 of the
        // decoded text and byte 16 to 17 of the stored one; what lies around it is copied exactly
        // as it was written.
        std::vector<std::size_t> origin;
        const std::string meant = xmlDecode(*raw, &origin);
        // origin has one entry more than meant has bytes, so offsets up to and including
        // meant.size() may be looked up below.
        if (edit.end > meant.size() || edit.begin > edit.end) return false;
        std::string value(raw->substr(0, origin[edit.begin]));
        value += xmlEncode(edit.text);
        value += raw->substr(origin[edit.end]);
        field.simple->setAttributeValue(*at, std::move(value));
        return true;
    }
    // Suppose the runs hold HYPERLINK "a (12 bytes) and b" (2 bytes), and the target ab, bytes 11
    // to 13, is replaced. The first run loses its byte 11 and gets the whole new text; the second
    // has start 12, so from is 12 and to is 13, and it loses its byte 0.
    std::size_t start = 0;
    bool placed = false;
    for (XMLTextNode* t : field.texts) {
        // Measured before the run is edited, because the edit's offsets count in the old text
        // throughout.
        const std::size_t size = t->text().size();
        const std::size_t end = start + size;
        const std::size_t from = std::max(edit.begin, start);
        const std::size_t to = std::min(edit.end, end);
        // The run the range starts in; an empty range at the end of a run
        // stays in it.
        const bool startsHere =
            edit.begin >= start && (edit.begin < end || (edit.begin == end && edit.end == edit.begin));
        if (!placed && startsHere) {
            tree.replaceInText(*t, edit.begin - start, to - edit.begin, edit.text);
            placed = true;
        } else if (placed && from < to) {
            tree.replaceInText(*t, from - start, to - from, "");
        }
        start = end;
    }
    // False when the range starts behind the last run or there are no runs; nothing has been
    // changed then.
    return placed;
}

// A colon before the first slash is taken as the end of a scheme or drive: "mailto:x" and "C:/x"
// are not relative, "a/b:c" is. Empty addresses, pure fragments and rooted paths are not relative
// either.
bool isRelative(std::string_view address) {
    if (address.empty() || address.front() == '/' || address.front() == '#') return false;
    const std::size_t colon = address.find(':');
    const std::size_t slash = address.find('/');
    return colon == std::string_view::npos || (slash != std::string_view::npos && slash < colon);
}

// A document opened for one operation: load once, change links through setAddress or the trees
// directly, then save once. Trees and relationships are created on first use and kept until the
// end, so the pointers held in the sites stay good. When an edit fails the object should be
// dropped without saving, since earlier edits are already in its trees.
class OpenPackage {
public:
    explicit OpenPackage(Format format) : m_format(format) {}

    bool load(const std::string& path, std::string* error) {
        if (!m_zip.load(path, error)) return false;
        switch (m_format) {
            case Format::Docx: return loadDocx(error);
            case Format::Pptx: return loadPptx(error);
            case Format::Xlsx: return loadXlsx(error);
            case Format::Odf: return loadOdf(error);
            case Format::None: break;
        }
        return fail(error, "Not an Office package: " + path);
    }

    std::vector<LinkSite>& sites() { return m_sites; }

    // Expects an address without a fragment. The link's sub-address is put back wherever the
    // document kept it, so pointing a link elsewhere does not lose the place within the target.
    bool setAddress(LinkSite& site, const std::string& address) {
        if (site.field) return setFieldAddress(site, address);
        if (m_format == Format::Odf) {
            // The stored form counts from inside the package, which is one level deeper than the
            // document's folder: "a/b.html" is written as "../a/b.html". loadOdf takes the same
            // step off again.
            std::string href = isRelative(address) ? "../" + address : address;
            if (!site.link.subAddress.empty()) href += "#" + site.link.subAddress;
            setAttr(*site.element, "xlink:href", href);
            m_dirty.insert(site.part);
            site.link.address = address;
            return true;
        }
        // Only a fragment that was cut from the target goes back into it. A Word anchor or a
        // sheet's location is an attribute of the link element, which is left alone here.
        std::string target = address;
        if (site.fragmentInTarget && !site.link.subAddress.empty()) target += "#" + site.link.subAddress;
        XMLElement* rel = site.relId.empty() ? nullptr : site.rels->byId[site.relId];
        // A relationship shared with another link gets a copy of its own.
        if (rel && sharedRelationship(site)) rel = nullptr;
        if (!rel) {
            if (!site.rels) return false;
            rel = addRelationship(*site.rels, target);
            if (!rel) return false;
            // The site now has an id of its own and no longer counts as a user of the old one. So
            // when two links share a relationship and both are changed, the first gets a copy, and
            // the second is then its only user and is edited in place.
            site.relId = attrText(*rel, "Id");
            setRelationshipId(site);
        } else {
            setAttr(*rel, "Target", target);
            // Without this mode the target would be taken for a part inside the package.
            setAttr(*rel, "TargetMode", "External");
        }
        m_dirty.insert(site.rels->part);
        site.link.address = address;
        return true;
    }

    // Parses a part on first request and hands out the same tree from then on, so edits made
    // through one pointer are seen by all later callers and by save. Null when the package has no
    // such part.
    ElementTree* part(const std::string& name) {
        auto it = m_parts.find(name);
        if (it != m_parts.end()) return it->second.get();
        const std::optional<std::string> bytes = m_zip.read(name);
        if (!bytes) return nullptr;
        auto tree = std::make_unique<ElementTree>();
        tree->parse(*bytes);
        return m_parts.emplace(name, std::move(tree)).first->second.get();
    }
    // For callers that edit a tree directly; save leaves out a part that is not marked.
    void touched(const std::string& name) { m_dirty.insert(name); }
    // Does not return null: a part without relationships gets an empty set, which addRelationship
    // can fill. An empty partName asks for the relationships of the package itself.
    Relationships* relationshipsOf(const std::string& partName) {
        const std::string name = relsPartFor(partName);
        auto it = m_rels.find(name);
        if (it != m_rels.end()) return it->second.get();
        ElementTree* tree = part(name);
        if (!tree) {
            // A part without relationships yet: they start empty.
            const std::string empty =
                "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<Relationships "
                "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"></Relationships>";
            // The fresh part exists in memory only and is not marked here, so merely reading a
            // document does not add it to the package.
            auto fresh = std::make_unique<ElementTree>();
            fresh->parse(empty);
            tree = m_parts.emplace(name, std::move(fresh)).first->second.get();
        }
        auto rels = std::make_unique<Relationships>();
        rels->part = name;
        rels->tree = tree;
        forEachElement(tree->root(), [&](XMLElement& e) {
            if (localName(e.name()) == "Relationship") rels->byId[attrText(e, "Id")] = &e;
        });
        return m_rels.emplace(name, std::move(rels)).first->second.get();
    }
    // Adds an external hyperlink relationship and marks the .rels part. Null when that part has no
    // Relationships element to hold it.
    XMLElement* addRelationship(Relationships& rels, const std::string& target) {
        XMLElement* root = firstElement(rels.tree->root(), "Relationships");
        if (!root) return nullptr;
        std::string id;
        // The first round runs because id is empty and tries "rIdCorvell1"; while the id is taken,
        // the number goes up.
        for (int n = 1; id.empty() || rels.byId.contains(id); ++n) id = "rIdCorvell" + std::to_string(n);
        auto e = std::make_unique<XMLElement>("Relationship");
        e->appendAttribute("Id", xmlEncode(id));
        e->appendAttribute("Type", "http://schemas.openxmlformats.org/officeDocument/2006/relationships/hyperlink");
        e->appendAttribute("Target", xmlEncode(target));
        e->appendAttribute("TargetMode", "External");
        // The tree owns the element from here on, so the pointer is taken from the appended node.
        XMLElement* added = root->appendChild(std::move(e)).asElement();
        // Registering the id lets the next call find it taken, and lets setAddress find the
        // element by it.
        rels.byId[id] = added;
        m_dirty.insert(rels.part);
        return added;
    }

    // The main part of an Office Open XML package (from _rels/.rels).
    std::string mainPart() {
        // The main part is looked up because its name is not fixed. Testing only the end of the
        // type accepts both the transitional and the strict form of the standard, whose addresses
        // differ before it. An empty result means there is none, which the callers report as an
        // error.
        Relationships* root = relationshipsOf("");
        for (const auto& [id, e] : root->byId)
            if (attrText(*e, "Type").ends_with("/officeDocument")) return resolvePart("", attrText(*e, "Target"));
        return {};
    }

    bool save(const std::string& path, std::string* error) {
        if (m_dirty.empty()) return true;  // nothing changed: the file stays as it is
        // Only changed parts are written out from their trees; the rest of the package is not run
        // through the parser and writer.
        for (const std::string& name : m_dirty) {
            ElementTree* tree = part(name);
            if (!tree || !m_zip.put(name, tree->toString()))
                return fail(error,
                            std::string("The part ").append(name).append(" could not be written into ").append(path));
        }
        // Up to here all work is in memory, so a failure before the atomic write leaves the file
        // on disk untouched.
        std::string bytes;
        if (!m_zip.build(bytes, error)) return false;
        std::string why;
        if (!writeFileAtomically(path, bytes, &why)) return fail(error, "The file could not be written: " + why);
        return true;
    }

private:
    bool setFieldAddress(LinkSite& site, const std::string& address) {
        FieldSite& field = *site.field;
        ElementTree* tree = part(site.part);
        // Parsed anew from the tree instead of remembered from loading, so that the edit's offsets
        // fit the instruction as it stands now.
        const std::optional<HyperlinkField> parsed = parseHyperlinkField(fieldInstruction(field));
        if (!tree || !parsed) return false;
        std::string target = address;
        // Uses targetFragment and not link.subAddress, because the latter may come from the
        // field's separate location, which does not belong in the target.
        if (field.targetFragment) target += "#" + *field.targetFragment;
        if (!editInstruction(*tree, field, retargetEdit(*parsed, target))) return false;
        m_dirty.insert(site.part);
        site.link.address = address;
        return true;
    }

    // Counts the site itself, hence more than one. Both rels and relId are compared, since ids are
    // unique only within one .rels part: "rId1" of two slides are different relationships.
    bool sharedRelationship(const LinkSite& site) const {
        int uses = 0;
        for (const LinkSite& s : m_sites)
            if (s.rels == site.rels && s.relId == site.relId) ++uses;
        return uses > 1;
    }
    void setRelationshipId(LinkSite& site) {
        // An existing attribute keeps its name, whatever prefix the document uses for it.
        const XMLAttribute* a = relationshipId(*site.element);
        const std::string name = a ? std::string(a->name()) : std::string("r:id");
        setAttr(*site.element, name, site.relId);
        m_dirty.insert(site.part);
    }

    // An Office Open XML link element: its relationship gives the address.
    void addOoxmlSite(const std::string& partName, XMLElement& e, Relationships* rels, std::string subAddress,
                      bool onlyExternal) {
        // With onlyExternal, elements that have no relationship or an internal one are left out.
        // Without it, an element lacking a relationship still becomes a site with an empty
        // address, which is how a jump within the document is listed.
        LinkSite site;
        site.part = partName;
        site.element = &e;
        site.rels = rels;
        if (const XMLAttribute* id = relationshipId(e); id && id->value()) site.relId = xmlDecode(*id->value());
        if (!site.relId.empty()) {
            auto it = rels->byId.find(site.relId);
            // The id names no relationship, so there is no address to show or change, and the
            // element is not listed.
            if (it == rels->byId.end()) return;
            const bool external = attrText(*it->second, "TargetMode") == "External";
            if (onlyExternal && !external) return;  // a jump inside the package
            std::string target = attrText(*it->second, "Target");
            // "a.html#x" becomes the address "a.html" and the sub-address "x", unless the element
            // brought a sub-address of its own, which wins. The flag tells setAddress to join the
            // two again.
            const std::size_t hash = target.find('#');
            if (hash != std::string::npos) {
                if (subAddress.empty()) subAddress = target.substr(hash + 1);
                site.fragmentInTarget = true;
                target.resize(hash);
            }
            site.link.address = target;
        } else if (onlyExternal) {
            return;
        }
        site.link.subAddress = std::move(subAddress);
        m_sites.push_back(std::move(site));
    }

    // A HYPERLINK field with the given instruction; any other field is no
    // link.
    void addFieldSite(const std::string& partName, XMLElement& e, FieldSite field, std::string_view instruction) {
        // The parser decides what counts as a HYPERLINK field, so page numbers, dates and the like
        // end here.
        const std::optional<HyperlinkField> parsed = parseHyperlinkField(instruction);
        if (!parsed) return;
        LinkSite site;
        site.part = partName;
        site.element = &e;
        std::string target = parsed->target;
        const std::size_t hash = target.find('#');
        if (hash != std::string::npos) {
            field.targetFragment = target.substr(hash + 1);
            target.resize(hash);
        }
        site.link.address = std::move(target);
        // The field's location wins over a fragment in the target. The fragment stays in the field
        // all the same, so that setFieldAddress can write it back.
        site.link.subAddress = parsed->location ? *parsed->location : field.targetFragment.value_or("");
        site.field = std::move(field);
        m_sites.push_back(std::move(site));
    }

    // The complex fields open at a point of a Word document, innermost last.
    struct OpenField {
        // Becomes the element of the link's site; null as long as no instruction run has been met.
        XMLElement* first = nullptr;  // the first instruction run
        FieldSite site;
        // True from the begin mark to the separate mark, or to the end mark when the field has no
        // result.
        bool inInstruction = true;
        bool nested = false;  // its instruction holds another field
    };

    void finishInstruction(const std::string& partName, OpenField& f) {
        // Called at the separate mark and again at the end mark; this test keeps a field from
        // being listed twice.
        if (!f.inInstruction) return;
        f.inInstruction = false;
        if (f.nested || !f.first) return;
        std::string instruction;
        for (const XMLTextNode* t : f.site.texts) instruction += t->text();
        addFieldSite(partName, *f.first, f.site, instruction);
    }

    // Follows a complex field's marks and instruction runs (local is e's
    // name without its prefix).
    void followField(const std::string& partName, XMLElement& e, std::string_view local, std::vector<OpenField>& open) {
        if (local == "instrText") {
            // Instruction text belongs to the innermost open field. Text outside any field, or
            // after the separate mark, is ignored.
            if (open.empty() || !open.back().inInstruction) return;
            OpenField& f = open.back();
            if (!f.first) f.first = &e;
            for (std::size_t i = 0; i < e.childCount(); ++i)
                if (XMLTextNode* t = e.child(i)->asText()) f.site.texts.push_back(t);
            return;
        }
        const std::string type = attrText(e, "fldCharType");
        if (type == "begin") {
            // The outer field is marked before the new one is pushed, since back() is the new one
            // afterwards. A field that begins in the outer one's result, like the entries of a
            // table of contents, does not spoil the outer field.
            if (!open.empty() && open.back().inInstruction) open.back().nested = true;
            open.emplace_back();
            return;
        }
        // A separate or end mark without a begin has no field to act on.
        if (open.empty()) return;
        // The instruction is finished before the field is popped, as it lives on the stack. A
        // field is thus listed at its separate mark, ahead of any links in its result.
        if (type == "separate" || type == "end") finishInstruction(partName, open.back());
        if (type == "end") open.pop_back();
    }

    // Word's links: w:hyperlink elements, and HYPERLINK fields, simple ones
    // and those marked by w:fldChar begin, separate and end (fields nest: a
    // table of contents holds a field per entry). A field whose instruction
    // holds another field is not read: its text is known only to Word.
    bool loadDocx(std::string* error) {
        const std::string main = mainPart();
        ElementTree* doc = main.empty() ? nullptr : part(main);
        if (!doc) return fail(error, "The package has no main document");
        Relationships* rels = relationshipsOf(main);
        // Lives for the whole walk, because a field's marks and runs are separate elements and may
        // be spread over several paragraphs.
        std::vector<OpenField> open;
        forEachElement(doc->root(), [&](XMLElement& e) {
            const std::string_view local = localName(e.name());
            if (local == "hyperlink") {
                addOoxmlSite(main, e, rels, attrText(e, "anchor"), false);
            } else if (local == "fldSimple" && instrAttribute(e)) {
                FieldSite field;
                field.simple = &e;
                const std::string instruction = fieldInstruction(field);
                addFieldSite(main, e, std::move(field), instruction);
            } else if (local == "fldChar" || local == "instrText") {
                followField(main, e, local, open);
            }
        });
        return true;
    }

    // The parts listed in order by a main part's list elements (slides of a
    // presentation, sheets of a workbook).
    std::vector<std::string> listedParts(const std::string& main, std::string_view listed) {
        // The order comes from the list elements, not from the relationships, whose map is sorted
        // by id. Entries whose relationship is missing are passed over.
        std::vector<std::string> out;
        ElementTree* doc = part(main);
        if (!doc) return out;
        Relationships* rels = relationshipsOf(main);
        forEachElement(doc->root(), [&](XMLElement& e) {
            if (localName(e.name()) != listed) return;
            const XMLAttribute* id = relationshipId(e);
            if (!id || !id->value()) return;
            auto it = rels->byId.find(xmlDecode(*id->value()));
            if (it != rels->byId.end()) out.push_back(resolvePart(folderOf(main), attrText(*it->second, "Target")));
        });
        return out;
    }

    bool loadPptx(std::string* error) {
        const std::string main = mainPart();
        // part keeps the parsed tree, so listedParts does not parse the main part a second time.
        if (main.empty() || !part(main)) return fail(error, "The package has no presentation");
        for (const std::string& slide : listedParts(main, "sldId")) {
            ElementTree* tree = part(slide);
            // A slide that is listed but not in the package is skipped, and the others are still
            // read.
            if (!tree) continue;
            Relationships* rels = relationshipsOf(slide);
            forEachElement(tree->root(), [&](XMLElement& e) {
                // No sub-address is passed because none is read from the element; it can only come
                // out of the relationship's target. The true leaves out jumps to other slides,
                // whose relationships are internal.
                if (localName(e.name()) == "hlinkClick") addOoxmlSite(slide, e, rels, {}, true);
            });
        }
        return true;
    }

    bool loadXlsx(std::string* error) {
        const std::string main = mainPart();
        if (main.empty() || !part(main)) return fail(error, "The package has no workbook");
        for (const std::string& sheet : listedParts(main, "sheet")) {
            ElementTree* tree = part(sheet);
            if (!tree) continue;
            Relationships* rels = relationshipsOf(sheet);
            forEachElement(tree->root(), [&](XMLElement& e) {
                // The location attribute names the place within the target. A link that has only a
                // location is listed with an empty address.
                if (localName(e.name()) == "hyperlink") addOoxmlSite(sheet, e, rels, attrText(e, "location"), false);
            });
        }
        return true;
    }

    bool loadOdf(std::string* error) {
        ElementTree* content = part("content.xml");
        if (!content) return fail(error, "The package has no content.xml");
        forEachElement(content->root(), [&](XMLElement& e) {
            const std::string_view n = e.name();
            // Here the names are compared with their prefixes, so the usual OpenDocument prefixes
            // are expected.
            const bool link = n == "text:a" || n == "draw:a" || n == "presentation:event-listener";
            if (!link || !attr(e, "href", "xlink")) return;
            std::string href = attrText(e, "href", "xlink");
            LinkSite site;
            site.part = "content.xml";
            site.element = &e;
            // The fragment is cut off first, so that the path is judged alone: "#top" leaves an
            // empty address, which is not relative and stays as it is.
            const std::size_t hash = href.find('#');
            if (hash != std::string::npos) {
                site.link.subAddress = href.substr(hash + 1);
                href.resize(hash);
            }
            // Relative links are read from inside the package.
            if (isRelative(href) && href.rfind("../", 0) == 0) href.erase(0, 3);
            // Just one level has been taken off: "../a.html" reads as "a.html", and "../../a.html"
            // as "../a.html", both counted from the document's folder.
            site.link.address = href;
            m_sites.push_back(std::move(site));
        });
        return true;
    }

    Format m_format;
    ZipPackage m_zip;
    // The trees live here until the object goes; m_rels and m_sites point into them.
    std::map<std::string, std::unique_ptr<ElementTree>> m_parts;
    std::map<std::string, std::unique_ptr<Relationships>> m_rels;
    std::vector<LinkSite> m_sites;
    // Names of the parts save has to write. As a set it holds a part once, however many of its
    // links were changed.
    std::set<std::string> m_dirty;
};

// ---- added links ----

bool addToDocx(OpenPackage& pkg, const std::string& text, const OfficeHyperlink& link, std::string* error) {
    const std::string main = pkg.mainPart();
    ElementTree* doc = main.empty() ? nullptr : pkg.part(main);
    XMLElement* body = doc ? firstElement(doc->root(), "body") : nullptr;
    if (!body) return fail(error, "The document has no body");
    // The new elements take over the body's prefix, so that they fall into the same namespace as
    // the rest of the document.
    const std::string prefix(prefixOf(body->name()));
    const auto w = [&](const char* local) { return prefix.empty() ? std::string(local) : prefix + ":" + local; };
    auto paragraph = std::make_unique<XMLElement>(w("p"));
    auto hyperlink = std::make_unique<XMLElement>(w("hyperlink"));
    // A link to a place within the document needs no relationship, just the anchor set below.
    if (!link.address.empty()) {
        Relationships* rels = pkg.relationshipsOf(main);
        XMLElement* rel = pkg.addRelationship(*rels, link.address);
        if (!rel) return fail(error, "The document's relationships could not be read");
        hyperlink->appendAttribute("r:id", xmlEncode(attrText(*rel, "Id")));
    }
    // The sub-address goes into the anchor and not into the target, which is where loadDocx looks
    // first.
    if (!link.subAddress.empty()) hyperlink->appendAttribute(w("anchor"), xmlEncode(link.subAddress));
    auto run = std::make_unique<XMLElement>(w("r"));
    auto props = std::make_unique<XMLElement>(w("rPr"));
    auto color = std::make_unique<XMLElement>(w("color"));
    // The look is set on the run itself, so the document needs no hyperlink style.
    color->appendAttribute(w("val"), "0563C1");
    auto underline = std::make_unique<XMLElement>(w("u"));
    underline->appendAttribute(w("val"), "single");
    props->appendChild(std::move(color));
    props->appendChild(std::move(underline));
    auto t = std::make_unique<XMLElement>(w("t"));
    // Without this, spaces at the start and end of the text may be dropped when the document is
    // opened.
    t->appendAttribute("xml:space", "preserve");
    t->appendChild(std::make_unique<XMLTextNode>(text));
    run->appendChild(std::move(props));
    run->appendChild(std::move(t));
    hyperlink->appendChild(std::move(run));
    paragraph->appendChild(std::move(hyperlink));
    // Index 0 puts the paragraph before everything else in the body. The relationship has marked
    // its own part already; the document part is marked next.
    body->insertChild(0, std::move(paragraph));
    pkg.touched(main);
    return true;
}

bool addToPptx(OpenPackage& pkg, const std::string& text, const OfficeHyperlink& link, std::string* error) {
    const std::string main = pkg.mainPart();
    ElementTree* presentation = main.empty() ? nullptr : pkg.part(main);
    if (!presentation) return fail(error, "The package has no presentation");
    std::string slide;
    Relationships* mainRels = pkg.relationshipsOf(main);
    forEachElement(presentation->root(), [&](XMLElement& e) {
        // Once a slide is found the rest of the walk does nothing. An entry whose relationship is
        // missing does not count, so the next one gets its chance.
        if (!slide.empty() || localName(e.name()) != "sldId") return;
        const XMLAttribute* id = relationshipId(e);
        auto it = id && id->value() ? mainRels->byId.find(xmlDecode(*id->value())) : mainRels->byId.end();
        if (it != mainRels->byId.end()) slide = resolvePart(folderOf(main), attrText(*it->second, "Target"));
    });
    ElementTree* tree = slide.empty() ? nullptr : pkg.part(slide);
    XMLElement* shapes = tree ? firstElement(tree->root(), "spTree") : nullptr;
    if (!shapes) return fail(error, "The presentation has no first slide");
    Relationships* rels = pkg.relationshipsOf(slide);
    // Unlike in Word, the sub-address goes into the target, which is where loadPptx looks for it.
    std::string target = link.address;
    if (!link.subAddress.empty()) target += "#" + link.subAddress;
    XMLElement* rel = pkg.addRelationship(*rels, target);
    if (!rel) return fail(error, "The slide's relationships could not be read");
    // A text box at 1 pt from the top left, 480 by 50 pt, whose click and
    // whose text lead to the link. Shape ids only need to be unique.
    int id = 1;
    // One above the highest id in use: with the ids 1, 2 and 5 the new shape gets 6. An id that is
    // not a number counts as 0.
    forEachElement(tree->root(), [&](XMLElement& e) {
        if (localName(e.name()) == "cNvPr") id = std::max(id, std::atoi(attrText(e, "id").c_str()) + 1);
    });
    // Encoded by hand, like the text below, because the shape is put together as a raw string that
    // nothing encodes later.
    const std::string relId = xmlEncode(attrText(*rel, "Id"));
    // Lengths are in EMU, 12,700 to the point: 6,096,000 / 12,700 = 480 and 635,000 / 12,700 = 50.
    const std::string xml = "<p:sp><p:nvSpPr><p:cNvPr id=\"" + std::to_string(id) + "\" name=\"Link " +
                            std::to_string(id) + "\"><a:hlinkClick r:id=\"" + relId +
                            "\"/></p:cNvPr><p:cNvSpPr txBox=\"1\"/><p:nvPr/></p:nvSpPr><p:spPr><a:xfrm><a:off "
                            "x=\"12700\" y=\"12700\"/><a:ext cx=\"6096000\" cy=\"635000\"/></a:xfrm><a:prstGeom "
                            "prst=\"rect\"><a:avLst/></a:prstGeom></p:spPr><p:txBody><a:bodyPr wrap=\"square\"/>"
                            "<a:lstStyle/><a:p><a:r><a:rPr lang=\"en-US\"/><a:t>" +
                            xmlEncode(text) + "</a:t></a:r></a:p></p:txBody></p:sp>";
    // The new shape goes in as text the writer copies as it stands.
    shapes->appendChild(std::make_unique<XMLTextNode>(xml, true));
    // To this tree the new shape is a single text node, so its link is found only when the saved
    // file is loaded again.
    pkg.touched(slide);
    return true;
}

bool addToOdf(OpenPackage& pkg, const std::string& path, const std::string& text, const OfficeHyperlink& link,
              std::string* error) {
    ElementTree* content = pkg.part("content.xml");
    if (!content) return fail(error, "The package has no content.xml");
    // The same step out of the package as in setAddress, so that the link reads back as the
    // address given.
    std::string href = isRelative(link.address) ? "../" + link.address : link.address;
    if (!link.subAddress.empty()) href += "#" + link.subAddress;
    // Address and text are encoded here because the string goes into raw nodes in both branches
    // below.
    const std::string anchor =
        "<text:a xlink:type=\"simple\" xlink:href=\"" + xmlEncode(href) + "\">" + xmlEncode(text) + "</text:a>";
    if (path.ends_with(".odt")) {
        XMLElement* body = firstNamed(content->root(), "office:text");
        if (!body) return fail(error, "The document has no text body");
        // After the declarations that open the body, before its first
        // paragraph, heading, list, table or section.
        std::size_t at = body->childCount();
        // Children that are not elements, such as white space, are passed over. When none of the
        // named elements is found, at stays at the child count and the paragraph goes to the end.
        for (std::size_t i = 0; i < body->childCount(); ++i) {
            const XMLElement* e = body->child(i)->asElement();
            if (!e) continue;
            const std::string_view n = e->name();
            if (n == "text:p" || n == "text:h" || n == "text:list" || n == "table:table" || n == "text:section") {
                at = i;
                break;
            }
        }
        body->insertChild(at, std::make_unique<XMLTextNode>("<text:p>" + anchor + "</text:p>", true));
    } else if (path.ends_with(".odp")) {
        XMLElement* page = firstNamed(content->root(), "draw:page");
        if (!page) return fail(error, "The presentation has no first slide");
        // The same box as in addToPptx, in centimetres: 1 pt is 2.54 / 72 = 0.0353 cm, 480 pt are
        // 16.933 cm and 50 pt are 1.764 cm.
        page->appendChild(std::make_unique<XMLTextNode>(
            "<draw:frame svg:x=\"0.0353cm\" svg:y=\"0.0353cm\" svg:width=\"16.933cm\" svg:height=\"1.764cm\">"
            "<draw:text-box><text:p>" +
                anchor + "</text:p></draw:text-box></draw:frame>",
            true));
    } else {
        // Reached for .ods, which shares Format::Odf with the other two. Nothing has been changed
        // by then.
        return fail(error, "Links are not added to workbooks");
    }
    pkg.touched("content.xml");
    return true;
}

}  // namespace

bool PackageBackend::handles(const std::string& path) const { return formatOf(path) != Format::None; }

bool PackageBackend::readLinks(const std::string& path, std::vector<OfficeHyperlink>& links, std::string* error) {
    // Cleared first, so that a failed read leaves no links of an earlier call in the list.
    links.clear();
    OpenPackage pkg(formatOf(path));
    if (!pkg.load(path, error)) return false;
    for (const LinkSite& s : pkg.sites()) links.push_back(s.link);
    return true;
}

// Expects one entry per link, in the order readLinks gave them; an entry without a value leaves
// its link alone.
bool PackageBackend::writeAddresses(const std::string& path, const std::vector<std::optional<std::string>>& addresses,
                                    std::string* error) {
    OpenPackage pkg(formatOf(path));
    if (!pkg.load(path, error)) return false;
    std::vector<LinkSite>& sites = pkg.sites();
    // The file is loaded afresh, and position is all that ties an address to its link. A different
    // count shows that the two no longer belong together.
    if (addresses.size() != sites.size()) return fail(error, "The document's links changed meanwhile: " + path);
    // An address that is already in place is skipped and marks nothing, so a call without real
    // changes does not rewrite the file. The first failure returns before save, and the edits made
    // so far vanish with pkg.
    for (std::size_t i = 0; i < sites.size(); ++i)
        if (addresses[i] && *addresses[i] != sites[i].link.address && !pkg.setAddress(sites[i], *addresses[i]))
            return fail(error, "A link could not be set in " + path);
    return pkg.save(path, error);
}

bool PackageBackend::addLink(const std::string& path, const std::string& text, const OfficeHyperlink& link,
                             std::string* error) {
    const Format format = formatOf(path);
    OpenPackage pkg(format);
    if (!pkg.load(path, error)) return false;
    bool added = false;
    switch (format) {
        case Format::Docx: added = addToDocx(pkg, text, link, error); break;
        case Format::Pptx: added = addToPptx(pkg, text, link, error); break;
        case Format::Odf: added = addToOdf(pkg, path, text, link, error); break;
        // Workbooks in the .xlsx format end here; a name of no known format has failed in load
        // already.
        default: return fail(error, "Links are not added to workbooks");
    }
    // When adding failed, save is not reached and the partly edited trees are dropped.
    return added && pkg.save(path, error);
}

}  // namespace corvell
