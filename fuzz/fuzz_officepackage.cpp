// Office packages of any bytes: the first byte picks the format (.docx,
// .pptx, .xlsx, .odt), the rest is the file. Reading, changing a link and
// adding one must never crash, whatever the zip or its XML holds.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "office/PackageBackend.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::string folder = [] {
        char name[] = "/tmp/fuzz-officepackage-XXXXXX";
        const char* made = ::mkdtemp(name);
        return std::string(made ? made : "/tmp");
    }();
    if (size < 1) return 0;
    const char* const endings[] = {".docx", ".pptx", ".xlsx", ".odt"};
    const std::string path = folder + "/doc" + endings[data[0] % 4];
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data + 1), static_cast<std::streamsize>(size - 1));
    corvell::PackageBackend backend;
    std::vector<corvell::OfficeHyperlink> links;
    std::string error;
    if (backend.readLinks(path, links, &error) && !links.empty()) {
        std::vector<std::optional<std::string>> addresses(links.size());
        addresses.front() = "changed page.html?q=1&r=2";
        (void)backend.writeAddresses(path, addresses, &error);
        (void)backend.readLinks(path, links, &error);
    }
    (void)backend.addLink(path, "<added & text>", {"added.html", "top"}, &error);
    return 0;
}
