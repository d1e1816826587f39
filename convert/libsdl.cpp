/*
 * Defines the SDL function pointers, null until BindSDL looks each one up by name in a module that
 * is already loaded, and nulls them all again when a lookup or the version check fails.
 */
#include "convert/libsdl.h"

#include "platform/vcl/sysutils.h"

namespace convert {

#define TW_DEFINE_SDL_STUB(name, exported) decltype(&::exported) name = nullptr;
#define TW_BIND_SDL_STUB(name, exported) BindFunction(ALibName, AHandle, #exported, sdl::name);
#define TW_CLEAR_SDL_STUB(name, exported) sdl::name = nullptr;

namespace sdl {
TW_SDL_FUNCTIONS(TW_DEFINE_SDL_STUB)
}

void BindSDL(const std::string& ALibName, sys::LibHandle AHandle) {
    try {
        TW_SDL_FUNCTIONS(TW_BIND_SDL_STUB)
        const SDL_version* v = sdl::SDL_Linked_Version();
        // The patch level is not compared: with 1.2 headers a 1.2.15 library passes and a 2.0 one
        // raises.
        if (!v || v->major != SDL_MAJOR_VERSION || v->minor != SDL_MINOR_VERSION)
            throw vcl::Exception("Library " + ALibName + " is not SDL " +
                                 std::to_string(SDL_MAJOR_VERSION) + "." +
                                 std::to_string(SDL_MINOR_VERSION));
    } catch (...) {
        UnbindSDL();
        throw;
    }
}

void UnbindSDL() {
    TW_SDL_FUNCTIONS(TW_CLEAR_SDL_STUB)
}

} // namespace convert
