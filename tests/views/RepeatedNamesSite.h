#pragma once
// A site where every folder has its index.html, two folders hold a
// guide.html, and the titles spell characters as references; with the label
// each page must show by file name and by title, in every view.
#include <QString>

#include <vector>

#include "views/WebViewTestSite.h"

namespace corvell::test {

struct LabelCase {
    const char* file;
    const char* byName;   // UTF-8
    const char* byTitle;  // UTF-8
};

inline void writeRepeatedNamesSite(Site& site) {
    site.write("index.html",
               page({"products/index.html", "docs/index.html", "docs/guide.html", "about/guide.html", "cafe.html"},
                    "Home &amp; Garden"));
    site.write("products/index.html", page({}, "\n  Products &mdash;\n\tall  "));
    site.write("docs/index.html", page({}));
    site.write("docs/guide.html", page({}));
    site.write("about/guide.html", page({}, "About &#x2014; guide"));
    site.write("cafe.html", page({}, "Caf&eacute; &#8212; menu"));
}

// The home page first, then its links in order.
inline std::vector<LabelCase> repeatedNamesLabels() {
    return {
        {"index.html", "Home & Garden", "Home & Garden"},
        {"products/index.html", "Products \xE2\x80\x94 all", "Products \xE2\x80\x94 all"},
        {"docs/index.html", "docs/", "docs/"},
        {"docs/guide.html", "docs/guide.html", "docs/guide.html"},
        {"about/guide.html", "About \xE2\x80\x94 guide", "About \xE2\x80\x94 guide"},
        {"cafe.html", "cafe.html", "Caf\xC3\xA9 \xE2\x80\x94 menu"},
    };
}

}  // namespace corvell::test
