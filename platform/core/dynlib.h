#pragma once
// Loading shared libraries at run time and binding their functions by name. A library present in
// the given folder is loaded by its absolute path; otherwise the system's search finds it. Neither
// the working folder nor any search variable is changed.
#include <string>

namespace sys {

using LibHandle = void*;

// Loads fileName from folder when folder is not empty and holds the file, else by the system's
// search. Null on failure, with the loader's text in *error (when given). Loading a library that
// is already loaded gives the same handle and counts one more reference.
LibHandle LoadLibraryFromFolder(const std::string& folder, const std::string& fileName,
                                std::string* error = nullptr);
// The address of an exported symbol, or null with the loader's text in *error.
void* GetProcAddress(LibHandle lib, const std::string& name, std::string* error = nullptr);
// Drops one reference; true when the loader accepted it.
bool FreeLibrary(LibHandle lib);
// The full path of the file a loaded address comes from (empty when unknown).
std::string ModuleFileNameOf(const void* address);

} // namespace sys
