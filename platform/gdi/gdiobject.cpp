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
std::atomic<int> gLiveObjects{0};
} // namespace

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

struct StockObjects {
    HGDIOBJ objects[DEFAULT_GUI_FONT + 1] = {};

    StockObjects() {
        objects[WHITE_BRUSH] = new Brush(RGB(255, 255, 255));
        objects[LTGRAY_BRUSH] = new Brush(RGB(192, 192, 192));
        objects[GRAY_BRUSH] = new Brush(RGB(128, 128, 128));
        objects[DKGRAY_BRUSH] = new Brush(RGB(64, 64, 64));
        objects[BLACK_BRUSH] = new Brush(RGB(0, 0, 0));
        objects[NULL_BRUSH] = new Brush();
        objects[WHITE_PEN] = new Pen(PS_SOLID, 1, RGB(255, 255, 255));
        objects[BLACK_PEN] = new Pen(PS_SOLID, 1, RGB(0, 0, 0));
        objects[NULL_PEN] = new Pen(PS_NULL, 1, 0);
        objects[OEM_FIXED_FONT] = Make(12, FW_NORMAL, FIXED_PITCH | FF_MODERN, "");
        objects[ANSI_FIXED_FONT] = Make(12, FW_NORMAL, FIXED_PITCH | FF_MODERN, "");
        objects[ANSI_VAR_FONT] = Make(-11, FW_NORMAL, VARIABLE_PITCH | FF_SWISS, "MS Sans Serif");
        // The platform's system font: bold, 16 pixels from top to bottom.
        objects[SYSTEM_FONT] = Make(16, FW_BOLD, VARIABLE_PITCH | FF_SWISS, "System");
        objects[DEVICE_DEFAULT_FONT] = Make(16, FW_BOLD, VARIABLE_PITCH | FF_SWISS, "System");
        objects[SYSTEM_FIXED_FONT] = Make(12, FW_NORMAL, FIXED_PITCH | FF_MODERN, "");
        objects[DEFAULT_GUI_FONT] = Make(-11, FW_NORMAL, VARIABLE_PITCH | FF_SWISS, "MS Shell Dlg");
    }

    static HGDIOBJ Make(int height, int weight, int pitch, const char* face) {
        LOGFONT lf;
        lf.lfHeight = height;
        lf.lfWeight = weight;
        lf.lfPitchAndFamily = static_cast<BYTE>(pitch);
        std::strncpy(lf.lfFaceName, face, LF_FACESIZE - 1);
        return new Font(lf);
    }
};

} // namespace

HGDIOBJ GetStockObject(int index) {
    static StockObjects* stock = [] {
        auto* s = new StockObjects();
        for (HGDIOBJ o : s->objects) {
            if (o)
                o->stock_ = true;
        }
        return s;
    }();
    if (index < 0 || index > DEFAULT_GUI_FONT)
        return nullptr;
    return stock->objects[index];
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
    obj->holders_ = 0;
    if (obj->type_ == OBJ_BITMAP)
        static_cast<Bitmap*>(obj)->SetSelectedIn(nullptr);
    if (obj->deletePending_)
        delete obj;
}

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
        if (buffer)
            bm.bmBits = bmp->ScanLine(0);
        return CopyOut(bm, size, buffer);
    }
    default:
        return 0;
    }
}

} // namespace win
