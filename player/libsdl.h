#pragma once
// The player's SDL unit: it loads SDL 1.2 itself, from the library folder or by the system's
// search, and binds it through the shared binding unit. Loaded once, it stays loaded.
#include "convert/libsdl.h"

#include <string>

namespace corvella {

// The file the unit loads.
inline constexpr const char* SDLLibraryFile = "libSDL-1.2.so.0";

// Loads and binds SDL from AFolder (empty: the system's search); true when SDL is bound. On
// failure GetSDLLoadError tells why and nothing stays loaded.
bool LoadSDLLibrary(const std::string& AFolder);
void UnloadSDLLibrary();
bool SDLLibraryLoaded();
std::string GetSDLLoadError();

} // namespace corvella
