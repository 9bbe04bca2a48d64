// A Scaffolder plug-in for the tests. Each call appends one line to the file
// named by CORVELL_TEST_SCAFFOLDER_LOG (the window handle as "%p", a tab, the
// browser text) and answers CORVELL_TEST_SCAFFOLDER_RESULT, copied into the
// library's own buffer, which the next call overwrites; null when that
// variable is unset.
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {
char g_result[4096];
}

extern "C" __attribute__((visibility("default"))) const char* _doScaffolderDlog(void* mainWindow,
                                                                                const char* htmlBrowser) {
    if (const char* log = std::getenv("CORVELL_TEST_SCAFFOLDER_LOG")) {
        if (std::FILE* out = std::fopen(log, "a")) {
            std::fprintf(out, "%p\t%s\n", mainWindow, htmlBrowser ? htmlBrowser : "(null)");
            std::fclose(out);
        }
    }
    const char* result = std::getenv("CORVELL_TEST_SCAFFOLDER_RESULT");
    if (!result) return nullptr;
    std::snprintf(g_result, sizeof g_result, "%s", result);
    return g_result;
}
