// Element tree throughput: load (parse), walk and write back a large set of
// pages. The set is a few hundred MB of generated pages that look like a real
// site's (navigation lists, tables, images, references, comments, scripts,
// UTF-8 text, unclosed paragraphs, CRLF and LF line ends), produced and
// dropped chunk by chunk so memory stays bounded, plus any HTML found under
// /usr/share/doc. Every page must come back byte for byte.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "figure.h"
#include "weblib/ElementTree.h"

namespace {

// Thread CPU time: the machine is shared, and wall time would measure the
// other processes as much as the tree.
double cpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

class Rng {
public:
    explicit Rng(std::uint64_t seed) : m_state(seed) {}
    std::uint32_t next() {
        m_state = m_state * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<std::uint32_t>(m_state >> 33);
    }
    std::size_t below(std::size_t n) { return next() % n; }

private:
    std::uint64_t m_state;
};

const char* const kWords[] = {"site",     "garden", "the",     "of",     "and",   "caf\xc3\xa9",  "workshop",
                              "delta",    "price",  "a",       "is",     "with",  "news",         "na\xc3\xafve",
                              "&amp;",    "&nbsp;", "&#169;",  "winter", "boxes", "\xe2\x80\x94", "stunt",
                              "products", "team",   "history", "we",     "make",  "kites",        "for"};

void words(Rng& r, std::string& out, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        if (i) out += ' ';
        out += kWords[r.below(std::size(kWords))];
    }
}

// One page of roughly `target` bytes.
std::string makePage(Rng& r, std::size_t target) {
    const char* nl = r.below(3) == 0 ? "\r\n" : "\n";
    std::string p;
    p.reserve(target + 4096);
    p += "<!DOCTYPE html PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\">";
    p += nl;
    p += "<HTML lang=en>";
    p += nl;
    p += "<head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">";
    p += nl;
    p += "<title>";
    words(r, p, 4);
    p += "</title><link rel=stylesheet href=\"../css/site.css\" type='text/css'>";
    p += nl;
    p += "<script type=\"text/javascript\">\n<!--\nif (a < b && c) { document.write('<p>x</p>'); }\n// -->\n</script>";
    p += nl;
    p += "</head>";
    p += nl;
    p += "<body bgcolor=#FFFFFF background=images/bg.gif>";
    p += nl;
    p += "<ul class=nav>";
    for (int i = 0; i < 8; ++i) {
        p += "<li><a href=\"../section";
        p += std::to_string(i);
        p += "/index.html\">";
        words(r, p, 2);
        p += "</a>";
        p += nl;
    }
    p += "</ul>";
    p += nl;
    while (p.size() < target) {
        switch (r.below(7)) {
            case 0:
            case 1:
                p += "<P>";
                words(r, p, 20 + r.below(60));
                p += nl;
                break;
            case 2:
                p += "<p class=\"text\">";
                words(r, p, 10);
                p += " <a href=page";
                p += std::to_string(r.below(500));
                p += ".html#s";
                p += std::to_string(r.below(9));
                p += ">";
                words(r, p, 3);
                p += "</a> ";
                words(r, p, 12);
                p += "</p>";
                p += nl;
                break;
            case 3: {
                p += "<table border=0 cellpadding=\"4\" width='100%'>";
                p += nl;
                std::size_t rows = 2 + r.below(6);
                for (std::size_t i = 0; i < rows; ++i) {
                    p += "<tr><td valign=top><img src=\"images/p";
                    p += std::to_string(r.below(100));
                    p += ".png\" width=64 height=64 alt=\"";
                    words(r, p, 2);
                    p += "\"></td><td>";
                    words(r, p, 8);
                    p += "</td></tr>";
                    p += nl;
                }
                p += "</table>";
                p += nl;
                break;
            }
            case 4:
                p += "<!-- ";
                words(r, p, 6);
                p += " -->";
                p += nl;
                break;
            case 5:
                p += "<div id=d";
                p += std::to_string(r.below(1000));
                p += "><h2>";
                words(r, p, 3);
                p += "</h2><span style=\"color: #333\">";
                words(r, p, 15);
                p += "</span><br>";
                p += nl;
                p += "</div>";
                p += nl;
                break;
            default:
                p += "<form action=\"/cgi-bin/find.cgi\" method=post><input type=text name=q value=\"\">"
                     "<input type=checkbox checked><input type=submit></form>";
                p += nl;
                break;
        }
    }
    p += "</body>";
    p += nl;
    p += "</HTML>";
    p += nl;
    return p;
}

std::vector<std::string> makeChunk(Rng& r, std::size_t bytes) {
    std::vector<std::string> pages;
    std::size_t total = 0;
    while (total < bytes) {
        pages.push_back(makePage(r, 4096 + r.below(200 * 1024)));
        total += pages.back().size();
    }
    return pages;
}

