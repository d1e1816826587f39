#pragma once
// The default window procedure: what a window does with a message its own procedure passes on.
#include "platform/win/userdefs.h"

namespace win {

LRESULT DefWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

namespace detail {
// The default WM_NCHITTEST for a screen point.
LRESULT DefaultHitTest(HWND hwnd, POINT screen);
} // namespace detail

} // namespace win
