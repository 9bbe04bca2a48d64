// Arbitrary bytes as a page and as a style sheet, rewritten for a move on a
// small site in a temporary folder: the rewrite never crashes, and a page
// that did not move comes out of a second rewrite unchanged (the first one
// left nothing that still reaches the moved file's old place).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "project/MovePlan.h"
#include "project/MoveRewrite.h"

namespace {

namespace fs = std::filesystem;

struct Site {
    fs::path root;
    corvell::MovePlan plan;
    Site() {
        char pattern[] = "/tmp/corvell-fuzz-XXXXXX";
        if (!::mkdtemp(pattern)) std::abort();
        root = fs::path(pattern) / "site";
        fs::create_directories(root / "b");
        fs::create_directories(root / "sub");
        std::ofstream(root / "b/a.htm") << "a";
        std::ofstream(root / "sub/index.html") << "i";
        plan.noteFolderBefore((root / "sub").string());
        plan.addFile((root / "a.htm").string(), (root / "b/a.htm").string());
        plan.addFile((root / "old/p.html").string(), (root / "sub/p.html").string());
    }
    ~Site() {
        std::error_code ec;
        fs::remove_all(root.parent_path(), ec);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Site site;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::string page = (site.root / "p.html").string();
    const auto first = corvell::rewriteLinksForMove(text, false, page, page, site.plan);
    if (first.changed) {
        const auto second = corvell::rewriteLinksForMove(first.bytes, false, page, page, site.plan);
        if (second.changed) std::abort();
    }
    const std::string moved = (site.root / "sub/p.html").string();
    (void)corvell::rewriteLinksForMove(text, false, moved, (site.root / "old/p.html").string(), site.plan);
    const std::string sheet = (site.root / "s.css").string();
    (void)corvell::rewriteLinksForMove(text, true, sheet, sheet, site.plan);
    return 0;
}
