#include "integration/PluginLibrary.h"

#include <dlfcn.h>

#include <filesystem>
#include <utility>

#include "support/Trace.h"

namespace corvell {

namespace {

constexpr std::string_view kModule = "integration";
constexpr std::string_view kFile = "plugins";

// The pending reason of the dynamic loader, or fallback when it has none.
std::string takeLoaderError(std::string_view fallback) {
    const char* reason = ::dlerror();
    return reason ? std::string(reason) : std::string(fallback);
}

}  // namespace

PluginLibrary::~PluginLibrary() { unload(); }

PluginLibrary::PluginLibrary(PluginLibrary&& other) noexcept
    : m_handle(std::exchange(other.m_handle, nullptr)),
      m_loadedAs(std::move(other.m_loadedAs)),
      m_error(std::move(other.m_error)) {}

PluginLibrary& PluginLibrary::operator=(PluginLibrary&& other) noexcept {
    if (this != &other) {
        unload();
        m_handle = std::exchange(other.m_handle, nullptr);
        m_loadedAs = std::move(other.m_loadedAs);
        m_error = std::move(other.m_error);
    }
    return *this;
}

PluginLibrary PluginLibrary::open(std::string_view fileName, const std::vector<std::string>& firstFolders) {
    PluginLibrary library;
    std::vector<std::string> names;
    names.reserve(firstFolders.size() + 1);
    for (const std::string& folder : firstFolders) names.push_back((std::filesystem::path(folder) / fileName).string());
    // A name without a "/" makes the loader search its own folders.
    names.emplace_back(fileName);

    std::string reasons;
    for (const std::string& name : names) {
        ::dlerror();
        void* handle = ::dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle) {
            library.m_handle = handle;
            library.m_loadedAs = name;
            if (traceEnabled(kModule, kFile, 'l')) traceMessage(kModule, kFile, 'l', "Loaded library $", {name});
            return library;
        }
        if (!reasons.empty()) reasons += "; ";
        reasons += takeLoaderError(name + ": not loaded");
    }
    library.m_error = std::move(reasons);
    if (traceEnabled(kModule, kFile, 'l'))
        traceMessage(kModule, kFile, 'l', "Could not load library $: $", {fileName, library.m_error});
    return library;
}

void* PluginLibrary::symbol(const char* name) {
    if (!m_handle) {
        m_error = std::string(name) + ": no library is loaded";
        return nullptr;
    }
    ::dlerror();
    void* address = ::dlsym(m_handle, name);
    if (!address) {
        m_error = takeLoaderError(std::string(name) + ": the symbol's address is null");
        if (traceEnabled(kModule, kFile, 'l'))
            traceMessage(kModule, kFile, 'l', "No entry $ in $: $", {name, m_loadedAs, m_error});
        return nullptr;
    }
    m_error.clear();
    return address;
}

void PluginLibrary::unload() {
    if (!m_handle) return;
    if (::dlclose(m_handle) != 0 && traceEnabled(kModule, kFile, 'l'))
        traceMessage(kModule, kFile, 'l', "Unloading $ failed: $", {m_loadedAs, takeLoaderError("")});
    m_handle = nullptr;
    m_loadedAs.clear();
}

}  // namespace corvell
