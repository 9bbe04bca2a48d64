// Parses arbitrary texts alone and against a few contexts, then prints and
// compares the results. No lookup leaves the process: the resolver knows no
// name.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "weblib/HostNameCache.h"
#include "weblib/URL.h"

namespace {

bool setUp() {
    corvell::setHostNameCacheFolder("/nonexistent-corvell-fuzz");
    corvell::HostNameCache::instance().setResolver(
        [](const std::string&) -> std::optional<std::string> { return std::nullopt; });
    return true;
}

void exercise(const corvell::URL& u) {
    (void)u.toString();
    (void)u.toStringNoRef();
    (void)u.effectivePort();
    (void)(u == u);
    (void)(u < u);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool ready = setUp();
    (void)ready;
    static const corvell::URL contexts[] = {
        corvell::URL("http://host.example.org/x/y/z.htm?q=1"),
        corvell::URL("file:///home/ann/site/index.html"),
        corvell::URL("file:///C|/web/"),
        corvell::URL("mailto:joe@example.com"),
    };
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    // Keep the host cache from growing without end over a long run.
    if (corvell::HostNameCache::instance().size() > 10000) corvell::HostNameCache::instance().clear();

    const corvell::URL alone(text);
    exercise(alone);
    for (const corvell::URL& context : contexts) {
        const corvell::URL u(context, text);
        exercise(u);
        (void)(u == alone);
        (void)(alone < u);
        const corvell::URL again(u, text);
        exercise(again);
    }
    (void)corvell::unescapeURLText(text);
    return 0;
}
