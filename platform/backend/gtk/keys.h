#pragma once
// Keys of the X keyboard as the window system's virtual keys.
#include "platform/win/userdefs.h"

namespace gtkscreen {

// A key that types no character (function, cursor, editing, keypad and modifier keys) by its
// keysym; 0 for any other. Both shift (control, alt) keys give the one code the messages carry.
win::UINT VkOfFunctionKey(unsigned keysym);
// A key that types a character (letters, digits, punctuation, space), by the keysym of its
// unshifted level; 0 for any other.
win::UINT VkOfCharacterKey(unsigned keysym);

} // namespace gtkscreen
