// URL parsing speed: a mix of link texts as a scan meets them, each resolved
// against the page that holds it.
#include <benchmark/benchmark.h>

#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "figure.h"
#include "weblib/HostNameCache.h"
#include "weblib/URL.h"

namespace {

struct Link {
    int context;
    const char* text;
};

const char* const kContexts[] = {
    "http://www.example.org/docs/guide/index.html",
    "file:///home/ann/site/products/list.html",
    "http://shop.example.com/cart/view.php?id=42",
};

const Link kLinks[] = {
    {0, "intro.html"},
    {0, "../faq.html"},
    {0, "../../images/logo.png"},
    {0, "chapter2.html#section3"},
    {0, "#top"},
    {0, "/style/main.css"},
    {0, "http://www.w3.org/TR/html4/"},
    {0, "http://validator.example.net:8080/check?uri=referer"},
    {0, "mailto:webmaster@example.org"},
    {0, "  search.cgi?q=url+parser&lang=en  "},
    {0, "ftp://ftp.example.org/pub/file.tar.gz"},
    {0, "javascript:history.back()"},
    {1, "item 1.html"},
    {1, "../index.html"},
    {1, "./details/./spec.html"},
    {1, "../../../../outside.html"},
    {1, "file:///home/ann/site/contact.html"},
    {1, "images/photo%201.jpg"},
    {1, "list.html#bottom"},
    {2, "checkout.php?step=2"},
    {2, "../help/"},
    {2, "http://cdn.example.com/js/app.js"},
    {2, "/"},
    {2, ".."},
};

// CPU time of this thread: the machine may be busy with other work, which
// wall time would count against the parser.
double threadSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// Parses every link once per pass; counts the parses.
void BM_ParseLinks(benchmark::State& state) {
    std::vector<corvell::URL> contexts;
    for (const char* c : kContexts) contexts.emplace_back(c);
    std::int64_t parses = 0;
    const double start = threadSeconds();
    for (auto _ : state) {
        for (const Link& link : kLinks) {
            corvell::URL u(contexts[link.context], link.text);
            benchmark::DoNotOptimize(u);
        }
        parses += static_cast<std::int64_t>(std::size(kLinks));
    }
    const double seconds = threadSeconds() - start;
    state.SetItemsProcessed(parses);
    if (seconds > 0) corvell::bench::figure("url_parses_per_s", static_cast<double>(parses) / seconds, "parses/s");
}
BENCHMARK(BM_ParseLinks)->MinTime(1.0);

// Printing, as the collection does to key every document.
void BM_ToString(benchmark::State& state) {
    const corvell::URL context(kContexts[0]);
    std::vector<corvell::URL> urls;
    for (const Link& link : kLinks) urls.emplace_back(context, link.text);
    for (auto _ : state) {
        for (const corvell::URL& u : urls) benchmark::DoNotOptimize(u.toStringNoRef());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(urls.size()));
}
BENCHMARK(BM_ToString);

}  // namespace

int main(int argc, char** argv) {
    // Only dotted host names appear above, so no lookup is ever made; the
    // cache file goes to a scratch folder, never the user's.
    corvell::setHostNameCacheFolder(std::filesystem::temp_directory_path() / "corvell-bench-url");
    corvell::HostNameCache::instance().setResolver(
        [](const std::string&) -> std::optional<std::string> { return std::nullopt; });
    return corvell::bench::runAndPrint(argc, argv);
}
