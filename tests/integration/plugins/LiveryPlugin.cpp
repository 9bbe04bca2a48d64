// A Livery plug-in for the tests. Each call appends one line to the file
// named by CORVELL_TEST_LIVERY_LOG: the window handle as "%p", a tab, and the
// page list text as it arrived.
#include <cstdio>
#include <cstdlib>

extern "C" __attribute__((visibility("default"))) void _ManyLiveryProc(void* mainWindow, const char* pageList) {
    const char* log = std::getenv("CORVELL_TEST_LIVERY_LOG");
    if (!log) return;
    std::FILE* out = std::fopen(log, "a");
    if (!out) return;
    std::fprintf(out, "%p\t%s\n", mainWindow, pageList ? pageList : "(null)");
    std::fclose(out);
}
