#pragma once
// A shared library loaded at run time by file name, for the plug-ins the
// program calls through one exported C entry each. The object owns the
// library: it is unloaded when the object goes away (or by unload), and
// every entry address taken from it is invalid from then on.
//
// A library is looked for first in each of the given folders, in order
// (folder/fileName), then by its bare file name through the system's library
// search: LD_LIBRARY_PATH as it was when the process started, the runpath of
// the executable, ld.so.cache and the default folders. It is loaded with
// RTLD_NOW | RTLD_LOCAL, so a library with unresolved symbols fails to load
// here rather than at its first call, and its symbols stay its own.
//
// Failures are values: isLoaded() answers false, or entry() answers null,
// and errorText() keeps the system's reason for traces. The user is shown
// the caller's own messages, never that text.
//
// Thread safety: one object belongs to one thread (the GUI thread).
#include <string>
#include <string_view>
#include <vector>

namespace corvell {

class PluginLibrary {
public:
    PluginLibrary() = default;
    ~PluginLibrary();
    PluginLibrary(PluginLibrary&& other) noexcept;
    PluginLibrary& operator=(PluginLibrary&& other) noexcept;
    PluginLibrary(const PluginLibrary&) = delete;
    PluginLibrary& operator=(const PluginLibrary&) = delete;

    // Loads fileName from the first of firstFolders that has a loadable
    // copy, else through the system's search. The answer is loaded or not;
    // when not, errorText holds the reason of every attempt.
    static PluginLibrary open(std::string_view fileName, const std::vector<std::string>& firstFolders = {});

    bool isLoaded() const { return m_handle != nullptr; }
    // The name the library was loaded by: a folder's full path or the bare
    // file name. Empty when not loaded.
    const std::string& loadedAs() const { return m_loadedAs; }
    // Why the last open or symbol look-up failed; empty after a success.
    const std::string& errorText() const { return m_error; }

    // The address of an exported symbol; null when the library is not
    // loaded or does not export it (the reason goes to errorText).
    void* symbol(const char* name);
    // The exported function name as a pointer of type Function; null when
    // missing.
    template <class Function>
    Function entry(const char* name) {
        return reinterpret_cast<Function>(symbol(name));
    }

    // Unloads the library now; later look-ups answer null.
    void unload();

private:
    void* m_handle = nullptr;
    std::string m_loadedAs;
    std::string m_error;
};

}  // namespace corvell