std::vector<std::string> docPages() {
    std::vector<std::string> pages;
    std::error_code ec;
    const std::filesystem::path root = "/usr/share/doc";
    if (!std::filesystem::is_directory(root, ec)) return pages;
    for (auto it = std::filesystem::recursive_directory_iterator(
             root, std::filesystem::directory_options::skip_permission_denied, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        const auto ext = it->path().extension();
        if ((ext != ".html" && ext != ".htm") || !it->is_regular_file(ec)) continue;
        std::ifstream in(it->path(), std::ios::binary);
        pages.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return pages;
}

struct Counter : corvell::XMLVisitor {
    std::size_t nodes = 0;
    std::size_t textBytes = 0;
    Action enterElement(corvell::XMLElement& e) override {
        ++nodes;
        return Action::Continue;
    }
    Action text(corvell::XMLTextNode& t) override {
        ++nodes;
        textBytes += t.text().size();
        return Action::Continue;
    }
    Action markup(corvell::XMLMarkupNode&) override {
        ++nodes;
        return Action::Continue;
    }
};

struct Totals {
    double bytes = 0;
    double load = 0, walk = 0, write = 0;
    std::size_t pages = 0;
};

void processPages(const std::vector<std::string>& pages, Totals& t) {
    for (const std::string& page : pages) {
        corvell::ElementTree tree;
        const double t0 = cpuSeconds();
        tree.parse(page);
        const double t1 = cpuSeconds();
        Counter c;
        tree.walk(c);
        benchmark::DoNotOptimize(c.nodes);
        const double t2 = cpuSeconds();
        std::string out = tree.toString();
        const double t3 = cpuSeconds();
        if (out != page) {
            std::fprintf(stderr, "page did not round-trip (%zu bytes)\n", page.size());
            std::abort();
        }
        t.load += t1 - t0;
        t.walk += t2 - t1;
        t.write += t3 - t2;
        t.bytes += static_cast<double>(page.size());
        ++t.pages;
    }
}

// The headline figures: the whole page set once.
void BM_PageSet(benchmark::State& state) {
    constexpr std::size_t kChunkBytes = 16u << 20;
    constexpr int kChunks = 20;  // 320 MiB generated
    Totals t;
    for (auto _ : state) {
        Rng r(20261213);
        for (int i = 0; i < kChunks; ++i) {
            state.PauseTiming();
            std::vector<std::string> chunk = makeChunk(r, kChunkBytes);
            state.ResumeTiming();
            processPages(chunk, t);
        }
        state.PauseTiming();
        std::vector<std::string> docs = docPages();
        state.ResumeTiming();
        processPages(docs, t);
    }
    const double mb = t.bytes / 1e6;
    state.counters["MB"] = mb;
    state.counters["pages"] = static_cast<double>(t.pages);
    if (t.load > 0) corvell::bench::figure("tree_load_mb_per_s", mb / t.load, "MB/s");
    if (t.walk > 0) corvell::bench::figure("tree_walk_mb_per_s", mb / t.walk, "MB/s");
    if (t.write > 0) corvell::bench::figure("tree_write_mb_per_s", mb / t.write, "MB/s");
}
BENCHMARK(BM_PageSet)->Iterations(1)->Unit(benchmark::kMillisecond);

// One 1 MB page: write after an edit, which composes the edited tag and
// copies everything else.
void BM_WriteAfterEdit(benchmark::State& state) {
    Rng r(7);
    const std::string page = makePage(r, 1 << 20);
    corvell::ElementTree tree;
    tree.parse(page);
    struct FirstImage : corvell::XMLVisitor {
        corvell::XMLElement* found = nullptr;
        Action enterElement(corvell::XMLElement& e) override {
            if (e.is("img")) {
                found = &e;
                return Action::Stop;
            }
            return Action::Continue;
        }
    } f;
    tree.walk(f);
    if (f.found) f.found->setAttribute("src", std::string("images/new.png"));
    for (auto _ : state) {
        std::string out = tree.toString();
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(page.size()));
}
BENCHMARK(BM_WriteAfterEdit);

// Nesting 100,000 elements deep: parse, walk, write and destroy.
void BM_DeepNesting(benchmark::State& state) {
    std::string page;
    for (int i = 0; i < 100000; ++i) page += "<div>";
    for (auto _ : state) {
        corvell::ElementTree tree;
        tree.parse(page);
        Counter c;
        tree.walk(c);
        std::string out = tree.toString();
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(page.size()));
}
BENCHMARK(BM_DeepNesting)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return corvell::bench::runAndPrint(argc, argv); }
