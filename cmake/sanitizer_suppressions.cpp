// What the sanitizers are to overlook in every test program: reports from inside prebuilt system
// libraries that were not built for them.
//  - Pango starts fontconfig on a thread of its own, which shares fontconfig's caches with the
//    caller through atomics that ThreadSanitizer does not see, and keeps its caches to the end.
//  - Libraries that the media libraries pull in (the Fortran and OpenMP run-times) and the C
//    library's locale tables keep blocks for the life of the process.
//  - The HTTP server library's inline checks of its function-local statics are invisible to
//    ThreadSanitizer, so the first requests served at once look like races inside it.
//  - The embedded browser's JavaScript engine keeps process-wide blocks to the end.
//  - The h264 encoder library keeps the settings it was given when the codec library's wrapper
//    fails to open it (a picture size it refuses, such as an odd width).
//  - SDL 1.2 starts its timer thread before it makes the mutex that thread locks (the lock is
//    not always seen by its name: SDL's symbols may not resolve), and the X library keeps the
//    locale modifiers it is given when SDL opens its display.
//  - The OpenMP run-time keeps its blocks too, but the media libraries pull it in and a failed
//    load unloads it with them, after which the leak checker cannot name it to overlook it: it is
//    kept loaded from the start.
//  - The leak checker follows each thread's dynamic thread-local blocks as the C library hands
//    them out; after the embedded browser's libraries have come and gone it finds stale ones and
//    crashes at exit. Dynamic TLS is left untracked (our own thread-locals are static TLS).
#include <dlfcn.h>

extern "C" const char* __tsan_default_suppressions() {
    return "race:libfontconfig.so.1\n"
           "called_from_lib:libcpp-httplib.so\n"
           "race:SDL_mutexP\n"
           "race:libSDL-1.2.so.0\n";
}

extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so.1\n"
           "leak:libjavascriptcoregtk-4.1.so.0\n"
           "leak:libgfortran.so.5\n"
           "leak:libgomp.so.1\n"
           "leak:__argz_add_sep\n"
           "leak:libX11.so.6\n"
           "leak:libx264.so\n";
}

#if defined(__SANITIZE_ADDRESS__)
#define TW_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TW_ADDRESS_SANITIZER 1
#endif
#endif

#if defined(TW_ADDRESS_SANITIZER)
extern "C" const char* __asan_default_options() {
    return "intercept_tls_get_addr=0";
}

namespace {
[[maybe_unused]] const bool kept = dlopen("libgomp.so.1", RTLD_NOW | RTLD_NODELETE) != nullptr;
} // namespace
#endif
