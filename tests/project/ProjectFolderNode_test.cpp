/*
 * Builds folder trees from real temporary directories and checks which files enter them, in what
 * order, and how nodes and file records are tied together. Each test writes its files, hands the
 * root node a lookup that makes one record per path, then flattens the tree with a walk over its
 * files and compares the paths.
 */
#include "project/ProjectFolderNode.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>

#include "common/TempDir.h"
#include "project/ProjectPaths.h"
#include "project/SiteFile.h"

namespace corvell {
namespace {

namespace fs = std::filesystem;

// The map owns the records while the tree works with plain pointers to them, so tests declare this
// before the tree and it outlives it.
struct Records {
    std::map<std::string, std::unique_ptr<SiteFile>> byPath;
    SiteFile* operator()(const std::string& path) {
        // A new path gets an empty pointer here, which is how a first request is told from a later
        // one.
        auto& r = byPath[path];
        if (!r) r = std::make_unique<SiteFile>(URL(fileURLForPath(path)), nullptr);
        return r.get();
    }
};

std::vector<std::string> filePaths(ProjectFolderNode& root) {
    std::vector<std::string> out;
    root.forEachFile([&out](ProjectFolderNode& f) {
        out.push_back(f.path());
        return true;
    });
    return out;
}

TEST(ProjectFolderTree, BuildsFromDiskInNameOrderSkippingProjectFiles) {
    test::TempDir dir;
    const std::string root = dir.str();
    // ".b.htm.corvell-Ab12Z9" is what a write cut short leaves behind.
    for (const char* f : {"index.html", "index.wsp", "index.wsm", "OLD.WSP", "b.htm", "sub/z.htm", "sub/a.wsm",
                          "sub/deeper/x.gif", "a dir/y.htm", ".b.htm.corvell-Ab12Z9", "sub/.index.wsm.corvell-000000"})
        dir.write(f, "x");
    fs::create_directories(dir.path() / "empty");

    Records records;
    ProjectFolderNode tree(nullptr, ProjectFolderNode::Kind::Folder, root, nullptr);
    // std::ref keeps the records in this object, where the checks below find them; the map of
    // unique_ptr could not be copied.
    tree.buildFromDisk(std::ref(records), nullptr);

    // Upper case sorts before lower, and folders and files share one order. OLD.WSP stays in: only
    // the lower-case endings are skipped.
    EXPECT_EQ(filePaths(tree),
              (std::vector<std::string>{root + "/OLD.WSP", root + "/a dir/y.htm", root + "/b.htm", root + "/index.html",
                                        root + "/sub/deeper/x.gif", root + "/sub/z.htm"}));
    // Eleven files were written; three project files and two cut-short writes are left out.
    EXPECT_EQ(tree.countFiles(), 6u);
    ASSERT_NE(tree.findNode(root + "/empty"), nullptr);
    EXPECT_TRUE(tree.findNode(root + "/empty")->isFolder());
    EXPECT_EQ(tree.findNode(root + "/index.wsp"), nullptr);
    ProjectFolderNode* z = tree.findNode(root + "/sub/z.htm");
    ASSERT_NE(z, nullptr);
    EXPECT_EQ(z->record(), records(root + "/sub/z.htm"));
    EXPECT_EQ(z->record()->folderNode(), z);
    EXPECT_EQ(z->parent()->name(), "sub");

    // Orphan marks decide what the orphan walk collects, in tree order.
    for (auto& [path, r] : records.byPath) r->setOrphan(path.ends_with(".htm") || path.ends_with(".WSP"));
    std::vector<std::string> orphans;
    for (SiteFile* r : tree.collectOrphans()) orphans.push_back(r->key());
    // index.html is missing because ".html" does not end in ".htm".
    EXPECT_EQ(orphans, (std::vector<std::string>{root + "/OLD.WSP", root + "/a dir/y.htm", root + "/b.htm",
                                                 root + "/sub/z.htm"}));
}

TEST(ProjectFolderTree, SymlinkedFoldersAreNotFollowed) {
    test::TempDir dir;
    dir.write("site/index.html", "x");
    dir.write("site/sub/a.htm", "x");
    // This link leads back to its own ancestor, so following it would never end.
    fs::create_directory_symlink(dir.path() / "site", dir.path() / "site/sub/loop");
    fs::create_directory_symlink(dir.path() / "site/sub", dir.path() / "site/back");
    fs::create_symlink(dir.path() / "site/index.html", dir.path() / "site/alias.html");
    fs::create_symlink(dir.path() / "site/nowhere.html", dir.path() / "site/dangling.html");

    Records records;
    const std::string root = (dir.path() / "site").string();
    ProjectFolderNode tree(nullptr, ProjectFolderNode::Kind::Folder, root, nullptr);
    tree.buildFromDisk(std::ref(records), nullptr);
    // Links to files are listed, even the one whose target does not exist.
    EXPECT_EQ(filePaths(tree), (std::vector<std::string>{root + "/alias.html", root + "/dangling.html",
                                                         root + "/index.html", root + "/sub/a.htm"}));
}

TEST(ProjectFolderTree, DeepFoldersAndUnreadableOnes) {
    test::TempDir dir;
    std::string rel;
    for (int i = 0; i < 60; ++i) rel.append("d").append(std::to_string(i)).append("/");
    dir.write(rel + "leaf.htm", "x");
    dir.write("locked/secret.htm", "x");
    fs::permissions(dir.path() / "locked", fs::perms::none);

    Records records;
    ProjectFolderNode tree(nullptr, ProjectFolderNode::Kind::Folder, dir.str(), nullptr);
    tree.buildFromDisk(std::ref(records), nullptr);
    // Restored before the first ASSERT, so that an early return still leaves a folder that can be
    // removed.
    fs::permissions(dir.path() / "locked", fs::perms::owner_all);
    std::vector<std::string> files = filePaths(tree);
    // Only the first file is checked: an account with full rights could read the locked folder
    // too.
    ASSERT_GE(files.size(), 1u);
    EXPECT_EQ(files.front(), dir.str() + "/" + rel + "leaf.htm");
    ASSERT_NE(tree.findNode(dir.str() + "/locked"), nullptr);
}

}  // namespace
}  // namespace corvell
