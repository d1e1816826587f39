/*
 * Manages the life of drawing objects: how many exist, who still holds them, and when they are
 * destroyed. Device contexts pair RetainObject with ReleaseObject, and DeleteObject destroys an
 * object at once or, while holders remain, leaves that to the last release. The stock flag takes
 * an object out of this scheme. GetObject stands apart: it builds a plain description struct from
 * the object and hands it to CopyOut.
 */
#include "platform/gdi/gdiobject.h"

#include "platform/gdi/bitmap.h"
#include "platform/gdi/font.h"
#include "platform/gdi/penbrush.h"
#include "platform/gdi/region.h"

#include <atomic>
#include <cstring>
#include <mutex>

namespace win {

GdiObject::~GdiObject() = default;

namespace {
// Atomic, so that the count stays right when threads make and destroy objects at the same time.
std::atomic<int> gLiveObjects{0};
} // namespace

// Copying a GdiObject ends up here too, because its copy constructor does not name counted_. So a
// copy adds one, and its own destructor takes that one away.
GdiObject::Counted::Counted() {
    ++gLiveObjects;
}

GdiObject::Counted::Counted(const Counted&) {
    ++gLiveObjects;
}

GdiObject::Counted::~Counted() {
    --gLiveObjects;
}

int LiveGdiObjects() {
    return gLiveObjects.load();
}

namespace {

HGDIOBJ MakeFont(int height, int weight, int pitch, const char* face) {
    LOGFONT lf;
    lf.lfHeight = height;
    lf.lfWeight = weight;
    lf.lfPitchAndFamily = static_cast<BYTE>(pitch);
    // Copies at most LF_FACESIZE - 1 bytes; LOGFONT starts zeroed, so the name stays terminated.
    std::strncpy(lf.lfFaceName, face, LF_FACESIZE - 1);
    return new Font(lf);
}

HGDIOBJ MakeStockObject(int index) {
    switch (index) {
    case WHITE_BRUSH:
        return new Brush(RGB(255, 255, 255));
    case LTGRAY_BRUSH:
        return new Brush(RGB(192, 192, 192));
    case GRAY_BRUSH:
        return new Brush(RGB(128, 128, 128));
    case DKGRAY_BRUSH:
        return new Brush(RGB(64, 64, 64));
    case BLACK_BRUSH:
        return new Brush(RGB(0, 0, 0));
    case NULL_BRUSH:
        return new Brush();
    case WHITE_PEN:
        return new Pen(PS_SOLID, 1, RGB(255, 255, 255));
    case BLACK_PEN:
        return new Pen(PS_SOLID, 1, RGB(0, 0, 0));
    case NULL_PEN:
        return new Pen(PS_NULL, 1, 0);
    case OEM_FIXED_FONT:
    case ANSI_FIXED_FONT:
    case SYSTEM_FIXED_FONT:
        return MakeFont(12, FW_NORMAL, FIXED_PITCH | FF_MODERN, "");
    case ANSI_VAR_FONT:
        // -11 is a character height of 8 points by the formula in font.h: 8 * 96 / 72 = 10.67,
        // rounded to 11.
        return MakeFont(-11, FW_NORMAL, VARIABLE_PITCH | FF_SWISS, "MS Sans Serif");
    case SYSTEM_FONT:
    case DEVICE_DEFAULT_FONT:
        // The platform's system font: bold, 16 pixels from top to bottom.
        return MakeFont(16, FW_BOLD, VARIABLE_PITCH | FF_SWISS, "System");
    case DEFAULT_GUI_FONT:
        return MakeFont(-11, FW_NORMAL, VARIABLE_PITCH | FF_SWISS, "MS Shell Dlg");
    default:
        return nullptr;
    }
}

} // namespace

HGDIOBJ GetStockObject(int index) {
    if (index < 0 || index > DEFAULT_GUI_FONT)
        return nullptr;
    // Each made when first asked for: a font's metrics load the face, and most programs never
    // ask for the fixed-pitch ones.
    static std::once_flag made[DEFAULT_GUI_FONT + 1];
    static HGDIOBJ objects[DEFAULT_GUI_FONT + 1] = {};
    // The flag belongs to one index, so making one object does not make the others. A null result
    // is remembered as well: 9 and 15 have no case in MakeStockObject.
    std::call_once(made[index], [index] {
        objects[index] = MakeStockObject(index);
        if (objects[index])
            objects[index]->stock_ = true;
    });
    return objects[index];
}

void MarkStockObject(HGDIOBJ obj) {
    if (obj)
        obj->stock_ = true;
}

void RetainObject(HGDIOBJ obj) {
    if (!obj || obj->stock_)
        return;
    ++obj->holders_;
}

void ReleaseObject(HGDIOBJ obj) {
    if (!obj || obj->stock_)
        return;
    if (--obj->holders_ > 0)
        return;
    // Puts the count back to 0 if a release came without a retain and took it to -1.
    obj->holders_ = 0;
    if (obj->type_ == OBJ_BITMAP)
        static_cast<Bitmap*>(obj)->SetSelectedIn(nullptr);
    // Must stay last, as obj may no longer be touched. With two holders, DeleteObject only sets
    // the flag; the releases go 2, 1, 0 and the second one deletes.
    if (obj->deletePending_)
        delete obj;
}

// Only null gives 0. For a held object 1 means that deletion is pending, for a stock object that
// nothing was done.
BOOL DeleteObject(HGDIOBJ obj) {
    if (!obj)
        return 0;
    if (obj->stock_)
        return 1;
    if (obj->holders_ > 0) {
        obj->deletePending_ = true;
        return 1;
    }
    delete obj;
    return 1;
}

DWORD GetObjectType(HGDIOBJ obj) {
    return obj ? obj->ObjectType() : 0;
}

namespace {

// T must be trivially copyable. A size below sizeof(T) copies nothing, not a part; a larger one is
// accepted, but the result is still sizeof(T).
template <typename T>
int CopyOut(const T& value, int size, void* buffer) {
    if (!buffer)
        return static_cast<int>(sizeof(T));
    if (size < static_cast<int>(sizeof(T)))
        return 0;
    std::memcpy(buffer, &value, sizeof(T));
    return static_cast<int>(sizeof(T));
}

} // namespace

int GetObject(HGDIOBJ obj, int size, void* buffer) {
    if (!obj)
        return 0;
    switch (obj->ObjectType()) {
    case OBJ_PEN: {
        const auto* pen = static_cast<const Pen*>(obj);
        LOGPEN lp;
        lp.lopnStyle = static_cast<UINT>(pen->Style());
        lp.lopnWidth = POINT{pen->Width(), 0};
        lp.lopnColor = pen->Color();
        return CopyOut(lp, size, buffer);
    }
    case OBJ_BRUSH: {
        const auto* brush = static_cast<const Brush*>(obj);
        LOGBRUSH lb;
        lb.lbStyle = brush->Style();
        lb.lbColor = brush->Color();
        return CopyOut(lb, size, buffer);
    }
    case OBJ_FONT:
        return CopyOut(static_cast<const Font*>(obj)->LogFont(), size, buffer);
    case OBJ_BITMAP: {
        auto* bmp = static_cast<Bitmap*>(obj);
        BITMAP bm;
        bm.bmWidth = bmp->Width();
        bm.bmHeight = bmp->Height();
        bm.bmWidthBytes = bmp->Stride();
        bm.bmBitsPixel = static_cast<WORD>(bmp->BitCount());
        // A null buffer asks only for the size, so no row pointer is fetched for it.
        if (buffer)
            bm.bmBits = bmp->ScanLine(0);
        return CopyOut(bm, size, buffer);
    }
    default:
        return 0;
    }
}

} // namespace win
