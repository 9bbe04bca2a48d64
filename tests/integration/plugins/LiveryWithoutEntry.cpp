// A library named like the Livery plug-in that does not export its entry:
// only a near miss without the leading underscore.
#include <cstdio>

extern "C" __attribute__((visibility("default"))) void ManyLiveryProc(void* mainWindow, const char* pageList) {
    std::fprintf(stderr, "must never be called: %p %s\n", mainWindow, pageList);
}
