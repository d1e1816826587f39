// What the sanitizers are to overlook in the window system's tests: painting selects fonts, and
// Pango starts fontconfig on a thread of its own, which shares fontconfig's caches with the
// caller through atomics that ThreadSanitizer does not see, and keeps a few blocks to the end.

extern "C" const char* __tsan_default_suppressions() {
    return "race:libfontconfig.so.1\n";
}

extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so.1\n";
}
