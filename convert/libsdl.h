#pragma once
// SDL 1.2: one function variable per function the player calls, filled by name at run time.
extern "C" {
#include <SDL/SDL.h>
}

#include "convert/hesperix_utils.h"

#include <string>

// The lock and unlock of a mutex are bound twice: under their exported names and under the names
// the header gives them as macros, which stand here for variables of their own.
#undef SDL_LockMutex
#undef SDL_UnlockMutex

// In binding order; every name must be present. (Name, exported name.)
#define TW_SDL_FUNCTIONS(X)                                                                        \
    X(SDL_Init, SDL_Init)                                                                          \
    X(SDL_Quit, SDL_Quit)                                                                          \
    X(SDL_GetError, SDL_GetError)                                                                  \
    X(SDL_AddTimer, SDL_AddTimer)                                                                  \
    X(SDL_OpenAudio, SDL_OpenAudio)                                                                \
    X(SDL_PauseAudio, SDL_PauseAudio)                                                              \
    X(SDL_CloseAudio, SDL_CloseAudio)                                                              \
    X(SDL_MixAudio, SDL_MixAudio)                                                                  \
    X(SDL_WaitEvent, SDL_WaitEvent)                                                                \
    X(SDL_PollEvent, SDL_PollEvent)                                                                \
    X(SDL_PushEvent, SDL_PushEvent)                                                                \
    X(SDL_EventState, SDL_EventState)                                                              \
    X(SDL_GetVideoInfo, SDL_GetVideoInfo)                                                          \
    X(SDL_SetVideoMode, SDL_SetVideoMode)                                                          \
    X(SDL_UpdateRect, SDL_UpdateRect)                                                              \
    X(SDL_MapRGB, SDL_MapRGB)                                                                      \
    X(SDL_FillRect, SDL_FillRect)                                                                  \
    X(SDL_CreateYUVOverlay, SDL_CreateYUVOverlay)                                                  \
    X(SDL_LockYUVOverlay, SDL_LockYUVOverlay)                                                      \
    X(SDL_UnlockYUVOverlay, SDL_UnlockYUVOverlay)                                                  \
    X(SDL_DisplayYUVOverlay, SDL_DisplayYUVOverlay)                                                \
    X(SDL_FreeYUVOverlay, SDL_FreeYUVOverlay)                                                      \
    X(SDL_CreateMutex, SDL_CreateMutex)                                                            \
    X(SDL_mutexP, SDL_mutexP)                                                                      \
    X(SDL_LockMutex, SDL_mutexP)                                                                   \
    X(SDL_mutexV, SDL_mutexV)                                                                      \
    X(SDL_UnlockMutex, SDL_mutexV)                                                                 \
    X(SDL_DestroyMutex, SDL_DestroyMutex)                                                          \
    X(SDL_CreateCond, SDL_CreateCond)                                                              \
    X(SDL_DestroyCond, SDL_DestroyCond)                                                            \
    X(SDL_CondSignal, SDL_CondSignal)                                                              \
    X(SDL_CondWait, SDL_CondWait)                                                                  \
    X(SDL_CreateThread, SDL_CreateThread)                                                          \
    X(SDL_WaitThread, SDL_WaitThread)                                                              \
    X(SDL_CondWaitTimeout, SDL_CondWaitTimeout)                                                    \
    X(SDL_Delay, SDL_Delay)                                                                        \
    X(SDL_Linked_Version, SDL_Linked_Version)

#define TW_DECLARE_SDL_STUB(name, exported) extern decltype(&::exported) name;

namespace convert {

namespace sdl {
TW_SDL_FUNCTIONS(TW_DECLARE_SDL_STUB)
}

// Fills every variable in order and checks that the library is SDL 1.2; raises at the first
// missing name (every variable is empty again afterwards).
void BindSDL(const std::string& ALibName, sys::LibHandle AHandle);
void UnbindSDL();

} // namespace convert
