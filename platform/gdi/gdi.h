#pragma once
// The whole drawing layer.
#include "platform/gdi/bitmap.h"
#include "platform/gdi/blit.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/draw.h"
#include "platform/gdi/font.h"
#include "platform/gdi/gdiobject.h"
#include "platform/gdi/penbrush.h"
#include "platform/gdi/pngwrite.h"
#include "platform/gdi/rect.h"
#include "platform/gdi/region.h"
#include "platform/gdi/text.h"
#include "platform/gdi/wintypes.h"
