// Reads arbitrary bytes as an ini file, then writes a key into it and reads
// it back. Reading never fails; a written plain value must read back.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/IniFile.h"

namespace {

std::filesystem::path workFile() {
    static const std::filesystem::path path = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "corvell-fuzz-ini-XXXXXX").string();
        if (!mkdtemp(pattern.data())) std::abort();
        static std::string folder = pattern;
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(folder, ec);
        });
        return std::filesystem::path(pattern) / "junk.ini";
    }();
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::filesystem::path path = workFile();
    {
        std::FILE* f = std::fopen(path.c_str(), "wb");
        if (!f) return 0;
        if (size) std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    const std::string text(reinterpret_cast<const char*>(data), size);
    // A section and key taken from the input itself, so that existing names
    // get hit as well as missing ones.
    const std::string section = text.substr(0, std::min<size_t>(text.find('\n'), 16));
    const std::string key = size > 4 ? text.substr(size / 2, 3) : "key";

    corvell::IniFile ini(path);
    (void)ini.getString(section, key, "default");
    (void)ini.getString("Options", "name", "", 8);
    (void)ini.getInt(section, key, 7);
    (void)ini.hasKey(section, key);

    if (!ini.writeString("Fuzz Section", "fuzz key", "plain value")) return 0;
    if (ini.getString("fuzz section", "FUZZ KEY", "") != "plain value") std::abort();
    (void)ini.writeString(section, key, text.substr(0, 64));
    (void)ini.removeKey(section, key);
    return 0;
}
