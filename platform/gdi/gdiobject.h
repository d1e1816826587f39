#pragma once
// Drawing objects: the common base of pens, brushes, fonts, bitmaps and regions, their deletion
// and the stock objects.
#include "platform/gdi/wintypes.h"

namespace win {

// GetObjectType values.
constexpr DWORD OBJ_PEN = 1;
constexpr DWORD OBJ_BRUSH = 2;
constexpr DWORD OBJ_DC = 3;
constexpr DWORD OBJ_FONT = 6;
constexpr DWORD OBJ_BITMAP = 7;
constexpr DWORD OBJ_REGION = 8;
constexpr DWORD OBJ_MEMDC = 10;

// GetStockObject indexes.
constexpr int WHITE_BRUSH = 0;
constexpr int LTGRAY_BRUSH = 1;
constexpr int GRAY_BRUSH = 2;
constexpr int DKGRAY_BRUSH = 3;
constexpr int BLACK_BRUSH = 4;
constexpr int NULL_BRUSH = 5;
constexpr int HOLLOW_BRUSH = NULL_BRUSH;
constexpr int WHITE_PEN = 6;
constexpr int BLACK_PEN = 7;
constexpr int NULL_PEN = 8;
constexpr int OEM_FIXED_FONT = 10;
constexpr int ANSI_FIXED_FONT = 11;
constexpr int ANSI_VAR_FONT = 12;
constexpr int SYSTEM_FONT = 13;
constexpr int DEVICE_DEFAULT_FONT = 14;
constexpr int SYSTEM_FIXED_FONT = 16;
constexpr int DEFAULT_GUI_FONT = 17;

// Objects are made by the Create functions and freed by DeleteObject. An object that a device
// context still holds (selected, or kept by SaveDC) is freed when the last holder lets it go, so
// a handle never dangles inside a device context. Stock objects are never freed.
// Regions can also live by value (a Region on the stack is a valid HRGN for the calls that
// take one), but such a region must not be passed to DeleteObject.
class GdiObject {
public:
    virtual ~GdiObject();
    DWORD ObjectType() const { return type_; }
    bool IsStock() const { return stock_; }

protected:
    explicit GdiObject(DWORD type) : type_(type) {}
    // A copy is a new object: it is not selected anywhere and not stock.
    GdiObject(const GdiObject& other) noexcept : type_(other.type_) {}
    GdiObject& operator=(const GdiObject&) noexcept { return *this; }

private:
    friend void RetainObject(HGDIOBJ obj);
    friend void ReleaseObject(HGDIOBJ obj);
    friend BOOL DeleteObject(HGDIOBJ obj);
    friend HGDIOBJ GetStockObject(int index);
    friend void MarkStockObject(HGDIOBJ obj);
    // Counts the objects that exist (LiveGdiObjects).
    struct Counted {
        Counted();
        Counted(const Counted&);
        Counted& operator=(const Counted&) = default;
        ~Counted();
    } counted_;
    DWORD type_;
    bool stock_ = false;
    bool deletePending_ = false;
    int holders_ = 0;
};

BOOL DeleteObject(HGDIOBJ obj);
DWORD GetObjectType(HGDIOBJ obj);
// The stock object, or null for an index without one.
HGDIOBJ GetStockObject(int index);
// Copies the object's description (LOGPEN, LOGBRUSH, LOGFONT or BITMAP) into buffer; with a null
// buffer returns the size needed. Returns the bytes written, 0 on error.
int GetObject(HGDIOBJ obj, int size, void* buffer);

// For tests that look for leaks: the drawing objects (stock ones included, regions on the stack
// too) and the device contexts that exist now.
int LiveGdiObjects();
int LiveDeviceContexts();

// Holder counting for the device contexts (not for use above the drawing layer). An object
// marked stock is never counted nor freed by DeleteObject.
void RetainObject(HGDIOBJ obj);
void ReleaseObject(HGDIOBJ obj);
void MarkStockObject(HGDIOBJ obj);

} // namespace win
