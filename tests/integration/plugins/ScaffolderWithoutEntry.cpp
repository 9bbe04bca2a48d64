// A library named like the Scaffolder plug-in that does not export its
// entry: only a near miss without the leading underscore.
extern "C" __attribute__((visibility("default"))) const char* doScaffolderDlog(void*, const char*) {
    return "/must/never/be/called.html";
}
