// The output of a real static-site generator: mkdocs with directory URLs
// writes every page as FOLDER/index.html and links pages as "guide/",
// "../install/", "../../..", "./" and "../install/#linux"; its theme's style
// sheets name fonts with queries and fragments. Mapped from its home page,
// every page is reached, nothing is broken, and only the files that no page
// or style sheet names (the server's 404 page, the sitemap, the search
// index that scripts load) are orphans.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "common/TempDir.h"
#include "doctor/SiteChecks.h"
#include "project/CProject.h"
#include "project/ProjectTestUtil.h"

namespace corvell {
namespace {

namespace fs = std::filesystem;

bool onPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    if (!path) return false;
    std::string all(path);
    for (std::size_t start = 0; start <= all.size();) {
        std::size_t end = all.find(':', start);
        if (end == std::string::npos) end = all.size();
        const fs::path candidate = fs::path(all.substr(start, end - start)) / program;
        std::error_code ec;
        if (end > start && fs::is_regular_file(candidate, ec) && ::access(candidate.c_str(), X_OK) == 0) return true;
        start = end + 1;
    }
    return false;
}

// A small documentation site: pages in nested folders that link to each
// other by their Markdown sources, as authors write them.
void writeDocs(const test::TempDir& dir) {
    dir.write("mkdocs.yml",
              "site_name: Kite Workshop\n"
              "use_directory_urls: true\n"
              "nav:\n"
              "  - Home: index.md\n"
              "  - Guide:\n"
              "    - Overview: guide/index.md\n"
              "    - Tuning: guide/advanced/tuning.md\n"
              "    - Repairs: guide/advanced/repairs.md\n"
              "  - Install: install/index.md\n"
              "  - About: about.md\n");
    dir.write("docs/index.md", "# Home\n\nSee the [guide](guide/index.md) and [how to install](install/index.md).\n");
    dir.write("docs/guide/index.md",
              "# Guide\n\nRead [tuning](advanced/tuning.md) first, then go [home](../index.md).\n");
    dir.write("docs/guide/advanced/tuning.md",
              "# Tuning\n\nBack to the [guide](../index.md); [Linux](../../install/index.md#linux) first.\n"
              "![Bridle](../../img/bridle.png)\n");
    dir.write("docs/guide/advanced/repairs.md", "# Repairs\n\nSee [tuning](tuning.md#top).\n");
    dir.write("docs/install/index.md", "# Install\n\n## Linux\n\nThen read [about](../about.md).\n");
    dir.write("docs/about.md", "# About\n\nNothing here but [home](index.md).\n");
    // An image only a page uses.
    dir.write("docs/img/bridle.png", std::string("\x89PNG\r\n\x1a\n", 8));
}

TEST(RealGenerator, MkdocsSiteWithDirectoryUrlsIsReachedWhole) {
    if (!onPath("mkdocs")) GTEST_SKIP() << "mkdocs is not installed (scripts/install-deps.sh installs it)";
    test::TempDir dir;
    writeDocs(dir);
    const fs::path site = dir.path() / "site";
    const std::string command = "cd '" + dir.str() + "' && mkdocs build --quiet --clean --site-dir '" + site.string() +
                                "' > '" + dir.str() + "/build.log' 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << test::readFile(dir.path() / "build.log");
    ASSERT_TRUE(fs::exists(site / "guide/advanced/tuning/index.html"));

    test::RecordingPrompt prompt;
    ProjectContext context;
    context.prompt = &prompt;
    CProject project(context);
    ASSERT_TRUE(project.createFromFile((site / "index.html").string()));
    EXPECT_TRUE(prompt.messages.empty());

    const std::vector<std::string> pages = {"index.html",
                                            "guide/index.html",
                                            "guide/advanced/tuning/index.html",
                                            "guide/advanced/repairs/index.html",
                                            "install/index.html",
                                            "about/index.html",
                                            "img/bridle.png"};
    for (const std::string& p : pages) {
        SCOPED_TRACE(p);
        SiteFile* r = project.recordForKey((site / p).string());
        ASSERT_NE(r, nullptr) << "never reached";
        EXPECT_FALSE(r->isOrphan());
        EXPECT_FALSE(r->isBroken());
    }

    for (const BrokenTarget& b : findBrokenTargets(project)) ADD_FAILURE() << "broken target " << b.key;

    // Files no page and no style sheet names; everything else the theme
    // ships (style sheets, scripts, fonts named with "?v=4.7.0#...", the
    // background image of base.css) is reached.
    auto mayBeOrphan = [&](const std::string& path) {
        const std::string rel = fs::path(path).lexically_relative(site).string();
        return rel == "404.html" || rel.rfind("sitemap.xml", 0) == 0 ||
               (rel.rfind("search/", 0) == 0 && rel != "search/main.js") || fs::path(rel).extension() == ".otf";
    };
    std::size_t orphans = 0;
    for (SiteFile* r : findOrphanFiles(project)) {
        ++orphans;
        EXPECT_TRUE(mayBeOrphan(r->key())) << "false orphan " << r->key();
    }
    EXPECT_GT(orphans, 0u) << "404.html is linked from nowhere";
    for (const char* used : {"css/base.css", "img/grid.png", "fonts/fontawesome-webfont.woff2", "search/main.js"}) {
        if (!fs::exists(site / used)) continue;
        SCOPED_TRACE(used);
        SiteFile* r = project.recordForKey((site / used).string());
        ASSERT_NE(r, nullptr);
        EXPECT_FALSE(r->isOrphan());
    }
}

// A blog built by Hugo with its default URLs: every page, style sheet and
// image is linked root-relative ("/posts/second/", "/css/site.css"). Built
// again with relativeURLs the same site links relatively; both give the
// same findings: every page reached, the missing post broken, the place no
// heading makes a broken fragment, and only the feeds and the sitemap as
// orphans.
void writeBlog(const test::TempDir& dir, bool relativeURLs) {
    dir.write("blog/config.toml", std::string("baseURL = \"https://example.org/\"\ntitle = \"Kites\"\n"
                                              "disableKinds = [\"taxonomy\", \"term\"]\n") +
                                      (relativeURLs ? "relativeURLs = true\n" : ""));
    dir.write("blog/layouts/_default/baseof.html",
              "<!DOCTYPE html><html><head><title>{{ .Title }}</title>"
              "<link rel=\"stylesheet\" href=\"{{ \"css/site.css\" | relURL }}\"></head><body><nav>"
              "<a href=\"{{ \"/\" | relURL }}\">Home</a> <a href=\"{{ \"posts/\" | relURL }}\">Posts</a></nav>"
              "{{ block \"main\" . }}{{ end }}</body></html>\n");
    dir.write("blog/layouts/_default/single.html",
              "{{ define \"main\" }}<h1>{{ .Title }}</h1>{{ .Content }}{{ end }}\n");
    dir.write("blog/layouts/_default/list.html",
              "{{ define \"main\" }}<ul>{{ range .Pages }}<li><a href=\"{{ .RelPermalink }}\">{{ .Title }}</a></li>"
              "{{ end }}</ul>{{ end }}\n");
    dir.write("blog/layouts/index.html",
              "{{ define \"main\" }}<ul>{{ range .Site.RegularPages }}<li><a href=\"{{ .RelPermalink }}\">"
              "{{ .Title }}</a></li>{{ end }}</ul>{{ end }}\n");
    dir.write("blog/content/posts/first.md",
              "---\ntitle: First\n---\nSee [second](/posts/second/), [tuning](/posts/second/#tuning), "
              "[nowhere](/posts/second/#nowhere) and [missing](/posts/missing/).\n\n![kite](/img/kite.png)\n");
    dir.write("blog/content/posts/second.md",
              "---\ntitle: Second\n---\n## Tuning\n\nBack to [first](/posts/first/).\n");
    dir.write("blog/content/about.md", "---\ntitle: About\n---\nAbout.\n");
    dir.write("blog/static/css/site.css", "body { margin: 0 }\n");
    dir.write("blog/static/img/kite.png", std::string("\x89PNG\r\n\x1a\n", 8));
}

struct Findings {
    std::set<std::string> reached, broken, orphans, fragments;
    bool operator==(const Findings&) const = default;
};

Findings hugoFindings(bool relativeURLs) {
    test::TempDir dir;
    writeBlog(dir, relativeURLs);
    const fs::path site = dir.path() / "public";
    const std::string command =
        "cd '" + dir.str() + "/blog' && hugo --quiet -d '" + site.string() + "' > '" + dir.str() + "/build.log' 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0) << test::readFile(dir.path() / "build.log");
    CProject project;
    EXPECT_TRUE(project.createFromFile((site / "index.html").string()));
    const auto rel = [&](const std::string& path) { return fs::path(path).lexically_relative(site).string(); };
    Findings f;
    for (const auto& [key, record] : project.records())
        if (!record->isOrphan() && !record->isBroken()) f.reached.insert(rel(key));
    for (const BrokenTarget& b : findBrokenTargets(project)) f.broken.insert(rel(b.key));
    for (SiteFile* r : findOrphanFiles(project)) f.orphans.insert(rel(r->key()));
    for (const BrokenFragment& b : findBrokenFragments(project)) f.fragments.insert(rel(b.page) + "#" + b.fragment);
    return f;
}

TEST(RealGenerator, HugoSiteWithRootRelativeLinksIsReachedWhole) {
    if (!onPath("hugo")) GTEST_SKIP() << "hugo is not installed (scripts/install-deps.sh installs it)";
    const Findings rooted = hugoFindings(false);
    const std::set<std::string> pages = {
        "index.html",   "about/index.html", "posts/index.html", "posts/first/index.html", "posts/second/index.html",
        "css/site.css", "img/kite.png"};
    for (const std::string& p : pages) EXPECT_TRUE(rooted.reached.contains(p)) << p << " never reached";
    EXPECT_EQ(rooted.broken, std::set<std::string>{"posts/missing/"});
    EXPECT_EQ(rooted.fragments, std::set<std::string>{"posts/second/index.html#nowhere"});
    for (const std::string& o : rooted.orphans)
        EXPECT_TRUE(o == "sitemap.xml" || o.ends_with("index.xml")) << "false orphan " << o;

    const Findings relative = hugoFindings(true);
    EXPECT_EQ(relative.reached, rooted.reached);
    EXPECT_EQ(relative.broken, rooted.broken);
    EXPECT_EQ(relative.orphans, rooted.orphans);
    EXPECT_EQ(relative.fragments, rooted.fragments);
}

TEST(RealGenerator, AMkdocsLinkThatLeavesTheSiteIsChecked) {
    if (!onPath("mkdocs")) GTEST_SKIP() << "mkdocs is not installed (scripts/install-deps.sh installs it)";
    test::TempDir dir;
    writeDocs(dir);
    // The "report an issue" link of a documentation site kept in a
    // repository: it leaves the built site for a place that is not there.
    dir.write("docs/about.md", "# About\n\nNothing here but [home](index.md); [report](../../issues/new).\n");
    const fs::path site = dir.path() / "site";
    const std::string command = "cd '" + dir.str() + "' && mkdocs build --quiet --clean --site-dir '" + site.string() +
                                "' > '" + dir.str() + "/build.log' 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << test::readFile(dir.path() / "build.log");
    CProject project;
    ASSERT_TRUE(project.createFromFile((site / "index.html").string()));
    std::vector<std::string> broken;
    for (const BrokenTarget& b : findBrokenTargets(project)) broken.push_back(b.key);
    ASSERT_EQ(broken.size(), 1u);
    EXPECT_FALSE(broken[0].starts_with(site.string())) << broken[0];
    EXPECT_TRUE(broken[0].ends_with("/issues/new")) << broken[0];
}

}  // namespace
}  // namespace corvell
