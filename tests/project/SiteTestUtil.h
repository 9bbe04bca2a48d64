#pragma once
// Helpers for tests that rewrite links on real sites in temporary folders:
// generating a site, listing its pages, and checking that a page changed
// only in the values of its link attributes.
#include <sys/stat.h>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "common/TempDir.h"
#include "weblib/ElementTree.h"
#include "weblib/LinkText.h"

namespace corvell::test {

// Writes a generated site into folder (see scripts/gen-site.py); false when
// the generator failed.
inline bool generateSite(const std::filesystem::path& folder, int pages, int seed) {
    const std::string command = std::string("/usr/bin/python3 '") + CORVELL_SOURCE_DIR + "/scripts/gen-site.py' '" +
                                folder.string() + "' --pages " + std::to_string(pages) + " --seed " +
                                std::to_string(seed) + " > /dev/null";
    return std::system(command.c_str()) == 0 && std::filesystem::exists(folder / "index.html");
}

// The permission bits of a file (0 when it cannot be read).
inline mode_t modeOf(const std::filesystem::path& p) {
    struct stat st {};
    if (::stat(p.c_str(), &st) != 0) return 0;
    return st.st_mode & 07777;
}

// Every regular file below folder, sorted.
inline std::vector<std::filesystem::path> filesBelow(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        if (entry.is_regular_file()) files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

// Elements of a tree in document order.
inline std::vector<XMLElement*> elementsOf(ElementTree& tree) {
    struct Collect : XMLVisitor {
        std::vector<XMLElement*> all;
        Action enterElement(XMLElement& e) override {
            all.push_back(&e);
            return Action::Continue;
        }
    } c;
    tree.walk(c);
    return c.all;
}

// Empty when after holds the same bytes as before except in the values of
// link attributes and the text of <style> blocks; otherwise what else
// differs.
inline std::string differenceOutsideLinkValues(const std::string& before, const std::string& after) {
    ElementTree a, b;
    a.parse(before);
    b.parse(after);
    std::vector<XMLElement*> ea = elementsOf(a), eb = elementsOf(b);
    if (ea.size() != eb.size()) return "element count";
    for (std::size_t i = 0; i < ea.size(); ++i) {
        XMLElement& x = *ea[i];
        const XMLElement& y = *eb[i];
        if (x.name() != y.name() || x.attributes().size() != y.attributes().size())
            return "element " + std::string(x.name());
        // The attribute names that carry links in some element.
        static constexpr std::string_view linkNames[] = {
            "HREF",   "SRC",         "BACKGROUND",     "ACTION", "CODEBASE", "USEMAP", "X-ALTSRC", "LOWSRC",
            "DYNSRC", "PLUGINSPAGE", "BULLETIN-IMAGE", "SRCSET", "STYLE",    "DATA",   "POSTER",   "CONTENT"};
        for (std::size_t k = 0; k < x.attributes().size(); ++k) {
            const XMLAttribute& p = x.attributes()[k];
            const XMLAttribute& q = y.attributes()[k];
            if (p.name() != q.name()) return "attribute name " + std::string(p.name());
            if (p.value() == q.value()) continue;
            bool isLink = false;
            for (std::string_view n : linkNames) isLink = isLink || namesEqual(n, p.name());
            if (!isLink) return "attribute " + std::string(p.name());
            x.setAttributeValue(k, q.value() ? std::optional<std::string>(std::string(*q.value())) : std::nullopt);
        }
        if (x.is("STYLE") && x.childCount() == y.childCount()) {
            for (std::size_t k = 0; k < x.childCount(); ++k) {
                XMLTextNode* p = x.child(k)->asText();
                const XMLTextNode* q = y.child(k)->asText();
                if (p && q && p->text() != q->text()) p->setText(std::string(q->text()));
            }
        }
    }
    // With the new link values put into the old page, the bytes must agree.
    if (a.toString() != after) return "bytes outside attribute values";
    return {};
}

}  // namespace corvell::test
